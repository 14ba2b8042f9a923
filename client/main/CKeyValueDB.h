#pragma once
// CKeyValueDB: the client's few per-user settings in one JSON file
// (kvdb.json in the data folder): one object whose members are the keys.
// Written indented, as UTF-8 with a byte-order mark; read with encoding
// detection. Every change is saved at once.
//
// Reading a key that is absent adds it with the value null (the next save
// writes it so). A file whose root is not an object counts as empty. A
// member of another type is converted by jsoncpp's rules (0 reads as false,
// true as 1, 2.5 as 2); one the library cannot convert (a text, an object, a
// number beyond 64 bits) reads as the default.
//
// UI thread only.

#include <cstdint>
#include <string>

#include <json/value.h>

class CKeyValueDB {
public:
    // Keys used by the client.
    static constexpr const char* KEY_PLAY_SOUND = "PlaySound";
    // Formatted with the own user id.
    static constexpr const char* KEY_REMIND_USER_SET = "remind_btn_userset_%d";

    // m_Path := path, then Load.
    void Open(const std::wstring& path);
    // Reads and parses the file; every failure leaves an empty store.
    void Load();
    bool GetBool(const std::string& key, bool defaultValue);
    int64_t GetInt64(const std::string& key, int64_t defaultValue);
    void SetBool(const std::string& key, bool value);
    void SetInt64(const std::string& key, int64_t value);
    // Writes the whole store; false when the file could not be written (the
    // values stay in memory).
    bool Save();
    // Empties the store in memory; the file is not written.
    void Clear();

    const std::wstring& GetPath() const { return m_Path; }
    const Json::Value& GetRoot() const { return m_Root; }

private:
    // The member of key, made (null) when absent.
    Json::Value& Member(const std::string& key);

    std::wstring m_Path;
    Json::Value m_Root;
};
