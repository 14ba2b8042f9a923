#pragma once
// AES (FIPS-197) in counter mode over an AesContext.
//
// Counter mode here works in whole blocks: each block begun takes one
// keystream block, and the counter (a 128-bit big-endian number, all 0xFF
// wrapping to zero) advances once per block. The rest of a partly used
// keystream block is thrown away, never kept for the next call, which is why
// this is our own code and not a library's counter mode.

#include <cstddef>
#include <cstdint>

constexpr int AES_BLOCK_SIZE = 16;

// Plain record; owned by whoever embeds it (a connection holds one per direction).
struct AesContext {
    uint32_t encryptKeys[60];  // (rounds + 1) * 4 words used
    uint32_t decryptKeys[60];  // the equivalent inverse cipher's round keys
    uint8_t counter[AES_BLOCK_SIZE];
    int blockSize;
    int keyType;   // 0, 1 or 2
    int keyWords;  // 4, 6 or 8
    int rounds;    // 10, 12 or 14
};

// keyType 0, 1, 2 takes 16, 24, 32 key bytes (any other value counts as 0).
// counter may be null (zero counter). mode 2 or less also builds the
// decryption round keys; counter mode needs only the encryption keys.
void AesSetKey(AesContext& context, int keyType, int mode, const uint8_t* key, const uint8_t* counter);

// Pads input in place with zeros up to the next multiple of 16 (input needs
// room for up to 15 more bytes), then transforms the padded length into output.
void AesCtrEncrypt(AesContext& context, uint8_t* output, uint8_t* input, size_t n);
// Transforms n bytes in whole blocks: output needs room up to the next
// multiple of 16, the bytes behind the data are overwritten.
void AesCtrDecrypt(AesContext& context, uint8_t* output, const uint8_t* input, size_t n);

// One block through the forward cipher, and through the equivalent inverse
// cipher (needs the decryption round keys).
void AesEncryptBlock(const AesContext& context, const uint8_t input[AES_BLOCK_SIZE], uint8_t output[AES_BLOCK_SIZE]);
void AesDecryptBlock(const AesContext& context, const uint8_t input[AES_BLOCK_SIZE], uint8_t output[AES_BLOCK_SIZE]);
