#pragma once
// CSharedFiles: the files on disk that the server sends to many sessions
// (the login page, the pages, a configured game-area list), each read and
// prepared (file_transfer.h: compressed where it goes compressed) once and
// shared by every transfer of it, so a thousand downloads of one page hold
// one copy. A file is read again once it changed on disk (its size, time of
// change or inode), and the transfers still under way keep the copy they
// began with.
//
// A file is never served torn: one that changed while it was read (its
// version after the read is not the one before it) is read again, up to
// MAX_FILE_READS times in all; one that changes through every read is
// refused for that request. A torn login page or area list would stay with
// the client (the area list would even win over the program folder's). What
// no look at the disk tells (a writer that pauses between its writes while
// the file is read) a caller that serves a document checks with accepts.
//
// At most MAX_SHARED_FILES files of at most MAX_SHARED_FILE_BYTES together
// are kept; beyond that, the one used longest ago goes (transfers of it
// keep their copy). Only files that exist are kept, so requests for names
// that do not exist leave nothing behind.
//
// Thread affinity: the event loop's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct PreparedFile;

constexpr size_t MAX_SHARED_FILES = 64;
constexpr size_t MAX_SHARED_FILE_BYTES = 32 * 1024 * 1024;
constexpr int MAX_FILE_READS = 3;

class CSharedFiles {
public:
    // Reads a whole file; none when it cannot be read.
    using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

    // read: how files are read (tests watch a read through it); by default
    // ReadWholeFile.
    explicit CSharedFiles(FileReader read = {});

    // Whether a file's bytes may be served (a document that must be whole).
    using Accepts = std::function<bool(const std::string& bytes)>;

    // The file at path, prepared for sending (compressed when compress asks
    // for it); null when it cannot be read, is larger than maxSize or
    // accepts (when given) refuses what was read.
    std::shared_ptr<const PreparedFile> Get(const std::string& path, bool compress, size_t maxSize,
                                            const Accepts& accepts = {});

    size_t Count() const { return m_Files.size(); }

private:
    // What tells one version of a file on disk from another.
    struct Version {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t changedNs = 0;
        bool operator==(const Version&) const = default;
    };
    struct Kept {
        Version version;
        std::shared_ptr<const PreparedFile> file;
        uint64_t lastUse = 0;
    };
    static bool ReadVersion(const std::string& path, Version& version);
    // Drops the files used longest ago until what is kept, and bytes more, fit the bounds.
    void MakeRoom(size_t bytes);
    // The file's bytes as they were in one version on disk, which version
    // holds; none when it cannot be read, is larger than maxSize or changed
    // through every read.
    std::optional<std::string> ReadUnchanged(const std::string& path, size_t maxSize, Version& version) const;

    FileReader m_Read;

    // By the path, with "\n1" behind it when compressed.
    std::unordered_map<std::string, Kept> m_Files;
    size_t m_Bytes = 0;
    uint64_t m_Uses = 0;
};
