/*
 * Works out where the program, its per-user data and its settings live, and turns asset names and
 * outside names into paths. Folders are derived from the environment on each call.
 * ResolveAssetPath walks the disk one component at a time to match case, while SafeChildPath only
 * inspects the name text.
 */
#include "util/paths.h"

#include "util/files.h"
#include "util/textconv.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HomeFolder()
{
    // An unset or empty HOME falls back to the password entry of the real user id, then to the
    // root folder.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::string XdgFolder(const char* variable, const char* homeDefault)
{
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return HomeFolder() + homeDefault;
}

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The entry of folder whose name matches name ignoring case; empty if none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    // An empty folder stands for the root, which is what ResolveAssetPath passes for its first
    // component.
    DIR* directory = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!directory)
        return std::string();
    std::string found;
    while (const dirent* entry = ::readdir(directory)) {
        if (EqualsIgnoringAsciiCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

}  // namespace

std::wstring GetAppDataFolder()
{
    std::string folder = WithTrailingSlash(XdgFolder("XDG_DATA_HOME", "/.local/share")) + "quenlo/";
    CreateFolders(folder);
    return Utf8ToWide(folder);
}

std::string GetConfigFolder()
{
    return WithTrailingSlash(XdgFolder("XDG_CONFIG_HOME", "/.config")) + "quenlo/";
}

std::wstring GetModulePath()
{
    // readlink does not say how long the name is: grow until it fits.
    std::string buffer(256, '\0');
    while (true) {
        // readlink writes no terminating zero and cuts silently, so a result that fills the buffer
        // may be cut. For a 300-byte path the first call returns 256, the buffer doubles to 512,
        // and the next call returns 300.
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::wstring();
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return Utf8ToWide(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetModuleFolder()
{
    std::wstring path = GetModulePath();
    size_t slash = path.rfind(L'/');
    // The folder keeps its trailing '/'; a path with no '/' at all, including an empty one after a
    // failed read, gives an empty folder.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetModuleBaseName()
{
    std::wstring path = GetModulePath();
    // With no '/', npos + 1 wraps to 0 and the whole path is the name; "/opt/app/game.bin" gives
    // "game".
    std::wstring name = path.substr(path.rfind(L'/') + 1);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring ChooseGameAreasPath(const std::wstring& programFolder, const std::wstring& dataFolder)
{
    const std::wstring candidates[] = {
        programFolder + L"gameareas_force.json",
        dataFolder + L"kavrelL/gameareas.json",
    };
    for (const std::wstring& candidate : candidates) {
        if (IsRegularFile(NativePath(candidate)))
            return candidate;
    }
    return programFolder + L"gameareas.json";
}

std::wstring GetGameAreasPath()
{
    return ChooseGameAreasPath(GetModuleFolder(), GetAppDataFolder());
}

std::string ResolveAssetPath(const std::string& path)
{
    std::string spelled = NativePath(path);
    if (spelled.empty() || spelled[0] != '/')
        spelled = WideToUtf8(GetModuleFolder()) + spelled;
    // "folder\" + "\name" spells the separator twice; once is meant.
    spelled.erase(std::unique(spelled.begin(), spelled.end(), [](char a, char b) { return a == '/' && b == '/'; }),
                  spelled.end());
    // A result still relative, when the module folder is empty, cannot be walked from the root and
    // is returned as is, as is any path that already exists.
    if (spelled.empty() || spelled[0] != '/' || FileExists(spelled))
        return spelled;

    std::vector<std::string> components;
    for (size_t start = 1; start <= spelled.size();) {
        size_t slash = spelled.find('/', start);
        size_t stop = slash == std::string::npos ? spelled.size() : slash;
        if (stop > start)
            components.push_back(spelled.substr(start, stop - start));
        start = stop + 1;
    }
    // Walk down from the root, taking each component as spelled when it
    // exists and otherwise the entry that matches it ignoring case.
    std::string resolved;
    for (size_t i = 0; i < components.size(); ++i) {
        std::string exact = resolved + "/" + components[i];
        if (FileExists(exact)) {
            resolved = exact;
            continue;
        }
        // With "/opt/Game/data" on disk, "/opt/Game/DATA/a.png" keeps "/opt" and "/opt/Game",
        // finds "data" by listing "/opt/Game", then goes on with "a.png".
        std::string match = FindEntryIgnoringCase(resolved, components[i]);
        // A component with no match abandons the walk and returns the whole spelled path, not a
        // partial one.
        if (match.empty())
            return spelled;
        resolved += "/" + match;
    }
    return resolved;
}

std::optional<std::string> SafeChildPath(const std::string& folder, const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    // Rejects a leading letter and colon such as "C:x", which names a drive on Windows.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return std::nullopt;
    return WithTrailingSlash(NativePath(folder)) + name;
}
