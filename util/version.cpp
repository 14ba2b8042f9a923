/*
 * Gives the build's fixed version only for the running program's own file, and turns version bytes
 * into a number or a dotted string. GetFileVersion accepts a path only when it names the same file
 * as GetModulePath.
 */
#include "util/version.h"

#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"

#include <sys/stat.h>

namespace {

// Matching device and inode mean one file, even under another spelling, a symbolic link or a hard
// link; a failed stat gives false.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

}  // namespace

bool GetFileVersion(VersionBytes& out, const std::wstring& path)
{
    const std::string native = NativePath(path);
    if (!FileExists(native) || !IsSameFile(native, NativePath(GetModulePath())))
        return false;
    out = VersionBytes(TESSORAN_VERSION_MAJOR, TESSORAN_VERSION_MINOR, TESSORAN_VERSION_RELEASE, TESSORAN_VERSION_BUILD);
    return true;
}

bool GetModuleVersion(VersionBytes& out)
{
    return GetFileVersion(out, GetModulePath());
}

uint32_t VersionToUInt32(const VersionBytes& version)
{
    return uint32_t{version.major} << 24 | uint32_t{version.minor} << 16 | uint32_t{version.release} << 8 | version.build;
}

std::string FormatVersion(const VersionBytes& version, int parts)
{
    switch (parts) {
    case 1: return FormatString("%d", version.major);
    case 2: return FormatString("%d.%d", version.major, version.minor);
    case 3: return FormatString("%d.%d.%d", version.major, version.minor, version.release);
    default: return FormatString("%d.%d.%d.%d", version.major, version.minor, version.release, version.build);
    }
}
