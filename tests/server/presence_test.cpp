// Lobby presence between two CClientSocket clients over loopback TLS: the
// second sees the first in its online list, the first sees the second
// arrive (record, game data, status, rank, then the arrival) and leave.
#include <gtest/gtest.h>

#include "lobby_test_client.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server_fixture.h"

namespace {

uint32_t LoggedInUid(CLobbyTestClient& client)
{
    qnp::CRespLobbyLogin reply;
    EXPECT_TRUE(client.WaitForPackage(qnp::PID_GAME_USERONLINE));
    EXPECT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    return reply.uid;
}

}  // namespace

TEST(ServerPresence, SecondPlayerSeesTheFirstAndTheFirstSeesTheSecondArriveAndLeave)
{
    uint32_t firstUid = AddTestAccount("first-player", "one");
    CRunningServer server;
    CLobbyTestClient first;
    first.m_Login.account = "first-player";
    first.m_Login.password = "one";
    first.Connect(server.LobbyPort());
    ASSERT_EQ(LoggedInUid(first), firstUid);
    const size_t seenBefore = first.PackageIds().size();

    uint32_t secondUid;
    {
        CLobbyTestClient second;
        second.m_Login.guest = true;
        second.Connect(server.LobbyPort());
        secondUid = LoggedInUid(second);
        auto online = std::make_unique<qnp::CGameUserOnline>();
        ASSERT_TRUE(second.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
        ASSERT_EQ(online->count, 2);
        EXPECT_EQ(online->uids[0], firstUid);
        EXPECT_EQ(online->uids[1], secondUid);
        EXPECT_EQ(second.CountPackages(qnp::PID_GAME_GLOBALDATA), 2);

        ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_USERENTER));
        std::vector<uint16_t> ids = first.PackageIds();
        std::vector<uint16_t> arrival(ids.begin() + static_cast<long>(seenBefore), ids.end());
        EXPECT_EQ(arrival, (std::vector<uint16_t>{qnp::PID_GAME_GLOBALDATA, qnp::PID_GAME_USERDATA_V2,
                                                  qnp::PID_GAME_SINGLE_USERSTATUS, qnp::PID_GAME_SINGLE_RANKING,
                                                  qnp::PID_GAME_USERENTER}));
        qnp::CGameUserEnter enter;
        ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_USERENTER, enter));
        EXPECT_EQ(enter.option, 0);
        EXPECT_EQ(enter.uid, secondUid);
        qnp::CGameGlobalData global;
        ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_GLOBALDATA, global, 1));
        EXPECT_EQ(global.uid, secondUid);
        second.m_Socket.Close(false);
    }

    ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_USERLEAVE));
    qnp::CGameUserLeave leave;
    ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_USERLEAVE, leave));
    EXPECT_EQ(leave.option, 0);
    EXPECT_EQ(leave.uid, secondUid);
}

TEST(ServerPresence, SecondLoginOfOneAccountReplacesTheFirstSession)
{
    AddTestAccount("twice-player", "pw");
    CRunningServer server;
    CLobbyTestClient first;
    first.m_Login.account = "twice-player";
    first.m_Login.password = "pw";
    first.Connect(server.LobbyPort());
    uint32_t uid = LoggedInUid(first);

    CLobbyTestClient second;
    second.m_Login.account = "twice-player";
    second.m_Login.password = "pw";
    second.Connect(server.LobbyPort());
    EXPECT_EQ(LoggedInUid(second), uid);
    std::string kick;
    ASSERT_TRUE(PumpUntil([&] { return first.ReadJson("kick_socket", kick); }));
    EXPECT_TRUE(first.WaitForClose());
    auto online = std::make_unique<qnp::CGameUserOnline>();
    ASSERT_TRUE(second.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
    EXPECT_EQ(online->count, 1);
}
