#include "client/main/CTempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "client/main/SaveHtml.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/textconv.h"

namespace {

constexpr const char* ListSuffix = ".list";
// A list while it is made, before its lock is taken.
constexpr const char* MadeSuffix = ".list-new";

// What a list line says about a file.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long seconds = 0;
    long long nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A regular file's identity; false for anything else (a link included).
bool IdentityOf(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity = {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
                static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long long>(status.st_mtim.tv_nsec)};
    return true;
}

// Deletes the pages a finished run's list names, each only while it is the
// file that run wrote last under that path.
void ClearListedPages(const std::string& list)
{
    std::ifstream in(list);
    std::map<std::string, FileIdentity> lastWritten;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        FileIdentity identity;
        if (!(fields >> identity.device >> identity.inode >> identity.size >> identity.seconds >>
              identity.nanoseconds) ||
            fields.get() != ' ')
            continue;
        std::string path;
        std::getline(fields, path);
        if (!path.empty() && path.front() == '/')
            lastWritten[path] = identity;
    }
    for (const auto& [path, written] : lastWritten) {
        FileIdentity present;
        if (IsPageFileName(Utf8ToWide(path)) && IdentityOf(path, present) && present == written &&
            std::remove(path.c_str()) == 0)
            Log(6, "A temporary page an earlier run left was deleted");
    }
}

// A "<pid>.list-new" is empty (pages are listed only once it is renamed) and
// stands only between its open and its rename. One left behind is removed
// once the run that made it is gone; a copy starting at this moment (its
// process alive, or its lock taken) keeps its own.
void RemoveAbandonedMadeList(const std::filesystem::path& path)
{
    const std::string stem = path.stem().string();
    if (stem.empty() || stem.size() > 9 || !std::all_of(stem.begin(), stem.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return;
    if (::kill(static_cast<pid_t>(std::stol(stem)), 0) == 0 || errno != ESRCH)
        return;
    const int made = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0)
        return;
    struct stat status {};
    if (::fstat(made, &status) == 0 && S_ISREG(status.st_mode) && ::flock(made, LOCK_EX | LOCK_NB) == 0)
        std::remove(path.c_str());
    ::close(made);
}

}  // namespace

CTempFiles::~CTempFiles()
{
    CloseList();
}

bool CTempFiles::KeepListIn(const std::wstring& folder)
{
    CloseList();
    const std::string native = NativePath(folder);
    CreateFolders(native);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(native, error)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == MadeSuffix) {
            RemoveAbandonedMadeList(entry.path());
            continue;
        }
        if (entry.path().extension() != ListSuffix || !entry.is_regular_file(error))
            continue;
        const int list = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (list < 0)
            continue;
        // Held by a run that still lives: not ours to clear.
        if (::flock(list, LOCK_EX | LOCK_NB) == 0) {
            ClearListedPages(path);
            std::remove(path.c_str());
        }
        ::close(list);
    }
    // Made under a name no copy clears and locked there, then named as a
    // list: a copy starting at the same moment never finds it unlocked.
    const std::string own = native + "/" + std::to_string(::getpid());
    const std::string made = own + MadeSuffix;
    m_ListPath = own + ListSuffix;
    m_List = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_List < 0 || ::flock(m_List, LOCK_EX | LOCK_NB) != 0 || std::rename(made.c_str(), m_ListPath.c_str()) != 0) {
        Log(4, "The list of temporary pages cannot be kept");
        if (m_List >= 0)
            std::remove(made.c_str());
        CloseList();
        return false;
    }
    // Pages written before the list existed.
    for (const std::wstring& path : m_Paths)
        insert(path);
    return true;
}

void CTempFiles::insert(const std::wstring& path)
{
    m_Paths.insert(path);
    if (m_List < 0)
        return;
    const std::string native = NativePath(path);
    FileIdentity identity;
    if (native.find('\n') != std::string::npos || !IdentityOf(native, identity))
        return;
    const std::string line = std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
                             std::to_string(identity.size) + " " + std::to_string(identity.seconds) + " " +
                             std::to_string(identity.nanoseconds) + " " + native + "\n";
    if (::write(m_List, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        Log(4, "A temporary page could not be noted in the list");
}

void CTempFiles::DeleteAll()
{
    for (const std::wstring& path : m_Paths)
        std::remove(NativePath(path).c_str());
    m_Paths.clear();
    if (m_List >= 0)
        std::remove(m_ListPath.c_str());
    CloseList();
}

void CTempFiles::CloseList()
{
    if (m_List >= 0)
        ::close(m_List);
    m_List = -1;
}
