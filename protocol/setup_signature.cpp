/*
 * Signs and verifies setup files with Ed25519 through OpenSSL. A signed file is the payload
 * followed by a trailer: a 4-byte little-endian version, the signature and a magic marker. The
 * signature covers SETUP_SIGNATURE_CONTEXT, then the version, then the payload, and both signing
 * and verifying build that message through SetupSignedMessage. Public keys travel as strict padded
 * base64 of the raw key. Every failure yields an empty result rather than an error.
 */
#include "qnp/setup_signature.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qnp {

namespace {

using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;

// Little-endian: 0x01020304 appends the bytes 04 03 02 01. GetU32 reads them back in the same
// order.
void PutU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetU32(const char* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

// Strict base64 of exactly `size` bytes (standard alphabet, padded).
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text, size_t size)
{
    // A 32-byte size needs 44 characters. Those decode to 33 bytes, of which the extra byte must
    // be zero, and the result is cut back to 32. Any other text length is rejected before
    // decoding.
    const size_t expectedLength = (size + 2) / 3 * 4;
    if (text.size() != expectedLength)
        return std::nullopt;
    std::vector<uint8_t> out(expectedLength / 4 * 3);
    const int decoded = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0 || static_cast<size_t>(decoded) != out.size())
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes; they must be that.
    for (size_t i = size; i < out.size(); ++i)
        if (out[i] != 0)
            return std::nullopt;
    out.resize(size);
    return out;
}

std::string EncodeBase64(const uint8_t* bytes, size_t size)
{
    // The extra byte leaves room for the terminating NUL that EVP_EncodeBlock writes. Resizing to
    // written removes it, and a failed encode gives an empty string.
    std::string out((size + 2) / 3 * 4 + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace

std::optional<SignedSetupParts> ParseSignedSetup(std::string_view file)
{
    if (file.size() < SETUP_TRAILER_SIZE)
        return std::nullopt;
    // This assumes SETUP_TRAILER_SIZE equals 4 plus SETUP_SIGNATURE_SIZE plus the magic length,
    // the layout SignSetup appends. The function only splits the file; it does not check the
    // signature.
    const size_t trailer = file.size() - SETUP_TRAILER_SIZE;
    if (file.substr(file.size() - SETUP_SIGNATURE_MAGIC.size()) != SETUP_SIGNATURE_MAGIC)
        return std::nullopt;
    SignedSetupParts parts;
    parts.payload = file.substr(0, trailer);
    parts.version = GetU32(file.data() + trailer);
    std::memcpy(parts.signature.data(), file.data() + trailer + 4, SETUP_SIGNATURE_SIZE);
    return parts;
}

std::string SetupSignedMessage(uint32_t version, std::string_view payload)
{
    std::string message(SETUP_SIGNATURE_CONTEXT);
    PutU32(message, version);
    message.append(payload);
    return message;
}

// Returns the parsed parts only when the signature verifies. A bad trailer, a bad key and a bad
// signature all give the same nullopt.
std::optional<SignedSetupParts> VerifySignedSetup(std::string_view file, std::string_view publicKeyBase64)
{
    const std::optional<SignedSetupParts> parts = ParseSignedSetup(file);
    if (!parts)
        return std::nullopt;
    const PrivateKeyPtr key = SetupPublicKeyFromBase64(publicKeyBase64);
    if (!key)
        return std::nullopt;
    const DigestContextPtr context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and verification is the
    // one-shot EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    const std::string message = SetupSignedMessage(parts->version, parts->payload);
    const int verdict = EVP_DigestVerify(context.get(), parts->signature.data(), parts->signature.size(),
                                         reinterpret_cast<const unsigned char*>(message.data()), message.size());
    if (verdict != 1)
        return std::nullopt;
    return parts;
}

std::string SignSetup(std::string_view payload, uint32_t version, EVP_PKEY* privateKey)
{
    // Any key other than Ed25519 is refused. An empty string signals failure, and on success the
    // file is the payload plus the trailer.
    if (!privateKey || EVP_PKEY_get_id(privateKey) != EVP_PKEY_ED25519)
        return {};
    const DigestContextPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, privateKey) != 1)
        return {};
    const std::string message = SetupSignedMessage(version, payload);
    std::array<uint8_t, SETUP_SIGNATURE_SIZE> signature{};
    size_t signatureSize = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &signatureSize,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        signatureSize != SETUP_SIGNATURE_SIZE)
        return {};
    std::string file(payload);
    PutU32(file, version);
    file.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    file.append(SETUP_SIGNATURE_MAGIC);
    return file;
}

PrivateKeyPtr MakeSetupSigningKey()
{
    const KeyContextPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(context.get(), &key) != 1)
        return nullptr;
    return PrivateKeyPtr(key);
}

std::string SetupPublicKeyBase64(EVP_PKEY* key)
{
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
        return {};
    std::array<uint8_t, SETUP_PUBLIC_KEY_SIZE> raw{};
    size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &size) != 1 || size != raw.size())
        return {};
    return EncodeBase64(raw.data(), raw.size());
}

PrivateKeyPtr SetupPublicKeyFromBase64(std::string_view text)
{
    // Text that is not exactly the padded base64 of SETUP_PUBLIC_KEY_SIZE bytes gives a null key.
    const std::optional<std::vector<uint8_t>> raw = DecodeBase64(text, SETUP_PUBLIC_KEY_SIZE);
    if (!raw)
        return nullptr;
    return PrivateKeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

}  // namespace qnp
