#pragma once
// The program folder, the per-user data folder, the game-area list and the
// two path guards: the asset resolver and the check of names from outside.
//
// Folders come back with a trailing '/'. The environment is read on every
// call, so a changed XDG_DATA_HOME or XDG_CONFIG_HOME takes effect at once.

#include <optional>
#include <string>

// $XDG_DATA_HOME (default ~/.local/share) + "/quenlo/", created whole when
// missing. Kavrel keeps its files in its "kavrelL" sub-folder.
std::wstring GetAppDataFolder();
// $XDG_CONFIG_HOME (default ~/.config) + "/quenlo/", not created.
std::string GetConfigFolder();

// The running program file, from /proc/self/exe (no length limit).
std::wstring GetModulePath();
// Its folder.
std::wstring GetModuleFolder();
// Its file name without the final extension.
std::wstring GetModuleBaseName();

// The game-area list to use: the program folder's "gameareas_force.json"
// when it exists, else the data folder's "kavrelL/gameareas.json" when it
// exists, else the program folder's "gameareas.json" (existing or not).
std::wstring GetGameAreasPath();
// The same choice between the given folders (each with a trailing '/').
std::wstring ChooseGameAreasPath(const std::wstring& programFolder, const std::wstring& dataFolder);

// An asset path as the code spells it (UTF-8, '\' separators, any case).
// A relative path is taken from the program folder; '\' becomes '/'; when
// the exact path does not exist, each component is matched case-insensitively
// (ASCII). Returns the existing path when one is found, else the spelled
// path with '/' separators.
std::string ResolveAssetPath(const std::string& path);

// folder + "/" + name, but only when name (from a server, a page or a file)
// is a plain file name: not empty, not "." or "..", no '/', '\', NUL, and no
// drive letter. nullopt otherwise.
std::optional<std::string> SafeChildPath(const std::string& folder, const std::string& name);
