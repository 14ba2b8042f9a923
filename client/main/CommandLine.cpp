/*
 * Resolves the first command-line argument into a replay path and a login-file path, trying each
 * name as given and then under its fallback folder. The file test is a parameter, and a second
 * overload supplies the real file system's.
 */
#include "client/main/CommandLine.h"

#include "util/files.h"

CommandLineFiles ResolveCommandLineArgument(std::wstring argument, const std::wstring& dataFolder,
                                            const std::wstring& programFolder,
                                            const std::function<bool(const std::wstring&)>& isFile)
{
    CommandLineFiles files;
    if (argument.find(L".sjs") != std::wstring::npos || argument.find(L".qns") != std::wstring::npos) {
        if (isFile(argument)) {
            files.replayFile = argument;
        } else {
            // The argument itself is rewritten, so the ".json" test below sees the prefixed name:
            // a missing "a.sjs.json" is next tried as dataFolder + "kavrelL/save/a.sjs.json".
            argument = dataFolder + L"kavrelL/save/" + argument;
            if (isFile(argument))
                files.replayFile = argument;
        }
    }
    if (argument.find(L".json") != std::wstring::npos) {
        if (isFile(argument)) {
            files.loginFile = argument;
        } else {
            argument = programFolder + argument;
            if (isFile(argument))
                files.loginFile = argument;
        }
    }
    return files;
}

CommandLineFiles ResolveCommandLineArgument(const std::wstring& argument, const std::wstring& dataFolder,
                                            const std::wstring& programFolder)
{
    return ResolveCommandLineArgument(argument, dataFolder, programFolder,
                                      [](const std::wstring& path) { return IsRegularFile(NativePath(path)); });
}

std::wstring FileNamePart(const std::wstring& path)
{
    // With no separator, find_last_of gives npos and the whole path is the file name.
    const size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}
