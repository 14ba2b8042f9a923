#include "qnp/crc16.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint16_t POLYNOMIAL = 0x1021;
constexpr int SLICES = 8;

using SliceTables = std::array<std::array<uint16_t, 256>, SLICES>;

// tables[0][b] is the register after byte b enters a zero register;
// tables[k][b] is that register after k more zero bytes. A byte k places
// before the end of a block of eight therefore contributes tables[k][byte],
// and the contributions of a block's bytes combine by exclusive or.
constexpr SliceTables MakeTables()
{
    SliceTables tables{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ POLYNOMIAL : crc << 1);
        tables[0][i] = crc;
    }
    for (int k = 1; k < SLICES; ++k)
        for (int i = 0; i < 256; ++i) {
            uint16_t previous = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>(tables[0][previous >> 8] ^ (previous << 8));
        }
    return tables;
}

constexpr SliceTables TABLES = MakeTables();

inline uint16_t UpdateBytewise(uint16_t crc, const uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>(TABLES[0][((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

uint16_t UpdateSliced(uint16_t crc, const uint8_t* data, size_t n)
{
    size_t i = 0;
    for (; i + SLICES <= n; i += SLICES) {
        const uint8_t* block = data + i;
        // The register's high byte meets the block's first byte, its low byte the second.
        crc = static_cast<uint16_t>(TABLES[7][(crc >> 8) ^ block[0]] ^ TABLES[6][(crc & 0xFF) ^ block[1]] ^
                                    TABLES[5][block[2]] ^ TABLES[4][block[3]] ^ TABLES[3][block[4]] ^
                                    TABLES[2][block[5]] ^ TABLES[1][block[6]] ^ TABLES[0][block[7]]);
    }
    return UpdateBytewise(crc, data + i, n - i);
}

#if defined(__x86_64__)

// x^power mod the polynomial x^16 + 0x1021.
constexpr uint64_t PowerOfX(int power)
{
    uint32_t remainder = 1;
    for (int i = 0; i < power; ++i) {
        remainder <<= 1;
        if (remainder & 0x10000)
            remainder ^= 0x10000 | POLYNOMIAL;
    }
    return remainder;
}

// Carry-less multiplication. With a zero initial value the CRC register of a
// message M is M(x) * x^16 mod P(x), so any shorter polynomial congruent to
// M modulo P gives the same register. The message is read sixteen bytes at a
// time into a 128-bit polynomial (first byte highest); the one read so far,
// A = H * x^64 + L, moves past the next block B as
// A * x^128 + B = H * (x^192 mod P) + L * (x^128 mod P) + B: two products of
// at most 79 bits, so the running polynomial stays within 128 bits. Its 16
// bytes then go through the tables.
//
// Leading zero bytes leave a zero register as it is, so a message whose
// length is no multiple of sixteen is read as if it began with enough zero
// bytes: its first n % 16 bytes fill the low end of the first block, and
// every later block is whole. Longer messages are read in two interleaved
// chains (even and odd blocks, each moved past two blocks at a time with
// x^320 and x^256), joined at the end, so the multiplications overlap.
#define QNP_CARRYLESS __attribute__((target("pclmul,ssse3")))

// Sixteen bytes as a polynomial, the first byte's top bit highest.
QNP_CARRYLESS inline __m128i LoadBlock(const uint8_t* block, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), reverse);
}

// folded * x^k + block, with constants (x^(k+64) mod P, x^k mod P).
QNP_CARRYLESS inline __m128i Fold(__m128i folded, __m128i constants, __m128i block)
{
    const __m128i high = _mm_clmulepi64_si128(folded, constants, 0x11);
    const __m128i low = _mm_clmulepi64_si128(folded, constants, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), block);
}

// n >= 16 (the callers give at least 32).
QNP_CARRYLESS uint16_t UpdateCarrylessMultiply(const uint8_t* data, size_t n)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    static constexpr int64_t X128 = PowerOfX(128), X192 = PowerOfX(192), X256 = PowerOfX(256), X320 = PowerOfX(320);
    const __m128i oneBlock = _mm_set_epi64x(X192, X128);
    const size_t head = n % 16;
    __m128i folded;
    size_t i;
    if (head == 0) {
        folded = LoadBlock(data, reverse);
        i = 16;
    } else {
        alignas(16) uint8_t first[16] = {};
        std::memcpy(first + 16 - head, data, head);
        folded = LoadBlock(first, reverse);
        i = head;
    }
    if (n - i >= 48) {
        const __m128i twoBlocks = _mm_set_epi64x(X320, X256);
        __m128i odd = LoadBlock(data + i, reverse);
        i += 16;
        for (; i + 32 <= n; i += 32) {
            folded = Fold(folded, twoBlocks, LoadBlock(data + i, reverse));
            odd = Fold(odd, twoBlocks, LoadBlock(data + i + 16, reverse));
        }
        folded = Fold(folded, oneBlock, odd);
    }
    for (; i < n; i += 16)
        folded = Fold(folded, oneBlock, LoadBlock(data + i, reverse));
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(folded, reverse));
    return UpdateSliced(0, bytes, 16);
}

bool HasCarrylessMultiply()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return supported;
}

#endif

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t n)
{
#if defined(__x86_64__)
    // Below two blocks the folding saves nothing.
    if (n >= 32 && HasCarrylessMultiply())
        return static_cast<uint16_t>(~UpdateCarrylessMultiply(data, n));
#endif
    return static_cast<uint16_t>(~UpdateSliced(0, data, n));
}

uint16_t Crc16Sliced(const uint8_t* data, size_t n)
{
    return static_cast<uint16_t>(~UpdateSliced(0, data, n));
}

uint16_t Crc16Bytewise(const uint8_t* data, size_t n)
{
    return static_cast<uint16_t>(~UpdateBytewise(0, data, n));
}
