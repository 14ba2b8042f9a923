/*
 * Wraps POSIX calls for path conversion, existence checks, folder creation, reading files and
 * replacing files. Reads first open through OpenRegularFile, which does not block and checks the
 * file kind on the descriptor. ReadAndClose then fills a buffer until it is full, the file ends or
 * an error occurs, and it closes the descriptor in every case. Writes go to an exclusively created
 * temporary file beside the target, which is synced, closed and renamed over the target. The
 * target therefore shows either its old content or the new content.
 */
#include "util/files.h"

#include "util/textconv.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

std::string NativePath(const std::string& path)
{
    // Only backslashes change, so "C:\a\b" becomes "C:/a/b".
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

std::string NativePath(const std::wstring& path)
{
    return NativePath(WideToUtf8(path));
}

bool FileExists(const std::string& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link whose target is missing reads as absent.
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool CreateFolders(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat status {};
    // The search starts at index 1 so that a leading '/' yields no empty prefix. For "/a/b" the
    // prefixes are "/a" and then the whole path, because substr with npos takes everything.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // An existing entry of any kind passes here through EEXIST. A prefix ending in '/', which
        // comes from doubled slashes, is skipped. The final stat is what checks that the path is a
        // folder.
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// A descriptor of the regular file at path, opened for reading; -1 for
// anything else. The open does not wait (opening a FIFO for reading would
// wait for a writer), and the kind is checked on the opened descriptor, so
// the path cannot be swapped between the check and the read.
int OpenRegularFile(const std::string& path, struct stat& status)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to bytes.size() bytes into bytes; the count read, or nullopt on
// a read error. Closes fd.
std::optional<size_t> ReadAndClose(int fd, std::string& bytes)
{
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted read retries. End of file (0) or any other error stops the loop and keeps
        // what was already read.
        if (got < 0 && errno == EINTR)
            continue;
        failed = got < 0;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return done;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    struct stat status {};
    int fd = OpenRegularFile(path, status);
    if (fd < 0)
        return std::nullopt;
    // The buffer is sized from the size seen at open. If the file shrinks before the read ends,
    // done comes up short and the call fails. Any growth past that size is not read.
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    const std::optional<size_t> done = ReadAndClose(fd, bytes);
    if (!done || *done < bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t limit)
{
    struct stat status {};
    int fd = OpenRegularFile(path, status);
    if (fd < 0)
        return std::nullopt;
    // Reading stops at limit or at end of file, so a file shorter than limit gives a shorter
    // string after the resize below.
    std::string bytes(limit, '\0');
    const std::optional<size_t> done = ReadAndClose(fd, bytes);
    if (!done)
        return std::nullopt;
    bytes.resize(*done);
    return bytes;
}

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot repeat without progress.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A fresh temporary file beside path, created exclusively; -1 on failure.
int CreateTemporary(const std::string& path, std::string& temporary)
{
    // The process id plus a shared counter separate the names used across processes and calls. A
    // taken name (EEXIST) tries the next number, any other error returns at once, and 100 clashes
    // give up.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    if (path.empty() || path.back() == '/')
        return false;
    std::string temporary;
    int fd = CreateTemporary(path, temporary);
    if (fd < 0)
        return false;
    struct stat old {};
    bool ok = WriteAll(fd, bytes);
    // The old target's permission bits are copied onto the temporary before the rename. Without an
    // old target, the new file keeps 0666 reduced by the umask.
    if (ok && ::stat(path.c_str(), &old) == 0)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, so the descriptor is always released, and a failed
    // close also fails the call.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    // On failure the temporary file is removed and the target is never renamed over.
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
