#pragma once
// Kavrel's command line: only the first argument counts. It may name a saved
// game to replay (".sjs" or ".qns" anywhere in it) and a JSON login file
// (".json" anywhere in it, tested after the replay name).
//
//   1. A replay name that is no file as given is looked for in the data
//      folder's "kavrelL/save/" folder; from then on the argument is that
//      longer name, also for step 2.
//   2. A login-file name that is no file as given is looked for in the
//      program folder.
// A name found nowhere leaves its path empty.

#include <functional>
#include <string>

struct CommandLineFiles {
    std::wstring replayFile;
    std::wstring loginFile;
};

// dataFolder and programFolder end with a separator. isFile tells whether a
// path names an existing file.
CommandLineFiles ResolveCommandLineArgument(std::wstring argument, const std::wstring& dataFolder,
                                            const std::wstring& programFolder,
                                            const std::function<bool(const std::wstring&)>& isFile);

// The same on the real file system.
CommandLineFiles ResolveCommandLineArgument(const std::wstring& argument, const std::wstring& dataFolder,
                                            const std::wstring& programFolder);

// The file-name part of a path: after the last '/' or '\'.
std::wstring FileNamePart(const std::wstring& path);
