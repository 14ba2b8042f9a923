#pragma once
// File-system helpers shared by the text files, the paths and the settings.
// Narrow paths are UTF-8.

#include <optional>
#include <string>

// The native form of a path: UTF-8, with '\' turned into '/'.
std::string NativePath(const std::wstring& path);
std::string NativePath(const std::string& path);

bool FileExists(const std::string& path);
bool IsRegularFile(const std::string& path);
// Creates the folder and every missing parent; true when it exists after.
bool CreateFolders(const std::string& path);

// The whole file as bytes; nullopt when it is no regular file or cannot be
// opened or fully read. A FIFO or device named like a file is refused at
// once, never waited on.
std::optional<std::string> ReadWholeFile(const std::string& path);
// At most limit bytes from the start of a regular file; nullopt as above.
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t limit);
// Writes bytes to a temporary file in the target's folder, syncs and closes
// it, and renames it over the target. Any failure returns false, removes the
// temporary file and leaves the old target as it was. An existing target's
// permissions are kept.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
