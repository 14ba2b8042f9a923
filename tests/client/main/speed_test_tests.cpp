/*
 * Checks how speed-test frames are handled. Frame fills a qnp::CTestSpeed with a fixed flag, stamp
 * and first payload byte and delivers it through LobbyLifeFixture. The tests then read back the
 * answer timers started, the frame kept in m_Data, the byte total and the main-window caption. A
 * burst is answered once, at the frame whose index is count - 1, and the caption is rewritten at
 * most once per 1000 ticks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnp/messages_login.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

using Lines = std::vector<std::string>;

class SpeedTest : public LobbyLifeFixture {
protected:
    void Frame(uint32_t index, uint32_t count, int64_t remaining, uint8_t kind = 0, uint16_t length = 4)
    {
        auto frame = std::make_unique<qnp::CTestSpeed>();
        frame->kind = kind;
        frame->flag = 9;
        frame->stamp = 1234;
        frame->remaining = remaining;
        frame->index = index;
        frame->count = count;
        frame->length = length;
        frame->payload[0] = 0xAB;
        Deliver(*frame);
    }
};

}  // namespace

TEST_F(SpeedTest, ABurstIsAnsweredOnceAfterItsLastFrame)
{
    m_Clock.SetTickCount(5000);
    Frame(0, 3, 4);
    Frame(1, 3, 4);
    EXPECT_TRUE(m_StartedTimers.empty());
    Frame(2, 3, 4);
    EXPECT_EQ(m_StartedTimers, (Lines{"17733/1"}));
    // The kept frame differs from the last one sent: kind, flag and index read 0, and remaining is
    // one less than the 4 sent.
    const qnp::CTestSpeed& kept = m_Data.m_TestSpeed;
    EXPECT_EQ(kept.kind, 0);
    EXPECT_EQ(kept.flag, 0);
    EXPECT_EQ(kept.remaining, 3);
    EXPECT_EQ(kept.index, 0u);
    EXPECT_EQ(kept.stamp, 1234u);
    EXPECT_EQ(kept.payload[0], 0xAB);
    // Three frames of 28 + 4 bytes, CRC on (2), a one-byte prefix.
    EXPECT_EQ(m_SpeedTest.GetByteTotal(), 3u * (28 + 4 + 2 + 1));
    // ts is the byte total, 3 × 35 = 105; tc is the tick count set at the start.
    EXPECT_EQ(m_Lobby.CallsOf("SetMainWindowCaption"), (Lines{"SetMainWindowCaption(st = 3,  ts = 105,  tc = 5000)"}));
}

TEST_F(SpeedTest, TheLastBurstIsCountedDownAndNotAnswered)
{
    Frame(0, 1, 1);
    EXPECT_TRUE(m_StartedTimers.empty());
    Frame(0, 1, 0);
    EXPECT_TRUE(m_StartedTimers.empty());
}

TEST_F(SpeedTest, TheCaptionChangesAtMostOnceASecond)
{
    m_Clock.SetTickCount(2000);
    Frame(0, 1, 5);
    // 2999 is only 999 ticks after 2000, too soon for a new caption, but each one-frame burst
    // still starts its timer.
    m_Clock.SetTickCount(2999);
    Frame(0, 1, 4);
    EXPECT_EQ(m_Lobby.CallsOf("SetMainWindowCaption").size(), 1u);
    m_Clock.SetTickCount(3000);
    Frame(0, 1, 3);
    EXPECT_EQ(m_Lobby.CallsOf("SetMainWindowCaption").size(), 2u);
    EXPECT_EQ(m_StartedTimers.size(), 3u);
}

TEST_F(SpeedTest, FrameSizesFollowTheConnectionsFraming)
{
    m_Game.m_CRC = false;
    m_Game.m_VarLength = false;
    Frame(0, 2, 1, 2, 500);  // kind 2 carries no payload: 28 bytes, fixed 2-byte prefix
    EXPECT_EQ(m_SpeedTest.GetByteTotal(), 30u);
}
