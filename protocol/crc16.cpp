#include "qnp/crc16.h"

#include <array>
#include <atomic>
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
// message M is M(x) * x^16 mod P(x). The message is read sixteen bytes at a
// time into 128-bit polynomials (first byte highest); a block A = H * x^64 + L
// with k bits of the message behind it contributes A * x^(k+16) to M * x^16,
// which is congruent to H * (x^(k+80) mod P) + L * (x^(k+16) mod P): two
// products of at most 79 bits. The sum of every block's contribution so
// taken is within 80 bits and congruent to M * x^16, so the register is that
// sum modulo P, which two more multiplications give (Barrett reduction, see
// Finish). (Four interleaved chains over long messages fold with plain moves,
// A * x^k for k = 512, whose products stay within 128 bits, and take the x^16
// when they are joined.)
//
// Leading zero bytes leave a zero register as it is, so a message whose
// length is no multiple of sixteen is read as if it began with enough zero
// bytes: its first n % 16 bytes fill the low end of the first block (one
// load of the first sixteen bytes and one byte shuffle), and every later
// block is whole. A message of a few hundred bytes spends its time waiting on
// multiplications, not doing them, so up to PARALLEL_BLOCKS blocks each block
// is moved to its place by its own constants, all independent of each other,
// and the products summed; longer messages run four interleaved chains, each
// moved past four blocks at a time, joined the same way at the end. Where
// the processor has 512-bit VPCLMULQDQ, four blocks are moved by one
// instruction. The last block is multiplied like every other, so the sum is
// within 80 bits without a further step.
#define QNP_CARRYLESS __attribute__((target("pclmul,ssse3")))
#define QNP_WIDE_CARRYLESS __attribute__((target("pclmul,ssse3,avx2,avx512f,avx512bw,vpclmulqdq")))

// HEAD_SHUFFLES[h] takes the first h bytes of a 16-byte load (1 <= h <= 16)
// to the low end of a block with the first byte highest, the rest zero.
using Shuffle = std::array<uint8_t, 16>;
constexpr std::array<Shuffle, 17> MakeHeadShuffles()
{
    std::array<Shuffle, 17> shuffles{};
    for (int head = 0; head <= 16; ++head)
        for (int j = 0; j < 16; ++j)
            shuffles[head][j] = static_cast<uint8_t>(j < head ? head - 1 - j : 0x80);
    return shuffles;
}
alignas(16) constexpr std::array<Shuffle, 17> HEAD_SHUFFLES = MakeHeadShuffles();

QNP_CARRYLESS inline __m128i Shuffled(const uint8_t* bytes, size_t head)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(HEAD_SHUFFLES[head].data())));
}

// Sixteen bytes as a polynomial, the first byte's top bit highest.
QNP_CARRYLESS inline __m128i LoadBlock(const uint8_t* block, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), reverse);
}

// folded * x^k mod P (congruent, within 79 bits), with constants (x^k mod P, x^(k+64) mod P).
QNP_CARRYLESS inline __m128i MoveOn(__m128i folded, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(folded, constants, 0x11), _mm_clmulepi64_si128(folded, constants, 0x00));
}

// folded * x^k + block.
QNP_CARRYLESS inline __m128i Fold(__m128i folded, __m128i constants, __m128i block)
{
    return _mm_xor_si128(MoveOn(folded, constants), block);
}

// Up to this many whole blocks behind the first, every block is moved to its
// place at once (one multiplication each, none waiting on another); longer
// messages run four chains first.
constexpr size_t PARALLEL_BLOCKS = 16;

// MOVES[t]: the constants that take a block with t blocks behind it to its
// part of M * x^16, k = 128 t + 16 bits: x^k mod P in the low half,
// x^(k+64) mod P in the high half.
using MoveConstants = std::array<uint64_t, 2>;
constexpr std::array<MoveConstants, PARALLEL_BLOCKS + 1> MakeMoves()
{
    std::array<MoveConstants, PARALLEL_BLOCKS + 1> moves{};
    for (size_t t = 0; t <= PARALLEL_BLOCKS; ++t)
        moves[t] = {PowerOfX(static_cast<int>(128 * t + 16)), PowerOfX(static_cast<int>(128 * t + 80))};
    return moves;
}
alignas(16) constexpr std::array<MoveConstants, PARALLEL_BLOCKS + 1> MOVES = MakeMoves();

