// The fast CRC-16 versions (carry-less multiplication on 16 and on 64 bytes
// at once where the processor has it, slicing-by-8) against the byte-wise
// reference: every length up to a few hundred bytes at every start
// alignment, and large random buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qnp/crc16.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

TEST(Crc16Versions, EveryVersionGivesTheCheckValue)
{
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(Crc16Bytewise(bytes, check.size()), 0xCE3C);
    EXPECT_EQ(Crc16Sliced(bytes, check.size()), 0xCE3C);
    EXPECT_EQ(Crc16(bytes, check.size()), 0xCE3C);
    EXPECT_EQ(Crc16Bytewise(nullptr, 0), 0xFFFF);
    EXPECT_EQ(Crc16Sliced(nullptr, 0), 0xFFFF);
}

struct Version {
    const char* name;
    uint16_t (*function)(const uint8_t*, size_t);
};

// Every version by name: Crc16 picks one by length and processor, so each
// kernel is also checked on its own over the whole range of lengths.
constexpr Version VERSIONS[] = {
    {"Crc16", Crc16},
    {"Crc16Sliced", Crc16Sliced},
    {"Crc16Carryless", Crc16Carryless},
    {"Crc16WideCarryless", Crc16WideCarryless},
};

TEST(Crc16Versions, EqualTheReferenceAtEveryLengthAndAlignment)
{
    const std::vector<uint8_t> random = RandomBytes(300 + 8, 1);
    // Runs of 0x00 and 0xFF reach the tables' first and last entries in every slice.
    std::vector<uint8_t> extremes(300 + 8);
    for (size_t i = 0; i < extremes.size(); ++i)
        extremes[i] = (i / 5) % 2 ? 0xFF : 0x00;
    for (const std::vector<uint8_t>* source : std::initializer_list<const std::vector<uint8_t>*>{&random, &extremes})
        for (size_t alignment = 0; alignment < 8; ++alignment)
            for (size_t length = 0; length <= 300; ++length) {
                // A fresh copy at the chosen offset from a 64-byte boundary.
                alignas(64) uint8_t buffer[320];
                std::memcpy(buffer + alignment, source->data(), length);
                uint16_t reference = Crc16Bytewise(buffer + alignment, length);
                for (const Version& version : VERSIONS)
                    ASSERT_EQ(version.function(buffer + alignment, length), reference)
                        << version.name << ", length " << length << " alignment " << alignment;
            }
}

TEST(Crc16Versions, EqualTheReferenceOnLargeRandomBuffers)
{
    std::mt19937 generator(7);
    for (uint32_t seed = 0; seed < 20; ++seed) {
        size_t length = 1000 + generator() % 70000;
        size_t offset = generator() % 8;
        std::vector<uint8_t> bytes = RandomBytes(length + offset, seed);
        uint16_t reference = Crc16Bytewise(bytes.data() + offset, length);
        for (const Version& version : VERSIONS)
            EXPECT_EQ(version.function(bytes.data() + offset, length), reference)
                << version.name << ", length " << length << " offset " << offset;
    }
}

}  // namespace
