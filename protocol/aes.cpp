/*
 * Implements the AES block cipher for 16-, 24- and 32-byte keys, with a counter mode built on it.
 * AesSetKey expands the key into big-endian round-key words. Unless mode is above 2, it also
 * builds the round keys of the equivalent inverse cipher, and it loads the counter. CipherBlock
 * runs one round structure, forward or inverse, over a 16-byte state held in input order. The
 * counter functions encrypt the counter, XOR it into the data and increment it. The context's
 * counter therefore advances across calls, and both sides must start from the same counter.
 */
#include "qnp/aes.h"

#include <array>
#include <cstring>

namespace {

// The substitution table used by SubBytes and by key expansion; its inverse is built from it at
// compile time.
constexpr std::array<uint8_t, 256> SBOX = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Inverts the table by index: if SBOX[i] is v, inverse[v] is i. This holds only because every
// value 0..255 appears once in SBOX.
constexpr std::array<uint8_t, 256> MakeInverseSbox()
{
    std::array<uint8_t, 256> inverse{};
    for (int i = 0; i < 256; ++i)
        inverse[SBOX[i]] = static_cast<uint8_t>(i);
    return inverse;
}

constexpr std::array<uint8_t, 256> INVERSE_SBOX = MakeInverseSbox();

// Doubles x in GF(2^8): shift left and, if the top bit fell out, XOR in 0x1B. For example 0x57
// gives 0xAE, and 0x80 gives 0x1B.
constexpr uint8_t XTime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication: each set bit of y XORs in the matching doubling of x. For 0x57
// times 0x13, the doublings for bits 1, 2 and 16 are 0x57, 0xAE and 0x07, which XOR to 0xFE.
constexpr uint8_t Multiply(uint8_t x, uint8_t y)
{
    uint8_t product = 0;
    while (y) {
        if (y & 1)
            product ^= x;
        x = XTime(x);
        y >>= 1;
    }
    return product;
}

// Substitutes each of the four bytes independently.
uint32_t SubWord(uint32_t word)
{
    return static_cast<uint32_t>(SBOX[word >> 24]) << 24 | static_cast<uint32_t>(SBOX[(word >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(SBOX[(word >> 8) & 0xFF]) << 8 | SBOX[word & 0xFF];
}

// Rotates one byte left, e.g. 0x09CF4F3C becomes 0xCF4F3C09.
uint32_t RotWord(uint32_t word)
{
    return (word << 8) | (word >> 24);
}

// Round keys are big-endian words: byte 0 of a column is the top byte.
uint32_t InvMixColumnWord(uint32_t word)
{
    // Applies inverse MixColumns to one round-key column. In the equivalent inverse cipher,
    // AddRoundKey follows InvMixColumns, so the middle decryption keys must be mixed the same way.
    uint8_t a[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                    static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    uint8_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = Multiply(a[i], 14) ^ Multiply(a[(i + 1) % 4], 11) ^ Multiply(a[(i + 2) % 4], 13) ^
               Multiply(a[(i + 3) % 4], 9);
    return static_cast<uint32_t>(r[0]) << 24 | static_cast<uint32_t>(r[1]) << 16 | static_cast<uint32_t>(r[2]) << 8 | r[3];
}

// The state is 16 bytes in input order: byte 4 * column + row.
void AddRoundKey(uint8_t state[16], const uint32_t* keys)
{
    // Row 0 takes the top byte: key word 0x2B7E1516 XORs 0x2B, 0x7E, 0x15 and 0x16 into state
    // bytes 0 to 3 of the column.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            state[4 * column + row] ^= static_cast<uint8_t>(keys[column] >> (24 - 8 * row));
}

void SubBytes(uint8_t state[16], const std::array<uint8_t, 256>& box)
{
    for (int i = 0; i < 16; ++i)
        state[i] = box[state[i]];
}

// Row r moves r columns left (forward) or right (inverse).
void ShiftRows(uint8_t state[16], bool inverse)
{
    // A copy is needed because each byte is read from a position that another byte overwrites.
    uint8_t shifted[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            // Forward, row r of column c comes from column c + r, so row 1 of column 0 takes
            // column 1. The inverse takes column c - r, and the +4 keeps the index from going
            // negative.
            int from = inverse ? (column - row + 4) % 4 : (column + row) % 4;
            shifted[4 * column + row] = state[4 * from + row];
        }
    std::memcpy(state, shifted, 16);
}

void MixColumns(uint8_t state[16], bool inverse)
{
    // Each output byte multiplies the column by a rotated matrix row, e.g. r[0] = 2·a0 ^ 3·a1 ^ a2
    // ^ a3 forward.
    const uint8_t forward[4] = {2, 3, 1, 1};
    const uint8_t backward[4] = {14, 11, 13, 9};
    const uint8_t* m = inverse ? backward : forward;
    for (int column = 0; column < 4; ++column) {
        uint8_t* a = state + 4 * column;
        uint8_t r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = Multiply(a[i], m[0]) ^ Multiply(a[(i + 1) % 4], m[1]) ^ Multiply(a[(i + 2) % 4], m[2]) ^
                   Multiply(a[(i + 3) % 4], m[3]);
        std::memcpy(a, r, 4);
    }
}

// The forward cipher, or the equivalent inverse cipher over its own round keys:
// the same round structure with the inverse steps.
void CipherBlock(const uint32_t* keys, int rounds, bool inverse, const uint8_t input[AES_BLOCK_SIZE],
                 uint8_t output[AES_BLOCK_SIZE])
{
    const std::array<uint8_t, 256>& box = inverse ? INVERSE_SBOX : SBOX;
    uint8_t state[AES_BLOCK_SIZE];
    std::memcpy(state, input, AES_BLOCK_SIZE);
    // The initial key, then rounds - 1 full rounds, then a final round without MixColumns. This
    // uses rounds + 1 sets of four key words, e.g. 11 sets for 10 rounds.
    AddRoundKey(state, keys);
    for (int round = 1; round < rounds; ++round) {
        SubBytes(state, box);
        ShiftRows(state, inverse);
        MixColumns(state, inverse);
        AddRoundKey(state, keys + 4 * round);
    }
    SubBytes(state, box);
    ShiftRows(state, inverse);
    AddRoundKey(state, keys + 4 * rounds);
    std::memcpy(output, state, AES_BLOCK_SIZE);
}

// Big-endian increment of the whole block: ...00FF becomes ...0100, and all ones wraps to all
// zero.
void IncrementCounter(uint8_t counter[AES_BLOCK_SIZE])
{
    for (int i = AES_BLOCK_SIZE - 1; i >= 0; --i)
        if (++counter[i] != 0)
            break;
}

void CounterTransform(AesContext& context, uint8_t* output, const uint8_t* input, size_t n)
{
    uint8_t keystream[AES_BLOCK_SIZE];
    for (size_t offset = 0; offset < n; offset += AES_BLOCK_SIZE) {
        // The keystream is the encrypted counter, so the same XOR both encrypts and decrypts.
        AesEncryptBlock(context, context.counter, keystream);
        // Input is read only up to n; the last block's output runs on to the block end.
        for (size_t i = 0; i < AES_BLOCK_SIZE; ++i)
            output[offset + i] = (offset + i < n ? input[offset + i] : 0) ^ keystream[i];
        IncrementCounter(context.counter);
    }
}

}  // namespace

void AesSetKey(AesContext& context, int keyType, int mode, const uint8_t* key, const uint8_t* counter)
{
    // Key types 0, 1 and 2 give 4, 6 and 8 key words with 10, 12 and 14 rounds; anything else
    // falls back to 0. The key must hold 4 * keyWords bytes.
    if (keyType < 0 || keyType > 2)
        keyType = 0;
    context.keyType = keyType;
    context.keyWords = 4 + 2 * keyType;
    context.rounds = 10 + 2 * keyType;
    context.blockSize = AES_BLOCK_SIZE;

    const int words = context.keyWords;
    // For example (10 + 1) * 4 = 44 words for type 0, and 60 for type 2.
    const int total = (context.rounds + 1) * 4;
    uint32_t* w = context.encryptKeys;
    for (int i = 0; i < words; ++i)
        w[i] = static_cast<uint32_t>(key[4 * i]) << 24 | static_cast<uint32_t>(key[4 * i + 1]) << 16 |
               static_cast<uint32_t>(key[4 * i + 2]) << 8 | key[4 * i + 3];
    uint8_t roundConstant = 0x01;
    for (int i = words; i < total; ++i) {
        uint32_t temp = w[i - 1];
        // Every keyWords-th word is rotated, substituted and XORed with the round constant. The
        // constant doubles each time: 0x01, 0x02 and so on to 0x80, then 0x1B and 0x36.
        if (i % words == 0) {
            temp = SubWord(RotWord(temp)) ^ (static_cast<uint32_t>(roundConstant) << 24);
            roundConstant = XTime(roundConstant);
        } else if (words > 6 && i % words == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - words] ^ temp;
    }

    if (counter)
        std::memcpy(context.counter, counter, AES_BLOCK_SIZE);
    else
        std::memset(context.counter, 0, AES_BLOCK_SIZE);

    // With mode above 2 no decryption schedule is built, so AesDecryptBlock must not be used on
    // such a context.
    if (mode > 2)
        return;
    const int rounds = context.rounds;
    for (int round = 0; round <= rounds; ++round)
        for (int column = 0; column < 4; ++column) {
            // Decryption round 0 takes encryption round `rounds`, and so on in reverse. All but
            // the outer rounds go through inverse MixColumns.
            uint32_t word = w[4 * (rounds - round) + column];
            bool outer = round == 0 || round == rounds;
            context.decryptKeys[4 * round + column] = outer ? word : InvMixColumnWord(word);
        }
}

void AesEncryptBlock(const AesContext& context, const uint8_t input[AES_BLOCK_SIZE], uint8_t output[AES_BLOCK_SIZE])
{
    CipherBlock(context.encryptKeys, context.rounds, false, input, output);
}

void AesDecryptBlock(const AesContext& context, const uint8_t input[AES_BLOCK_SIZE], uint8_t output[AES_BLOCK_SIZE])
{
    CipherBlock(context.decryptKeys, context.rounds, true, input, output);
}

void AesCtrEncrypt(AesContext& context, uint8_t* output, uint8_t* input, size_t n)
{
    // Rounds n up to a whole block: n = 20 gives 32, so 12 zero bytes are written into input past
    // n. Both input and output need room for 32 bytes.
    size_t padded = (n + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE * AES_BLOCK_SIZE;
    std::memset(input + n, 0, padded - n);
    CounterTransform(context, output, input, padded);
}

void AesCtrDecrypt(AesContext& context, uint8_t* output, const uint8_t* input, size_t n)
{
    // Input is not padded here, but output still receives a full last block.
    CounterTransform(context, output, input, n);
}