// MOVES from last to first, so that four consecutive entries are the
// constants of four consecutive blocks.
constexpr std::array<MoveConstants, PARALLEL_BLOCKS + 1> MakeReversedMoves()
{
    std::array<MoveConstants, PARALLEL_BLOCKS + 1> reversed{};
    for (size_t t = 0; t <= PARALLEL_BLOCKS; ++t)
        reversed[t] = MOVES[PARALLEL_BLOCKS - t];
    return reversed;
}
alignas(16) constexpr std::array<MoveConstants, PARALLEL_BLOCKS + 1> REVERSED_MOVES = MakeReversedMoves();

QNP_CARRYLESS inline __m128i Moves(size_t blocks)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(MOVES[blocks].data()));
}

// The chains' step past four blocks, k = 512 (no x^16: the join adds it).
alignas(16) constexpr MoveConstants FOUR_BLOCKS = {PowerOfX(512), PowerOfX(576)};

// floor(x^80 / P) less its x^64 term: the Barrett constant of the finish.
constexpr uint64_t BarrettQuotient()
{
    // Long division of x^80 by P, bit by bit from the top: the remainder
    // stays within 16 bits, the quotient collects in its 65 bits.
    uint32_t remainder = 0;
    uint64_t quotient = 0;
    for (int power = 80; power >= 0; --power) {
        remainder = (remainder << 1) | (power == 80 ? 1u : 0u);
        if (remainder & 0x10000) {
            remainder ^= 0x10000 | POLYNOMIAL;
            if (power < 64)
                quotient |= uint64_t{1} << power;
        }
    }
    return quotient;
}

// The register from a sum S within 80 bits congruent to M * x^16: S mod P by
// Barrett reduction. With H = S / x^16 (64 bits) and mu = x^80 / P (65 bits,
// its top bit x^64), the quotient S / P is exactly H * mu / x^64 =
// H + (H * (mu - x^64)) / x^64 over polynomials of these degrees, and the
// remainder's 16 bits are S's low bits plus those of the quotient times P's
// low terms: two multiplications, no table.
QNP_CARRYLESS inline uint16_t Finish(__m128i sum)
{
    const __m128i constants = _mm_set_epi64x(POLYNOMIAL, static_cast<int64_t>(BarrettQuotient()));
    const __m128i high = _mm_srli_si128(sum, 2);
    const __m128i quotient = _mm_xor_si128(high, _mm_srli_si128(_mm_clmulepi64_si128(high, constants, 0x00), 8));
    const __m128i product = _mm_clmulepi64_si128(quotient, constants, 0x10);
    return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_xor_si128(sum, product)));
}

// n >= 16.
QNP_CARRYLESS uint16_t UpdateCarrylessMultiply(const uint8_t* data, size_t n)
{
    const __m128i reverse = _mm_load_si128(reinterpret_cast<const __m128i*>(HEAD_SHUFFLES[16].data()));
    const size_t head = n % 16 ? n % 16 : 16;
    const uint8_t* block = data + head;
    // Whole blocks behind the first.
    size_t behind = (n - head) / 16;
    __m128i folded = Shuffled(data, head);
    if (behind >= PARALLEL_BLOCKS) {
        __m128i second = LoadBlock(block, reverse);
        __m128i third = LoadBlock(block + 16, reverse);
        __m128i fourth = LoadBlock(block + 32, reverse);
        block += 48;
        behind -= 3;
        const __m128i fourBlocks = _mm_load_si128(reinterpret_cast<const __m128i*>(FOUR_BLOCKS.data()));
        for (; behind >= 4; behind -= 4, block += 64) {
            folded = Fold(folded, fourBlocks, LoadBlock(block, reverse));
            second = Fold(second, fourBlocks, LoadBlock(block + 16, reverse));
            third = Fold(third, fourBlocks, LoadBlock(block + 32, reverse));
            fourth = Fold(fourth, fourBlocks, LoadBlock(block + 48, reverse));
        }
        // The chains are joined in the sum below, each moved past the other
        // chains' last blocks and the (at most three) blocks left.
        folded = _mm_xor_si128(_mm_xor_si128(MoveOn(folded, Moves(behind + 3)), MoveOn(second, Moves(behind + 2))),
                               _mm_xor_si128(MoveOn(third, Moves(behind + 1)), MoveOn(fourth, Moves(behind))));
    } else {
        folded = MoveOn(folded, Moves(behind));
    }
    // Each remaining block moved past the ones behind it, all at once.
    for (; behind > 0; --behind, block += 16)
        folded = _mm_xor_si128(folded, MoveOn(LoadBlock(block, reverse), Moves(behind - 1)));
    return Finish(folded);
}

