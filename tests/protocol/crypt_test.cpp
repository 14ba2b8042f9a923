/*
 * Checks the block cipher against fixed vectors and against OpenSSL's counter mode, then the
 * stream transform, the v1 message crypt and the CRC against fixed values. Hex and Sequence build
 * the inputs. Each AES test sets up a fresh zeroed context with AesSetKey before use. The
 * counter-mode tests follow how the counter moves per 16-byte block, including across partial
 * blocks and at wrap-around. The ARACrypt and CCryptV1 tests round-trip bytes through two objects
 * keyed alike.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "qnp/aes.h"
#include "qnp/aracrypt.h"
#include "qnp/crc16.h"
#include "qnp/messages_crypt.h"
#include "util/runtime_rand.h"

namespace {

// Parses two hex digits per byte; a trailing odd digit is ignored, and non-hex text makes
// std::stoi throw.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Counts up from first and wraps modulo 256, so Sequence(3, 0xFE) gives FE FF 00.
std::vector<uint8_t> Sequence(size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// keyType 0, 1 and 2 go with 16-, 24- and 32-byte keys, as the key strings' lengths in the table
// show.
struct BlockVector {
    const char* name;
    int keyType;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix B and C.1 to C.3.
const BlockVector FIPS_VECTORS[] = {
    {"appendix_b_128", 0, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"c1_128", 0, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"c2_192", 1, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"c3_256", 2, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(Aes, FipsVectorsEncryptAndDecryptWithEachKeySize)
{
    for (const auto& v : FIPS_VECTORS) {
        AesContext context{};
        AesSetKey(context, v.keyType, 0, Hex(v.key).data(), nullptr);
        // Rounds grow by two per key type: 10, 12 and 14.
        EXPECT_EQ(context.rounds, 10 + 2 * v.keyType) << v.name;
        uint8_t out[16];
        AesEncryptBlock(context, Hex(v.plain).data(), out);
        // The same context then deciphers, so AesSetKey prepares both directions.
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(v.cipher)) << v.name;
        AesDecryptBlock(context, Hex(v.cipher).data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(v.plain)) << v.name;
    }
}

TEST(Aes, KeyExpansionLastWordMatchesFipsAppendixA)
{
    AesContext context{};
    AesSetKey(context, 0, 0, Hex("2b7e151628aed2a6abf7158809cf4f3c").data(), nullptr);
    // With 10 rounds the schedule has (10 + 1) * 4 = 44 words, so index 43 is the last.
    EXPECT_EQ(context.encryptKeys[43], 0xb6630ca6u);
}

TEST(Aes, UnknownKeyTypeBehavesAsKeyTypeZero)
{
    auto key = Sequence(32);
    AesContext seven{}, zero{};
    // Type 7 falls back to the 128-bit setup and reads only the first 16 of the 32 key bytes, so
    // its schedule equals type zero's.
    AesSetKey(seven, 7, 5, key.data(), nullptr);
    AesSetKey(zero, 0, 5, key.data(), nullptr);
    EXPECT_EQ(seven.keyType, 0);
    EXPECT_EQ(seven.keyWords, 4);
    EXPECT_EQ(seven.rounds, 10);
    EXPECT_EQ(0, std::memcmp(seven.encryptKeys, zero.encryptKeys, sizeof zero.encryptKeys));
}

// Keystream of whole blocks from OpenSSL's counter mode, as a cross-check.
std::vector<uint8_t> OpenSslCtr(const std::vector<uint8_t>& key, const std::vector<uint8_t>& counter,
                                const std::vector<uint8_t>& input)
{
    // Counter mode gives its whole output in the update call, so no final call is made.
    std::vector<uint8_t> out(input.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), counter.data());
    EVP_EncryptUpdate(ctx, out.data(), &written, input.data(), static_cast<int>(input.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST(Aes, CounterModeOfWholeBlocksMatchesOpenSsl)
{
    auto key = Sequence(16, 0x40);
    auto counter = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");  // carries across bytes
    auto plain = Sequence(64, 7);
    AesContext context{};
    AesSetKey(context, 0, 5, key.data(), counter.data());
    std::vector<uint8_t> out(64);
    auto input = plain;
    // Each 32-byte call must move the counter on by two blocks, so together the two calls equal
    // one 64-byte OpenSSL run from the same counter.
    AesCtrEncrypt(context, out.data(), input.data(), 32);
    AesCtrEncrypt(context, out.data() + 32, input.data() + 32, 32);
    EXPECT_EQ(out, OpenSslCtr(key, counter, plain));
}

TEST(Aes, PartialBlockPadsWithZerosAndAdvancesCounterPerBlockBegun)
{
    auto key = Sequence(16);
    AesContext sender{}, receiver{};
    AesSetKey(sender, 0, 5, key.data(), nullptr);
    AesSetKey(receiver, 0, 5, key.data(), nullptr);

    std::vector<uint8_t> plain = Sequence(20, 1);
    std::vector<uint8_t> buffer = plain;
    buffer.resize(32, 0xEE);
    // Without a given counter it starts at 0, and 20 bytes begin two blocks, so the counter's last
    // byte reaches 2. Bytes 20 to 31 are overwritten too, which replaces the 0xEE filler.
    AesCtrEncrypt(sender, buffer.data(), buffer.data(), 20);
    EXPECT_EQ(sender.counter[15], 2);

    // The padding was zeros: deciphering all 32 bytes gives them back.
    std::vector<uint8_t> check = buffer;
    AesContext copy{};
    AesSetKey(copy, 0, 5, key.data(), nullptr);
    // A second context with the same key deciphers all 32 bytes; the last 12 come back as zeros.
    AesCtrDecrypt(copy, check.data(), check.data(), 32);
    EXPECT_EQ(std::vector<uint8_t>(check.begin() + 20, check.end()), std::vector<uint8_t>(12, 0));

    AesCtrDecrypt(receiver, buffer.data(), buffer.data(), 20);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 20), plain);
    EXPECT_EQ(receiver.counter[15], 2);

    // The rest of a partly used keystream block is dropped: the next call
    // starts on the third block, as the sender's does.
    std::vector<uint8_t> next = Sequence(16, 50), nextCopy = next;
    // Sender and receiver both stand at counter 2, so 16 more bytes round-trip.
    AesCtrEncrypt(sender, next.data(), next.data(), 16);
    AesCtrDecrypt(receiver, next.data(), next.data(), 16);
    EXPECT_EQ(next, nextCopy);
}

TEST(Aes, CounterOfAllOnesWrapsToZero)
{
    auto key = Sequence(16);
    std::vector<uint8_t> counter(16, 0xFF);
    AesContext context{};
    AesSetKey(context, 0, 5, key.data(), counter.data());
    uint8_t block[16] = {};
    // One block from the all-ones counter brings every byte to zero: the carry runs through all 16
    // bytes and stops there.
    AesCtrDecrypt(context, block, block, 16);
    EXPECT_EQ(std::vector<uint8_t>(context.counter, context.counter + 16), std::vector<uint8_t>(16, 0));
}

TEST(AraCrypt, SameKeysTwiceGiveBackTheBytes)
{
    const uint32_t keys[][3] = {{0, 0, 0}, {1, 2, 3}, {0xFFFFFFFF, 0x80000000, 0x12345678}};
    // Fresh objects for each pass, since each must start at the beginning of its keystream. The
    // key sets include all zeros and high bits.
    for (const auto& k : keys) {
        auto original = Sequence(300, 9);
        auto bytes = original;
        ARACrypt first, second;
        first.SetKeys(k[0], k[1], k[2]);
        first.TransformString(bytes.data(), bytes.size());
        EXPECT_NE(bytes, original);
        second.SetKeys(k[0], k[1], k[2]);
        second.TransformString(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, original);
    }
}

TEST(AraCrypt, ZeroSeedsRestoreTheDefaults)
{
    auto fresh = Sequence(64), reset = Sequence(64);
    ARACrypt a;
    a.TransformString(fresh.data(), fresh.size());
    ARACrypt b;
    b.SetKeys(7, 8, 9);
    // Setting all three seeds to zero must give the same output as a default-constructed object.
    b.SetKeys(0, 0, 0);
    b.TransformString(reset.data(), reset.size());
    EXPECT_EQ(fresh, reset);
}

// Pins the keystream of the built-in constants: peers built with another set
// cannot talk to this one once the cipher step is switched on.
TEST(AraCrypt, DefaultKeystreamIsPinned)
{
    // Eight zero bytes passed through a default-constructed cipher must give exactly this output.
    std::vector<uint8_t> keystream(8, 0);
    ARACrypt cipher;
    cipher.TransformString(keystream.data(), keystream.size());
    EXPECT_EQ(keystream, Hex("fa050f34c70dc3d8"));
}

TEST(CryptV1, KeyWordsAreProductsOfTwoRuntimeRandValues)
{
    // The Windows runtime's first values after srand(1): 41, 18467, 6334, 26500, 19169, 15724.
    WinSrand(1);
    // The constructor draws six runtime values, and each key word is the product of two of them.
    // Values of at most 32767 keep each product below 2^30. m_Role starts true, and
    // makeKeys(false) clears it.
    qnp::CCryptV1 crypt;
    EXPECT_TRUE(crypt.m_Role);
    EXPECT_EQ(crypt.version(), 1);
    EXPECT_EQ(crypt.m_Key[0], 41u * 18467u);
    EXPECT_EQ(crypt.m_Key[1], 6334u * 26500u);
    EXPECT_EQ(crypt.m_Key[2], 19169u * 15724u);
    crypt.makeKeys(false);
    EXPECT_FALSE(crypt.m_Role);
}

TEST(CryptV1, OppositeRolesWithEqualKeysTalkToEachOther)
{
    qnp::CCryptV1 client, server;
    client.makeKeys(false);
    // The server takes the client's key words and the opposite role. Each side's encrypt must then
    // be undone by the other side's decrypt, in both directions.
    server.m_Key = client.m_Key;
    server.m_Role = true;
    auto original = Sequence(40);
    auto bytes = original;
    client.encrypt(bytes.data(), bytes.size());
    EXPECT_NE(bytes, original);
    server.decrypt(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, original);
    server.encrypt(bytes.data(), bytes.size());
    client.decrypt(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, original);
}

TEST(Crc16, CheckValueAndEmptyInput)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCE3C);
    // For empty input the CRC is its start value, unchanged.
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

}  // namespace
