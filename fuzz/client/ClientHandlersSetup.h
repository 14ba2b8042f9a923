#pragma once
// The fuzz targets' private home: XDG_DATA_HOME and XDG_CONFIG_HOME point at
// a fresh temporary folder (the login reply writes remembered accounts
// there, the saved games their files), as does TMPDIR (pages), removed when
// the process ends; the program folder lies inside it.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& FuzzHome()
{
    static std::string home;
    return home;
}

inline void RemoveFuzzHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(FuzzHome(), ignored);
}

inline void MakeFuzzHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    FuzzHome() = pattern;
    std::filesystem::create_directories(pattern + "/data/quenlo/kavrelL");
    std::filesystem::create_directories(pattern + "/config");
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    setenv("TMPDIR", pattern.c_str(), 1);
    std::atexit(RemoveFuzzHome);
}
