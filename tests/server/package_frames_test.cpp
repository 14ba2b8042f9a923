// Kept frames: one framing per frame-settings variant, bytes that open back
// into the message, and nothing kept when framing fails.
#include <gtest/gtest.h>

#include "qnp/messages_lobby.h"
#include "server/package_frames.h"
#include "server/package_io.h"

namespace {

FrameSettings WithCrc(bool crc)
{
    FrameSettings settings;
    settings.crc = crc;
    return settings;
}

// The ids of the packages in bytes, cut as a client would.
std::vector<uint16_t> Ids(std::span<const uint8_t> bytes, const FrameSettings& settings)
{
    CPackageReader reader(settings);
    reader.Append(bytes.data(), bytes.size());
    std::vector<uint16_t> ids;
    // Each package's id is its first two bytes, low byte first; bytes 0x2A 0x01 give id 0x012A.
    reader.CutPackages([&](const uint8_t* data, size_t) { ids.push_back(static_cast<uint16_t>(data[0] | data[1] << 8)); },
                       [] { return false; });
    return ids;
}

}  // namespace

TEST(PackageFrames, EachSettingsVariantIsFramedOnceAndOpensBack)
{
    qnp::CGameUserEnter enter;
    enter.uid = 42;
    qnp::CGameUserLeave leave;
    leave.uid = 42;
    int framings = 0;
    // Counts each framing, and fails unless both packages were appended, so the counter shows when
    // For reuses a kept frame.
    auto frame = [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
        ++framings;
        return AppendPackage(out, enter, settings) && AppendPackage(out, leave, settings);
    };

    CPackageFrames frames;
    std::span<const uint8_t> plain = frames.For(WithCrc(false), frame);
    // The same settings give back the same kept bytes, pointer for pointer, without calling frame
    // again.
    EXPECT_EQ(frames.For(WithCrc(false), frame).data(), plain.data());
    std::span<const uint8_t> checked = frames.For(WithCrc(true), frame);
    EXPECT_EQ(framings, 2);
    EXPECT_EQ(frames.VariantCount(), 2u);
    // The CRC adds two bytes to each of the two packages: 2 × 2 = 4 more than the plain framing.
    EXPECT_EQ(checked.size(), plain.size() + 2 * 2);  // a CRC in each of the two packages
    const std::vector<uint16_t> expected{qnp::PID_GAME_USERENTER, qnp::PID_GAME_USERLEAVE};
    EXPECT_EQ(Ids(plain, WithCrc(false)), expected);
    EXPECT_EQ(Ids(checked, WithCrc(true)), expected);

    // Clear drops every kept variant, so the next For frames afresh and the count reaches 3.
    frames.Clear();
    frames.For(WithCrc(true), frame);
    EXPECT_EQ(framings, 3);
}

TEST(PackageFrames, FailedFramingKeepsNothingAndIsTriedAgain)
{
    int framings = 0;
    CPackageFrames frames;
    // Writes a byte before failing, so the test shows that a partial output is not kept.
    auto failing = [&](const FrameSettings&, std::vector<uint8_t>& out) {
        ++framings;
        out.push_back(1);
        return false;
    };
    EXPECT_TRUE(frames.For(WithCrc(true), failing).empty());
    EXPECT_TRUE(frames.For(WithCrc(true), failing).empty());
    EXPECT_EQ(framings, 2);
    EXPECT_EQ(frames.VariantCount(), 0u);
}
