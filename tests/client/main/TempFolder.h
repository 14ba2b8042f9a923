/*
 * Gives each test a scratch directory, made by mkdtemp under the system temporary directory, and
 * deletes it recursively in the destructor with errors ignored. File joins a name onto that path,
 * and the static Read and Write move whole files as raw bytes.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-test-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        // If mkdtemp fails, the path stays empty and the destructor removes nothing.
        m_Path = made ? std::string(made) : std::string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    // Copying is deleted so that only one object removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // path + "/" + name.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::string m_Path;
};
