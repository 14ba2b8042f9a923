// The server side of the frame: packages cut from received bytes however they
// arrive, the CRC switch, hostile lengths refused at the prefix, and the
// buffer given back once a large package has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "qnp/crc16.h"
#include "qnp/messages_control.h"
#include "server/package_io.h"

namespace {

std::vector<uint8_t> Framed(const qnp::IProtocol& message, const FrameSettings& settings)
{
    std::vector<uint8_t> package;
    EXPECT_TRUE(EncodePackage(package, message, settings));
    return package;
}

using Package = std::pair<uint16_t, std::vector<uint8_t>>;

struct Cut {
    std::vector<Package> packages;
    std::vector<Package> refused;  // oversized ones read past: id and head
    bool usable = true;
};

Package Split(const uint8_t* data, size_t length)
{
    return {static_cast<uint16_t>(data[0] | data[1] << 8), std::vector<uint8_t>(data + 2, data + length)};
}

// answered: the one id whose oversized packages are read past (0: none).
Cut CutAll(CPackageReader& reader, uint16_t answered = 0)
{
    Cut cut;
    const OversizedPackages oversized{
        [answered](uint16_t id) { return id == answered; },
        [&](const uint8_t* data, size_t length) { cut.refused.push_back(Split(data, length)); }};
    cut.usable = reader.CutPackages(
        [&](const uint8_t* data, size_t length) { cut.packages.push_back(Split(data, length)); },
        [] { return false; }, answered ? &oversized : nullptr);
    return cut;
}

// A package of id with a body of bodyLength bytes (byte i is i % 251),
// framed by hand with the 5-byte prefix and, with crc, a CRC (not checked
// for an oversized package, so any will do).
std::vector<uint8_t> HandFramed(uint16_t id, size_t bodyLength, bool crc)
{
    const size_t length = (crc ? 2 : 0) + 2 + bodyLength;
    std::vector<uint8_t> frame = {0xFF};
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<uint8_t>(length >> (8 * i)));
    if (crc)
        frame.insert(frame.end(), {0x12, 0x34});
    frame.push_back(static_cast<uint8_t>(id));
    frame.push_back(static_cast<uint8_t>(id >> 8));
    for (size_t i = 0; i < bodyLength; ++i)
        frame.push_back(static_cast<uint8_t>(i % 251));
    return frame;
}

}  // namespace

TEST(PackageIo, RoundTripsWithAndWithoutCrcAndAcrossSplitReads)
{
    for (bool crc : {false, true}) {
        SCOPED_TRACE(crc ? "crc" : "no crc");
        FrameSettings settings;
        settings.crc = crc;
        qnp::CProtocolJSON small, large;
        small.text = "{\"proto\":\"req_quit\"}";
        large.text = std::string(300, 'x');  // above 254 bytes: the 5-byte prefix
        std::vector<uint8_t> bytes = Framed(small, settings);
        std::vector<uint8_t> second = Framed(large, settings);
        EXPECT_EQ(second[0], 0xFF);
        bytes.insert(bytes.end(), second.begin(), second.end());

        CPackageReader reader(settings);
        Cut cut;
        for (uint8_t byte : bytes) {  // one byte per read
            reader.Append(&byte, 1);
            Cut part = CutAll(reader);
            ASSERT_TRUE(part.usable);
            cut.packages.insert(cut.packages.end(), part.packages.begin(), part.packages.end());
        }
        ASSERT_EQ(cut.packages.size(), 2u);
        qnp::CProtocolJSON back;
        qnp::bistream in(cut.packages[1].second.data(), cut.packages[1].second.size());
        back.read(in);
        EXPECT_EQ(cut.packages[0].first, qnp::PID_PROTOCOL_JSON);
        EXPECT_EQ(back.text, large.text);
        EXPECT_EQ(reader.BufferedSize(), 0u);
    }
}

