#pragma once
// CPasswordSeal: seals a short secret with AES-256-GCM under a per-user key
// file (32 random bytes, mode 0600, made on first use). The sealed form is
// nonce (12 bytes) + cipher text + tag (16 bytes). The associated data binds
// a sealed secret to its context (the account it belongs to), so a field
// copied to another record does not open.

#include <optional>
#include <string>

class CPasswordSeal {
public:
    static constexpr size_t KEY_SIZE = 32;
    static constexpr size_t NONCE_SIZE = 12;
    static constexpr size_t TAG_SIZE = 16;

    explicit CPasswordSeal(std::string keyPath) : m_KeyPath(std::move(keyPath)) {}

    // The sealed bytes; nullopt when no key could be read or made.
    std::optional<std::string> Seal(const std::string& plain, const std::string& context) const;
    // The plain text; nullopt when there is no key or the bytes do not open.
    std::optional<std::string> Open(const std::string& sealed, const std::string& context) const;

private:
    // The key from the file; when create is set and the file is missing or
    // not a key, a fresh key replaces it.
    std::optional<std::string> ReadKey(bool create) const;

    std::string m_KeyPath;
};
