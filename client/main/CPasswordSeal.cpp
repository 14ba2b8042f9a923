/*
 * Keeps one random key in a file and uses it for AES-256-GCM through OpenSSL's EVP interface. Seal
 * reads or creates the key, draws a fresh nonce for each call, feeds the context as associated
 * data and appends the tag. Open splits the same layout, feeds the same context and sets the
 * expected tag, and the final step checks it. Only Seal may create a key, so opening before
 * anything was sealed fails instead of writing a key file.
 */
#include "client/main/CPasswordSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "util/files.h"

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Writes bytes to path through a temporary file made with mode 0600, so the
// key is never readable by others, not even for a moment.
bool WritePrivateFile(const std::string& path, const std::string& bytes)
{
    // slash > 0 skips a root-level path, whose folder "/" needs no creating.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash)))
        return false;
    std::string temporary = path + ".tmp";
    // The mode applies only when open creates the file. fchmod below also tightens a leftover .tmp
    // that already existed.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t written = 0;
    while (ok && written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    // fsync comes before rename, so the renamed file has its bytes on disk. close is attempted
    // even after an earlier failure, so the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // rename replaces any existing key file in one step, so a reader sees either the old key or
    // the new one, never half a file.
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

}  // namespace

std::optional<std::string> CPasswordSeal::ReadKey(bool create) const
{
    std::optional<std::string> key = ReadWholeFile(m_KeyPath);
    // A file of any other length, including an empty one, counts as no key.
    if (key && key->size() == KEY_SIZE)
        return key;
    if (!create)
        return std::nullopt;
    // Missing, or not a key: whatever it sealed cannot be opened anyway.
    std::string fresh(KEY_SIZE, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(fresh.size())) != 1)
        return std::nullopt;
    if (!WritePrivateFile(m_KeyPath, fresh))
        return std::nullopt;
    return fresh;
}

std::optional<std::string> CPasswordSeal::Seal(const std::string& plain, const std::string& context) const
{
    std::optional<std::string> key = ReadKey(true);
    if (!key)
        return std::nullopt;
    std::string nonce(NONCE_SIZE, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonce.size())) != 1)
        return std::nullopt;
    CipherContext cipher = NewContext();
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, Bytes(*key), Bytes(nonce)) != 1)
        return std::nullopt;
    int length = 0;
    // The associated data goes in with a null output buffer. An empty context is skipped, so it
    // seals the same as having no associated data.
    if (!context.empty() &&
        EVP_EncryptUpdate(cipher.get(), nullptr, &length, Bytes(context), static_cast<int>(context.size())) != 1)
        return std::nullopt;
    std::string cipherText(plain.size(), '\0');
    if (!plain.empty() &&
        EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(cipherText.data()), &length,
                          Bytes(plain), static_cast<int>(plain.size())) != 1)
        return std::nullopt;
    unsigned char scratch[16];
    // GCM gives no further bytes at the final step. scratch only satisfies the call, and the tag
    // can be read after it.
    if (EVP_EncryptFinal_ex(cipher.get(), scratch, &length) != 1)
        return std::nullopt;
    std::string tag(TAG_SIZE, '\0');
    if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE), tag.data()) != 1)
        return std::nullopt;
    return nonce + cipherText + tag;
}

std::optional<std::string> CPasswordSeal::Open(const std::string& sealed, const std::string& context) const
{
    // Under 28 bytes (12 nonce plus 16 tag) there is not even room for a nonce and tag, so nothing
    // is read.
    if (sealed.size() < NONCE_SIZE + TAG_SIZE)
        return std::nullopt;
    std::optional<std::string> key = ReadKey(false);
    if (!key)
        return std::nullopt;
    std::string nonce = sealed.substr(0, NONCE_SIZE);
    std::string cipherText = sealed.substr(NONCE_SIZE, sealed.size() - NONCE_SIZE - TAG_SIZE);
    std::string tag = sealed.substr(sealed.size() - TAG_SIZE);
    CipherContext cipher = NewContext();
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) != 1 ||
        EVP_DecryptInit_ex(cipher.get(), nullptr, nullptr, Bytes(*key), Bytes(nonce)) != 1)
        return std::nullopt;
    int length = 0;
    if (!context.empty() &&
        EVP_DecryptUpdate(cipher.get(), nullptr, &length, Bytes(context), static_cast<int>(context.size())) != 1)
        return std::nullopt;
    std::string plain(cipherText.size(), '\0');
    if (!cipherText.empty() &&
        EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          Bytes(cipherText), static_cast<int>(cipherText.size())) != 1)
        return std::nullopt;
    // The tag must be set before the final step. That step returns 1 only when both the cipher
    // text and the context match the tag; otherwise the decrypted bytes are discarded.
    if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE), tag.data()) != 1)
        return std::nullopt;
    unsigned char scratch[16];
    if (EVP_DecryptFinal_ex(cipher.get(), scratch, &length) != 1)
        return std::nullopt;
    return plain;
}
