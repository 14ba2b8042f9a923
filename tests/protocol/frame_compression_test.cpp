// The compressor keeps its state from package to package: every package must
// still inflate on its own, whatever was compressed before it on the thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnp/frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// JSON-like text: compressible, and different from one message to the next.
Bytes Message(int serial, size_t length)
{
    std::string text;
    for (int i = 0; text.size() < length; ++i)
        text += "{\"uid\":" + std::to_string(100000 + serial * 31 + i) + ",\"name\":\"player" +
                std::to_string((serial + i) % 97) + "\"},";
    return Bytes(text.begin(), text.begin() + static_cast<long>(length));
}

// Seals body as a compressible package in work (the same buffer every time,
// as a connection does) and opens it again; the delivered body.
Bytes RoundTrip(const Bytes& body, const FrameSettings& settings, Bytes& work, bool& compressed)
{
    const size_t offset = PackageIdOffset(settings);
    work[offset] = 0x34;
    work[offset + 1] = 0x12;
    std::copy(body.begin(), body.end(), work.begin() + static_cast<long>(offset) + 2);
    std::span<const uint8_t> package = SealPackage(work.data(), 2 + body.size(), true, settings, nullptr);
    PackageLength found = ParseLength(package.data(), package.size(), settings.varLength);
    const uint8_t* afterPrefix = package.data() + found.prefixSize;
    compressed = (afterPrefix[(settings.crc ? 2 : 0) + 1] & 0x80) != 0;
    Bytes scratch(PACKAGE_BUFFER_LEN);
    OpenedPackage opened = OpenPackage(afterPrefix, found.total - found.prefixSize, settings.crc, scratch.data());
    if (opened.check != PackageCheck::Deliver || opened.length < 2 || opened.data[0] != 0x34 || opened.data[1] != 0x12)
        return {};
    return Bytes(opened.data + 2, opened.data + opened.length);
}

}  // namespace

TEST(FrameCompression, PackagesCompressedOneAfterAnotherEachInflateAlone)
{
    struct Case {
        const char* name;
        int level;
    };
    const Case cases[] = {{"fast_compressor", 0}, {"high_compression_level_7", 7}, {"high_compression_level_12", 12}};
    // Repeats (which a compressor that kept the last package as a dictionary
    // would shrink to references), growing and shrinking sizes, and an
    // incompressible body, which leaves a package uncompressed.
    std::vector<Bytes> bodies;
    for (size_t length : {200u, 200u, 1000u, 64u, 4000u, 200u})
        bodies.push_back(Message(static_cast<int>(bodies.size()), length));
    bodies.push_back(bodies[0]);
    Bytes noise(300);
    uint32_t state = 2463534242u;
    for (uint8_t& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    bodies.push_back(noise);
    bodies.push_back(bodies[2]);

    for (const auto& c : cases) {
        FrameSettings settings;
        settings.crc = true;
        settings.compressMode = 1;
        settings.compressLevel = c.level;
        Bytes work(PACKAGE_WORK_LEN);
        for (int pass = 0; pass < 3; ++pass) {
            for (size_t i = 0; i < bodies.size(); ++i) {
                bool compressed = false;
                EXPECT_EQ(RoundTrip(bodies[i], settings, work, compressed), bodies[i]) << c.name << " body " << i;
                EXPECT_EQ(compressed, &bodies[i] != &bodies[bodies.size() - 2]) << c.name << " body " << i;
            }
        }
    }
}
