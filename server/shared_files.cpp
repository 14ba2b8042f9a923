/*
 * Caches prepared copies of files, keyed by path plus a compression mark, and checks the disk with
 * stat on each Get before trusting a kept copy. A stale or vanished entry is erased first. The
 * bytes are then read through ReadUnchanged, which compares a stat taken after each read with the
 * version expected, and only then is the file prepared, kept and evicted by its least recent use
 * counter. m_Bytes is the sum of the stored sizes kept and is adjusted at every insert and erase.
 */
#include "server/shared_files.h"

#include <sys/stat.h>

#include <optional>

#include "qnp/log.h"
#include "server/file_transfer.h"
#include "server/log_summary.h"
#include "util/files.h"

// An empty reader falls back to ReadWholeFile, so m_Read can always be called.
CSharedFiles::CSharedFiles(FileReader read) : m_Read(read ? std::move(read) : FileReader(ReadWholeFile)) {}

bool CSharedFiles::ReadVersion(const std::string& path, Version& version)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    version.device = static_cast<uint64_t>(status.st_dev);
    version.inode = static_cast<uint64_t>(status.st_ino);
    version.size = static_cast<uint64_t>(status.st_size);
    // Time of change in nanoseconds: 5 s and 20 ns gives 5000000020.
    version.changedNs = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return true;
}

std::optional<std::string> CSharedFiles::ReadUnchanged(const std::string& path, size_t maxSize,
                                                       Version& version) const
{
    for (int reads = 0; reads < MAX_FILE_READS; ++reads) {
        std::optional<std::string> bytes = m_Read(path);
        if (!bytes || bytes->size() > maxSize)
            return std::nullopt;
        Version after;
        if (!ReadVersion(path, after))
            return std::nullopt;
        // The size test also catches a read whose length differs from what stat reports.
        if (after == version && bytes->size() == after.size)
            return bytes;
        // Changed while it was read: what was read may be torn.
        version = after;
        if (after.size > maxSize)
            return std::nullopt;
    }
    LogSummarised(4, "file changed while read", path, "%s changed through every read; refused for now", LogText(path));
    return std::nullopt;
}

std::shared_ptr<const PreparedFile> CSharedFiles::Get(const std::string& path, bool compress, size_t maxSize,
                                                      const Accepts& accepts)
{
    const std::string key = compress ? path + "\n1" : path;
    Version before;
    if (!ReadVersion(path, before) || before.size > maxSize) {
        if (auto found = m_Files.find(key); found != m_Files.end()) {
            m_Bytes -= found->second.file->stored.size();
            m_Files.erase(found);
        }
        return nullptr;
    }
    if (auto found = m_Files.find(key); found != m_Files.end()) {
        if (found->second.version == before) {
            found->second.lastUse = ++m_Uses;
            return found->second.file;
        }
        m_Bytes -= found->second.file->stored.size();
        m_Files.erase(found);
    }
    Version version = before;
    std::optional<std::string> bytes = ReadUnchanged(path, maxSize, version);
    if (!bytes)
        return nullptr;
    if (accepts && !accepts(*bytes)) {
        LogSummarised(4, "file refused as read", path, "%s is refused as it was read (not whole?)", LogText(path));
        return nullptr;
    }
    std::shared_ptr<const PreparedFile> file = PrepareFile(std::move(*bytes), compress);
    // A prepared file larger than the whole byte bound is still returned, just not kept; a null
    // result goes back as it is.
    if (!file || file->stored.size() > MAX_SHARED_FILE_BYTES)
        return file;
    MakeRoom(file->stored.size());
    m_Files[key] = Kept{version, file, ++m_Uses};
    m_Bytes += file->stored.size();
    return file;
}

void CSharedFiles::MakeRoom(size_t bytes)
{
    // Linear scan for the smallest lastUse; the loop keeps the map below MAX_SHARED_FILES entries
    // before each insert.
    while (!m_Files.empty() && (m_Files.size() >= MAX_SHARED_FILES || m_Bytes + bytes > MAX_SHARED_FILE_BYTES)) {
        auto oldest = m_Files.begin();
        for (auto it = m_Files.begin(); it != m_Files.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        m_Bytes -= oldest->second.file->stored.size();
        m_Files.erase(oldest);
    }
}