TEST(PackageIo, HostileStreamsAreRefused)
{
    FrameSettings crcOn;
    crcOn.crc = true;
    qnp::CCheckAct keepAlive;
    std::vector<uint8_t> corrupt = Framed(keepAlive, crcOn);
    corrupt.back() ^= 0x01;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool crc;
    };
    const Case cases[] = {
        {"declared length above the limit, refused at the prefix", {0xFF, 0x00, 0xF0, 0x00, 0x00}, false},
        {"largest u32 length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"CRC mismatch", corrupt, true},
        {"too short to hold a CRC", {0x01, 0x05}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FrameSettings settings;
        settings.crc = row.crc;
        CPackageReader reader(settings);
        reader.Append(row.bytes.data(), row.bytes.size());
        Cut cut = CutAll(reader);
        EXPECT_FALSE(cut.usable);
        EXPECT_TRUE(cut.packages.empty());
    }
}

TEST(PackageIo, PackageShorterThanItsIdIsDroppedAndTheNextStillArrives)
{
    FrameSettings settings;
    std::vector<uint8_t> bytes = {0x01, 0x07};  // one byte after the prefix: no whole id
    qnp::CCheckAct keepAlive;
    keepAlive.tick = 42;
    std::vector<uint8_t> next = Framed(keepAlive, settings);
    bytes.insert(bytes.end(), next.begin(), next.end());
    CPackageReader reader(settings);
    reader.Append(bytes.data(), bytes.size());
    Cut cut = CutAll(reader);
    EXPECT_TRUE(cut.usable);
    ASSERT_EQ(cut.packages.size(), 1u);
    EXPECT_EQ(cut.packages[0].first, qnp::PID_CHECKACT);
}

TEST(PackageIo, MessageThatBreaksItsLimitIsNotFramed)
{
    qnp::CProtocolJSON tooLong;
    tooLong.text = std::string(0x8000, 'x');
    CDataStream out(256);
    EXPECT_FALSE(AppendPackage(out, tooLong, FrameSettings{}));
    EXPECT_EQ(out.Size(), 0u);
}

TEST(PackageIo, OversizedPackageWithAnAnswerIsReadPastKeepingOnlyItsHead)
{
    constexpr size_t CHUNK = 16384;  // what a session reads at a time
    for (bool crc : {false, true}) {
        SCOPED_TRACE(crc ? "crc" : "no crc");
        FrameSettings settings;
        settings.crc = crc;
        std::vector<uint8_t> bytes = HandFramed(qnp::PID_REQLOBBYLOGIN, 70000, crc);
        qnp::CCheckAct keepAlive;
        std::vector<uint8_t> next = Framed(keepAlive, settings);
        bytes.insert(bytes.end(), next.begin(), next.end());

        CPackageReader reader(settings);
        Cut cut;
        for (size_t offset = 0; offset < bytes.size(); offset += CHUNK) {
            reader.Append(bytes.data() + offset, std::min(CHUNK, bytes.size() - offset));
            Cut part = CutAll(reader, qnp::PID_REQLOBBYLOGIN);
            ASSERT_TRUE(part.usable);
            EXPECT_LE(reader.BufferedSize(), 2 + OVERSIZED_HEAD_LEN);
            cut.packages.insert(cut.packages.end(), part.packages.begin(), part.packages.end());
            cut.refused.insert(cut.refused.end(), part.refused.begin(), part.refused.end());
        }
        ASSERT_EQ(cut.refused.size(), 1u);
        EXPECT_EQ(cut.refused[0].first, qnp::PID_REQLOBBYLOGIN);
        const size_t bodyStart = 5 + (crc ? 2 : 0) + 2;
        EXPECT_EQ(cut.refused[0].second, std::vector<uint8_t>(bytes.begin() + bodyStart,
                                                             bytes.begin() + bodyStart + OVERSIZED_HEAD_LEN));
        // The stream goes on in step behind it.
        ASSERT_EQ(cut.packages.size(), 1u);
        EXPECT_EQ(cut.packages[0].first, qnp::PID_CHECKACT);
        EXPECT_EQ(reader.BufferedSize(), 0u);
    }
}

TEST(PackageIo, OversizedPackageWithoutAnAnswerOrTooLongOrCompressedClosesAtItsId)
{
    struct Case {
        const char* name;
        uint16_t id;
        size_t bodyLength;
    };
    const Case cases[] = {
        {"a message without an answer", qnp::PID_CHECKACT, 70000},
        {"longer than the longest read past", qnp::PID_REQLOBBYLOGIN, MAX_REFUSED_PACKAGE_LEN},
        {"compressed", qnp::PID_REQLOBBYLOGIN | PID_COMPRESSED, 70000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FrameSettings settings;
        std::vector<uint8_t> bytes = HandFramed(row.id, row.bodyLength, false);
        bytes.resize(5 + 2);  // refused with no more than its prefix and id
        CPackageReader reader(settings);
        reader.Append(bytes.data(), bytes.size());
        Cut cut = CutAll(reader, qnp::PID_REQLOBBYLOGIN);
        EXPECT_FALSE(cut.usable);
        EXPECT_TRUE(cut.refused.empty());
    }
}

// A large package grows the buffer while it is read; once it has passed,
// the buffer is as small as when the reader began, however the package came.
TEST(PackageIo, BufferGoesBackToItsUsualSizeOnceALargePackageHasPassed)
{
    constexpr size_t CHUNK = 16384;  // what a session reads at a time
    constexpr size_t WHOLE = SIZE_MAX;
    FrameSettings settings;
    const std::vector<uint8_t> large = HandFramed(qnp::PID_CHECKACT, 61400 - 5 - 2, false);  // just under the limit
    const std::vector<uint8_t> readPast = HandFramed(qnp::PID_REQLOBBYLOGIN, 70000, false);
    qnp::CCheckAct keepAlive;
    const std::vector<uint8_t> small = Framed(keepAlive, settings);
    const std::vector<uint8_t> smallStart(small.begin(), small.begin() + 2);
    auto joined = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t chunk;
        size_t packages;
        size_t refused;
        size_t left;  // bytes of a package still to come
    };
    const Case cases[] = {
        {"a package just under the limit, in one read", large, WHOLE, 1, 0, 0},
        {"the same in reads of 16 KiB", large, CHUNK, 1, 0, 0},
        {"the same with a small package's first bytes behind it", joined({small, large, smallStart}), CHUNK, 2, 0, 2},
        {"two of them, in one read", joined({large, large}), WHOLE, 2, 0, 0},
        {"an oversized package read past, in one read", joined({readPast, small}), WHOLE, 1, 1, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CPackageReader reader(settings);
        const size_t usual = reader.BufferCapacity();
        Cut cut;
        for (size_t offset = 0; offset < row.bytes.size(); offset += std::min(row.chunk, row.bytes.size())) {
            reader.Append(row.bytes.data() + offset, std::min(row.chunk, row.bytes.size() - offset));
            Cut part = CutAll(reader, qnp::PID_REQLOBBYLOGIN);
            ASSERT_TRUE(part.usable);
            cut.packages.insert(cut.packages.end(), part.packages.begin(), part.packages.end());
            cut.refused.insert(cut.refused.end(), part.refused.begin(), part.refused.end());
        }
        EXPECT_EQ(cut.packages.size(), row.packages);
        EXPECT_EQ(cut.refused.size(), row.refused);
        EXPECT_EQ(reader.BufferedSize(), row.left);
        EXPECT_EQ(reader.BufferCapacity(), usual);
        // The stream goes on in step behind it.
        reader.Append(small.data() + row.left, small.size() - row.left);
        EXPECT_EQ(CutAll(reader).packages.size(), 1u);
    }
}

// Packages of a few KiB grow the buffer once and keep it (no new buffer
// for each), large ones in between give it back every time.
TEST(PackageIo, BufferKeepsWhatSmallerPackagesGrewItToAndGoesBackAfterEveryLargeOne)
{
    FrameSettings settings;
    const std::vector<uint8_t> large = HandFramed(qnp::PID_CHECKACT, 61400 - 5 - 2, false);
    const std::vector<uint8_t> medium = HandFramed(qnp::PID_CHECKACT, 4000, false);
    CPackageReader reader(settings);
    const size_t usual = reader.BufferCapacity();
    size_t afterMedium = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        reader.Append(large.data(), large.size());
        ASSERT_EQ(CutAll(reader).packages.size(), 1u);
        EXPECT_EQ(reader.BufferCapacity(), usual);
        for (int i = 0; i < 5; ++i) {
            reader.Append(medium.data(), medium.size());
            ASSERT_EQ(CutAll(reader).packages.size(), 1u);
            // Grown once for the first, and kept for the others.
            if (afterMedium == 0)
                afterMedium = reader.BufferCapacity();
            EXPECT_EQ(reader.BufferCapacity(), afterMedium);
        }
    }
    EXPECT_GT(afterMedium, usual);
}
