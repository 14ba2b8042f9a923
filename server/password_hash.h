#pragma once
// Salted slow password hashes: PBKDF2-HMAC-SHA256 with a 16-byte random salt
// and a 32-byte result. The iteration count is stored with each hash, so a
// changed default applies to new passwords without breaking old ones.
// Passwords are never stored or logged in the clear.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t DEFAULT_HASH_ITERATIONS = 600000;

struct PasswordHash {
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
    uint32_t iterations = 0;
};

PasswordHash HashPassword(const std::string& password, uint32_t iterations);
// Compares in constant time. A hash with no salt or iterations never matches.
bool VerifyPassword(const std::string& password, const PasswordHash& stored);
