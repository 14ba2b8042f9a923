/*
 * HashPassword draws a fresh random salt for every password and runs the slow derivation over it.
 * VerifyPassword reruns the same derivation with the stored salt and iteration count, then
 * compares the two results. Both go through Derive, so a hash and its check always use the same
 * algorithm and length.
 */
#include "server/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr size_t SALT_LEN = 16;
constexpr size_t HASH_LEN = 32;

std::vector<uint8_t> Derive(const std::string& password, const std::vector<uint8_t>& salt, uint32_t iterations)
{
    std::vector<uint8_t> hash(HASH_LEN);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                      static_cast<int>(iterations), EVP_sha256(), static_cast<int>(hash.size()), hash.data());
    return hash;
}

}  // namespace

PasswordHash HashPassword(const std::string& password, uint32_t iterations)
{
    PasswordHash result;
    // A count of 0 is raised to 1, so every stored hash passes VerifyPassword's iteration check.
    result.iterations = iterations < 1 ? 1 : iterations;
    result.salt.resize(SALT_LEN);
    RAND_bytes(result.salt.data(), static_cast<int>(result.salt.size()));
    result.hash = Derive(password, result.salt, result.iterations);
    return result;
}

bool VerifyPassword(const std::string& password, const PasswordHash& stored)
{
    if (stored.salt.empty() || stored.iterations == 0 || stored.hash.size() != HASH_LEN)
        return false;
    std::vector<uint8_t> hash = Derive(password, stored.salt, stored.iterations);
    bool same = CRYPTO_memcmp(hash.data(), stored.hash.data(), HASH_LEN) == 0;
    // The derived bytes are wiped before the vector frees them, whether or not they matched.
    OPENSSL_cleanse(hash.data(), hash.size());
    return same;
}
