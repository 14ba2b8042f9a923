// The server side of the frame: packages cut from received bytes however they
// arrive, the CRC switch, and hostile lengths refused at the prefix.
#include <gtest/gtest.h>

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

struct Cut {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> packages;
    bool usable = true;
};

Cut CutAll(CPackageReader& reader)
{
    Cut cut;
    cut.usable = reader.CutPackages(
        [&](const uint8_t* data, size_t length) {
            cut.packages.emplace_back(static_cast<uint16_t>(data[0] | data[1] << 8),
                                      std::vector<uint8_t>(data + 2, data + length));
        },
        [] { return false; });
    return cut;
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
