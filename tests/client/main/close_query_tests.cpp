// The close query: a quit request while connected, and the 10-second rule.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CloseQuery.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <gtest/gtest.h>

namespace {

// Wires CCloseQuery to the data, players and a manual clock at tick 5000, with the recording
// socket as the game socket. Members initialise in declaration order, so m_Data and m_Players
// exist before m_Query takes them.
class CloseQuery : public ::testing::Test {
protected:
    CloseQuery() : m_Data(m_Clock, L"/nonexistent/"), m_Query(m_Data, m_Players, m_Clock)
    {
        m_Data.m_GameSocket = &m_Socket;
    }

    CManualClock m_Clock{5000};
    CClientData m_Data;
    CPlayerList m_Players;
    CRecordingClientSocket m_Socket;
    CCloseQuery m_Query;
};

// With no game socket, or a disconnected one, closing is allowed and nothing is sent.
TEST_F(CloseQuery, ClosesAtOnceWithoutAConnectedGameConnection)
{
    m_Data.m_GameSocket = nullptr;
    EXPECT_TRUE(m_Query.CanClose());
    m_Data.m_GameSocket = &m_Socket;
    m_Socket.m_Connected = false;
    EXPECT_TRUE(m_Query.CanClose());
    EXPECT_TRUE(m_Socket.m_SentJson.empty());
}

// Each refused attempt sends req_quit with the current own uid, which is 0 until a self player is
// set.
TEST_F(CloseQuery, WhileConnectedEachAttemptAsksTheServerWithTheOwnUid)
{
    EXPECT_FALSE(m_Query.CanClose());  // uid 0 before a login
    CPlayer* self = m_Players.GetOrCreatePlayer(4711);
    m_Players.m_Self = self;
    m_Clock.Advance(3000);
    EXPECT_FALSE(m_Query.CanClose());
    EXPECT_EQ(m_Socket.m_SentJson, (std::vector<std::string>{"{\"proto\":\"req_quit\",\"uid\":0}\n",
                                                             "{\"proto\":\"req_quit\",\"uid\":4711}\n"}));
    EXPECT_TRUE(m_Query.IsQuitRequestPending());
}

// A confirmed quit lets the window close while connected, after only the first request.
TEST_F(CloseQuery, AConfirmedQuitGoesAheadWhileConnected)
{
    EXPECT_FALSE(m_Query.CanClose());
    m_Data.m_QuitConfirmed = true;
    EXPECT_TRUE(m_Query.CanClose());
    EXPECT_EQ(m_Socket.m_SentJson.size(), 1u);
}

// The ten seconds count from the first request: at 9999 ms the window is still held, and at 10000
// ms it closes.
TEST_F(CloseQuery, ARequestUnansweredForTenSecondsNoLongerHoldsTheWindow)
{
    EXPECT_FALSE(m_Query.CanClose());
    m_Clock.Advance(9999);
    EXPECT_FALSE(m_Query.CanClose());  // counted from the first request
    m_Clock.Advance(1);
    EXPECT_TRUE(m_Query.CanClose());
    EXPECT_EQ(m_Socket.m_SentJson.size(), 2u);
}

// QuitAnswered clears the pending request and restarts the wait. From tick 0xFFFFFFF0, advancing
// 10000 wraps past zero, but now minus start, taken as unsigned, is still 10000.
TEST_F(CloseQuery, AnAnswerStartsANewWait)
{
    EXPECT_FALSE(m_Query.CanClose());
    m_Clock.Advance(20000);
    m_Query.QuitAnswered();  // the user chose to stay
    EXPECT_FALSE(m_Query.IsQuitRequestPending());
    EXPECT_FALSE(m_Query.CanClose());
    m_Clock.Advance(9999);
    EXPECT_FALSE(m_Query.CanClose());
    // The tick count wraps in between: the wait is an unsigned difference.
    m_Clock.SetTickCount(0xFFFFFFF0u);
    // A new query makes its wait start at the near-wrap tick.
    CCloseQuery query(m_Data, m_Players, m_Clock);
    EXPECT_FALSE(query.CanClose());
    m_Clock.Advance(10000);
    EXPECT_TRUE(query.CanClose());
}

}  // namespace
