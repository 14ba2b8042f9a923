/*
 * Tests signing and checking of a setup file. SignSetup appends a trailer to the payload: the
 * version as four little-endian bytes, a signature, and the magic KVSIG001. VerifySignedSetup
 * checks the signature against a base64 public key and returns the version and payload.
 * ParseSignedSetup splits off the same trailer without any key. SetupSignedMessage builds the
 * message to sign: a fixed prefix, the version bytes, then the payload.
 */
#include "qnp/setup_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qnp::ParseSignedSetup;
using qnp::SignSetup;
using qnp::VerifySignedSetup;

// Each KeyPair makes a new signing key, so two pairs give the different keys the mis-keyed case
// needs.
struct KeyPair {
    PrivateKeyPtr key = qnp::MakeSetupSigningKey();
    std::string publicBase64 = qnp::SetupPublicKeyBase64(key.get());
};

TEST(SetupSignature, SignedFileHasTheDocumentedLayout)
{
    KeyPair pair;
    ASSERT_EQ(pair.publicBase64.size(), 44u);
    const std::string file = SignSetup("#!/bin/sh\n", 0x01020304, pair.key.get());
    // The file is the payload followed by exactly SETUP_TRAILER_SIZE trailer bytes.
    ASSERT_EQ(file.size(), 10 + qnp::SETUP_TRAILER_SIZE);
    EXPECT_EQ(file.substr(0, 10), "#!/bin/sh\n");
    // The version 0x01020304 is stored low byte first.
    EXPECT_EQ(file.substr(10, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(file.substr(file.size() - 8), "KVSIG001");
    // The signed message is the 14-byte prefix, the four version bytes and the payload: 14 + 4 + 2
    // = 20.
    EXPECT_EQ(qnp::SetupSignedMessage(0x01020304, "ab"), std::string("kavrel-setup-1\x04\x03\x02\x01" "ab", 20));

    const auto verified = VerifySignedSetup(file, pair.publicBase64);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->version, 0x01020304u);
    EXPECT_EQ(verified->payload, "#!/bin/sh\n");
}

TEST(SetupSignature, EmptyPayloadVerifies)
{
    KeyPair pair;
    const std::string file = SignSetup("", 7, pair.key.get());
    const auto verified = VerifySignedSetup(file, pair.publicBase64);
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified->payload.empty());
}

TEST(SetupSignature, TamperedOrMisKeyedFilesFailToVerify)
{
    KeyPair pair;
    KeyPair other;
    const std::string payload = "payload bytes";
    const std::string good = SignSetup(payload, 0x01000002, pair.key.get());
    ASSERT_TRUE(VerifySignedSetup(good, pair.publicBase64));

    auto flipped = [&](size_t index) {
        std::string file = good;
        file[index] = static_cast<char>(file[index] ^ 1);
        return file;
    };
    // The version starts right after the 13-byte payload and the signature four bytes later, so
    // the flips at 13 and 27 land inside each.
    const size_t versionAt = payload.size();
    const size_t signatureAt = versionAt + 4;
    struct Case {
        const char* name;
        std::string file;
        std::string key;
    };
    // Besides the flips, the cases cover a wrong key, an empty key, 44 characters outside base64,
    // the first 40 characters of the key, a trailer one byte short, and an empty file.
    const Case cases[] = {
        {"payload byte flipped", flipped(0), pair.publicBase64},
        {"version byte flipped", flipped(versionAt), pair.publicBase64},
        {"signature byte flipped", flipped(signatureAt + 10), pair.publicBase64},
        {"magic byte flipped", flipped(good.size() - 1), pair.publicBase64},
        {"other key", good, other.publicBase64},
        {"no key", good, ""},
        {"key not base64", good, std::string(44, '*')},
        {"key one byte short", good, pair.publicBase64.substr(0, 40)},
        {"short trailer", good.substr(good.size() - qnp::SETUP_TRAILER_SIZE + 1), pair.publicBase64},
        {"empty file", "", pair.publicBase64},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VerifySignedSetup(c.file, c.key)) << c.name;
}

TEST(SetupSignature, ParseNeedsTheMagicButNoKey)
{
    // Four version bytes and 64 signature bytes before the magic; parsing them as an empty payload
    // means the trailer is exactly these 76 bytes, and the one set version byte, the lowest, gives
    // 9.
    std::string file(4 + 64, '\0');
    file[0] = 9;
    file += "KVSIG001";
    const auto parts = ParseSignedSetup(file);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->version, 9u);
    EXPECT_TRUE(parts->payload.empty());
    // Dropping the first byte leaves 75 bytes, one short of a trailer.
    EXPECT_FALSE(ParseSignedSetup(file.substr(1)));
    // Changing the last character of the magic is enough for parsing to refuse the file.
    file.back() = '2';
    EXPECT_FALSE(ParseSignedSetup(file));
}

TEST(SetupSignature, PublicKeyRoundTripsThroughBase64)
{
    KeyPair pair;
    const PrivateKeyPtr publicKey = qnp::SetupPublicKeyFromBase64(pair.publicBase64);
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(qnp::SetupPublicKeyBase64(publicKey.get()), pair.publicBase64);
    // With a null key, SignSetup returns an empty string instead of a file.
    EXPECT_EQ(SignSetup("x", 1, nullptr), "");
}

}  // namespace