// The same with four blocks per multiplication (512-bit VPCLMULQDQ), for
// messages with 4 to PARALLEL_BLOCKS whole blocks behind the first: the
// blocks left over from whole groups of four are moved one by one, the
// groups four at a time, and the four lanes summed at the end.
QNP_WIDE_CARRYLESS uint16_t UpdateWideCarrylessMultiply(const uint8_t* data, size_t n)
{
    const __m128i reverse = _mm_load_si128(reinterpret_cast<const __m128i*>(HEAD_SHUFFLES[16].data()));
    // (The zero-masked forms: the plain ones start from an undefined register,
    // which GCC 12 warns about.)
    const __m512i reverseLanes = _mm512_maskz_broadcast_i32x4(0xFFFF, reverse);
    const size_t head = n % 16 ? n % 16 : 16;
    const uint8_t* block = data + head;
    size_t behind = (n - head) / 16;
    __m128i folded = MoveOn(Shuffled(data, head), Moves(behind));
    for (; behind % 4; --behind, block += 16)
        folded = _mm_xor_si128(folded, MoveOn(LoadBlock(block, reverse), Moves(behind - 1)));
    __m512i lanes = _mm512_setzero_si512();
    for (; behind; behind -= 4, block += 64) {
        const __m512i blocks = _mm512_shuffle_epi8(_mm512_loadu_si512(block), reverseLanes);
        // Lanes: the constants for behind - 1 down to behind - 4 blocks.
        const __m512i constants = _mm512_loadu_si512(REVERSED_MOVES[PARALLEL_BLOCKS + 1 - behind].data());
        lanes = _mm512_ternarylogic_epi64(lanes, _mm512_clmulepi64_epi128(blocks, constants, 0x00),
                                          _mm512_clmulepi64_epi128(blocks, constants, 0x11), 0x96);
    }
    const __m256i halves = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, lanes, 0), _mm512_maskz_extracti64x4_epi64(0xF, lanes, 1));
    const __m128i quarters = _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
    return Finish(_mm_xor_si128(folded, quarters));
}

bool HasCarrylessMultiply()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return supported;
}

bool HasWideCarrylessMultiply()
{
    static const bool supported = HasCarrylessMultiply() && __builtin_cpu_supports("avx2") &&
                                  __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("vpclmulqdq");
    return supported;
}

// The kernels the processor runs, looked up once: Crc16 runs per package, so
// its choice is one relaxed load (racing threads store the same value).
enum class Kernels { Unknown, Sliced, Carryless, Wide };

std::atomic<Kernels> g_Kernels{Kernels::Unknown};

inline Kernels AvailableKernels()
{
    Kernels kernels = g_Kernels.load(std::memory_order_relaxed);
    if (kernels == Kernels::Unknown) [[unlikely]] {
        kernels = HasWideCarrylessMultiply() ? Kernels::Wide
                  : HasCarrylessMultiply()   ? Kernels::Carryless
                                             : Kernels::Sliced;
        g_Kernels.store(kernels, std::memory_order_relaxed);
    }
    return kernels;
}

#endif

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t n)
{
#if defined(__x86_64__)
    // Below two blocks slicing-by-8 serves.
    if (n >= 32) {
        const Kernels kernels = AvailableKernels();
        const size_t behind = (n - 1) / 16;  // whole blocks behind the first
        if (behind >= 4 && behind <= PARALLEL_BLOCKS && kernels == Kernels::Wide)
            return static_cast<uint16_t>(~UpdateWideCarrylessMultiply(data, n));
        if (kernels != Kernels::Sliced)
            return static_cast<uint16_t>(~UpdateCarrylessMultiply(data, n));
    }
#endif
    return static_cast<uint16_t>(~UpdateSliced(0, data, n));
}

uint16_t Crc16Carryless(const uint8_t* data, size_t n)
{
#if defined(__x86_64__)
    if (n >= 16 && HasCarrylessMultiply())
        return static_cast<uint16_t>(~UpdateCarrylessMultiply(data, n));
#endif
    return static_cast<uint16_t>(~UpdateSliced(0, data, n));
}

uint16_t Crc16WideCarryless(const uint8_t* data, size_t n)
{
#if defined(__x86_64__)
    const size_t behind = n ? (n - 1) / 16 : 0;
    if (behind >= 4 && behind <= PARALLEL_BLOCKS && HasWideCarrylessMultiply())
        return static_cast<uint16_t>(~UpdateWideCarrylessMultiply(data, n));
#endif
    return Crc16Carryless(data, n);
}

uint16_t Crc16Sliced(const uint8_t* data, size_t n)
{
    return static_cast<uint16_t>(~UpdateSliced(0, data, n));
}

uint16_t Crc16Bytewise(const uint8_t* data, size_t n)
{
    return static_cast<uint16_t>(~UpdateBytewise(0, data, n));
}
