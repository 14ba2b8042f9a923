#pragma once
// The signed setup file: the client update that the update server hands out
// and that the client starts only after its signature checks.
//
// File layout (all of it is what travels and what is stored on the server):
//
//   payload            the setup program, any length (may be empty)
//   version            u32 little-endian, the setup's program version word
//                      (major byte first: 1.2.3.4 is 0x01020304)
//   signature          64 bytes, Ed25519
//   "KVSIG001"         8 bytes, the trailer's magic
//
// The signature covers SetupSignedMessage(version, payload):
//   "kavrel-setup-1" (14 bytes, no terminator) || version (u32 LE) || payload
// so a signature can neither be moved to another version nor to another
// kind of signed file.
//
// Keys travel as base64 text (standard alphabet, with padding) of the raw
// 32-byte Ed25519 public key; that is the form of the client's setting
// "UpdatePublicKey" and of what the server prints when it makes a key.
//
// Plain C++ and OpenSSL 3 only, so the client and the stand-in server share it.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qnp/openssl_ptr.h"

namespace qnp {

inline constexpr std::string_view SETUP_SIGNATURE_MAGIC = "KVSIG001";
inline constexpr std::string_view SETUP_SIGNATURE_CONTEXT = "kavrel-setup-1";
inline constexpr size_t SETUP_SIGNATURE_SIZE = 64;
inline constexpr size_t SETUP_PUBLIC_KEY_SIZE = 32;
inline constexpr size_t SETUP_TRAILER_SIZE = 4 + SETUP_SIGNATURE_SIZE + SETUP_SIGNATURE_MAGIC.size();

// A setup file split into its parts; payload views the parsed buffer.
struct SignedSetupParts {
    std::string_view payload;
    uint32_t version = 0;
    std::array<uint8_t, SETUP_SIGNATURE_SIZE> signature{};
};

// Splits a setup file. nullopt when it is shorter than the trailer or does
// not end with the magic. Nothing is verified here.
std::optional<SignedSetupParts> ParseSignedSetup(std::string_view file);

// The bytes the signature covers.
std::string SetupSignedMessage(uint32_t version, std::string_view payload);

// The parsed file when its trailer is well formed and its signature checks
// against the base64 public key; nullopt otherwise (also for an empty,
// malformed or wrong-length key). The version is the signed one.
std::optional<SignedSetupParts> VerifySignedSetup(std::string_view file, std::string_view publicKeyBase64);

// The signing side: the whole setup file for payload and version, signed
// with an Ed25519 private key. Empty when the key cannot sign.
std::string SignSetup(std::string_view payload, uint32_t version, EVP_PKEY* privateKey);

// A new Ed25519 key pair; null on failure.
PrivateKeyPtr MakeSetupSigningKey();
// The key's public half as base64 of its raw 32 bytes; empty on failure.
std::string SetupPublicKeyBase64(EVP_PKEY* key);
// A public key from base64 of its raw 32 bytes; null when the text is not
// exactly that.
PrivateKeyPtr SetupPublicKeyFromBase64(std::string_view text);

}  // namespace qnp
