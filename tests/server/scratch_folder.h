#pragma once
// A fresh folder under the system's temporary folder for a test without the
// network support (which brings Qt along); left for the system to clean.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string MakeScratchFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}
