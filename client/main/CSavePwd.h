#pragma once
// CSavePwd: the accounts that logged in on this computer, newest first, each
// with its remembered password (empty when not remembered) and the caption
// of the game area it used, kept in klp.dat in the data folder's "kavrelL"
// folder.
//
// File layout (kept): a UTF-16LE text file with the mark FF FE whose text is
// the hex form of the plain text: every UTF-16 unit as four lower-case hex
// digits, low byte first. The plain text is the records joined with "\n",
// each "account,password,area".
//
// The password field never holds the password itself: a remembered password
// is sealed (CPasswordSeal, AES-256-GCM under the per-user key klp.key in the
// config folder) and stored as SEALED_PREFIX followed by hex digits, which
// contain no comma. A record from an older file that holds a password in the
// clear is read as it is and sealed at the next save; a sealed password that
// does not open (no key, another key, a damaged field) reads as empty. Both
// files are written with mode 0600.
//
// Accounts compare after Unicode lower-casing. Passwords are never logged.

#include <string>
#include <vector>

struct CSPNode {
    std::wstring m_Account;
    std::wstring m_Password;
    std::wstring m_Area;
};

class CSavePwd {
public:
    static constexpr const wchar_t* SEALED_PREFIX = L"$gcm1$";

    // klp.dat in the data folder's "kavrelL" folder, klp.key in the config
    // folder; loads the file.
    CSavePwd();
    // The given files (UTF-8 paths), for tests and tools; loads the file.
    CSavePwd(const std::string& dataPath, const std::string& keyPath);

    void Load();
    // Writes every record; false when the file could not be written.
    bool Save();
    // Removes the record of the same account and puts the new one first;
    // does not save.
    void Add(const std::wstring& account, const std::wstring& password, const std::wstring& area);
    // True when a record was removed; does not save.
    bool Remove(const std::wstring& account);
    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    // Empty for an index out of range.
    std::wstring GetAccount(int index) const;
    std::wstring GetPassword(const std::wstring& account) const;
    std::wstring GetAreaName(const std::wstring& account) const;

    static std::wstring TextToHex(const std::wstring& text);
    static std::wstring HexToText(const std::wstring& hex);

    const std::string& GetDataPath() const { return m_DataPath; }
    const std::string& GetKeyPath() const { return m_KeyPath; }

private:
    int Find(const std::wstring& account) const;

    std::string m_DataPath;
    std::string m_KeyPath;
    std::vector<CSPNode> m_Nodes;
};

// The Unicode lower case of an account (simple case mapping), as accounts
// are compared.
std::wstring LowerCaseAccount(const std::wstring& account);
