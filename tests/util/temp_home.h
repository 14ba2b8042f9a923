/*
 * Each TempHome makes a unique folder with mkdtemp, saves the current values of the two XDG
 * variables and points them at the root's data and config folders. Its destructor restores or
 * unsets the variables and deletes the whole tree. Because each object saves what it finds, nested
 * objects restore correctly only when destroyed in reverse order, as automatic objects are.
 * Copying is deleted so that exactly one object cleans up each folder. The static helpers read and
 * write whole files as raw bytes.
 */
#pragma once
// A temporary folder for one test, removed afterwards, with XDG_DATA_HOME
// and XDG_CONFIG_HOME pointed into it so no test touches the real home.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TempHome {
public:
    TempHome()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must live in a writable
        // buffer, which data() gives.
        std::string pattern = (std::filesystem::temp_directory_path() / "util-test-XXXXXX").string();
        m_Root = ::mkdtemp(pattern.data());
        Save("XDG_DATA_HOME", m_OldData);
        Save("XDG_CONFIG_HOME", m_OldConfig);
        ::setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_Root + "/config").c_str(), 1);
    }
    ~TempHome()
    {
        Restore("XDG_DATA_HOME", m_OldData);
        Restore("XDG_CONFIG_HOME", m_OldConfig);
        // Tests may leave folders read-only; give every folder back to the
        // owner first so that an ordinary user can remove their contents.
        namespace fs = std::filesystem;
        std::error_code ignored;
        // The root gets its owner rights first, because the iterator must be able to read and
        // enter a folder before it can list it.
        fs::permissions(m_Root, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto entry = fs::recursive_directory_iterator(m_Root, ignored); entry != fs::recursive_directory_iterator();
             entry.increment(ignored)) {
            // Only folders are changed: removing a file needs write rights on its folder, not on
            // the file itself.
            if (entry->is_directory(ignored))
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_Root, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return m_Root; }
    // This is the quenlo folder under the XDG_DATA_HOME set in the constructor, with a trailing
    // slash.
    std::string dataFolder() const { return m_Root + "/data/quenlo/"; }

    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream truncates any existing file and is flushed and closed at the end of
        // this statement.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static void Save(const char* name, std::optional<std::string>& slot)
    {
        // An unset variable leaves the slot empty, so Restore unsets it again rather than setting
        // it to an empty value.
        if (const char* value = std::getenv(name))
            slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::string m_Root;
    // Values the XDG variables had before this object changed them, empty when they were unset.
    std::optional<std::string> m_OldData;
    std::optional<std::string> m_OldConfig;
};
