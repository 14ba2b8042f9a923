// The connection-event family: ready and closed connections, the
// reconnection, the send path of game messages and the file requests.

#include "client/main/CConnectionEvents.h"
#include "platform/net/socket_notify.h"
#include "client/main/CloseQuery.h"
#include "client/main/FileRequests.h"
#include "qnp/messages_game.h"
#include "qnp/messages_login.h"
#include "tests/client/main/LoginFixture.h"

namespace {

// Fixture that connects the real CCloseQuery and CConnectionEvents to the recording fakes from
// LoginFixture, so each test drives one event and reads back the calls recorded on the lobby,
// table, host and sockets.
class ConnectionEvents : public LoginFixture {
protected:
    ConnectionEvents()
        : m_CloseQuery(m_Data, m_Players, m_Clock),
          m_Events(m_Data, m_Table, m_Lobby, m_Clock, m_Host, m_System, m_CloseQuery)
    {
    }
    // Declared before m_Events on purpose: members are built in declaration order, and m_Events is
    // handed this object in its constructor.
    CCloseQuery m_CloseQuery;
    CConnectionEvents m_Events;
};

// A ready game connection sends exactly one package, compared byte for byte with a fixed sequence,
// so any change in how that request is built or encoded fails here.
TEST_F(ConnectionEvents, ReadyGameConnectionSendsTheVersionRequest)
{
    m_Events.OnSocketReady(&m_Game);
    ASSERT_EQ(m_Game.m_SentPackages.size(), 1u);
    EXPECT_EQ(m_Game.m_SentPackages[0], (std::vector<uint8_t>{0xF9, 0x2A, 0x04, 0x03, 0x02, 0x01, 0x00}));
}

TEST_F(ConnectionEvents, ReadyUpdateConnectionAsksForTheThreeFiles)
{
    m_Events.OnSocketReady(&m_Update);
    EXPECT_EQ(m_Update.SentIds(),
              (std::vector<uint16_t>{qnp::PID_REQFILEDATA, qnp::PID_REQFILEDATA, qnp::PID_REQFILEINFO}));
    // Reads each request's path by skipping a fixed 7-byte prefix; the test relies on both request
    // kinds having that same prefix length.
    const auto path = [this](size_t index) {
        const std::vector<uint8_t>& bytes = m_Update.m_SentPackages[index];
        return std::string(bytes.begin() + 7, bytes.end());  // id, serial, length byte
    };
    EXPECT_EQ(path(0), "_HTML_LOGIN");
    EXPECT_EQ(path(1), "_JSON_GAME_AREA");
    EXPECT_EQ(path(2), "_SETUP_SINGLE_KAVREL");
    // The startup requests leave nothing in m_FileRequests, so no kind is remembered for them.
    EXPECT_TRUE(m_Data.m_FileRequests.empty());
}

// With m_Game as the login connection, its loss posts one reconnection for that same connection,
// puts the root picture back to bg.png and makes no lobby call.
TEST_F(ConnectionEvents, LossOfTheLoginPostsAReconnectWithTheFeltBack)
{
    m_Data.m_LoginSocket = &m_Game;
    // Seeding a different path lets the test see that the root picture is really reloaded rather
    // than left alone.
    m_Table.m_PicturePaths[L"root"] = L"images\\backgrounds\\page.jpg";
    m_Events.OnSocketClosed(&m_Game);
    EXPECT_EQ(m_Host.m_Calls, (std::vector<std::string>{"PostReconnect()"}));
    EXPECT_EQ(m_Host.m_LastReconnect, &m_Game);
    EXPECT_EQ(m_Table.CallsOf("LoadPicture"),
              (std::vector<std::string>{"LoadPicture(root,images\\backgrounds\\bg.png)"}));
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

// A close asked the server and waits for its answer when the connection
// ends: that end is the answer, the close goes ahead instead of a reconnection.
TEST_F(ConnectionEvents, LossOfTheLoginWhileTheCloseWaitsForTheServerClosesTheWindow)
{
    m_Data.m_LoginSocket = &m_Game;
    // Connected, so that CanClose sends the quit request and answers false; the connection is then
    // marked lost before the close event arrives.
    m_Game.m_Connected = true;
    ASSERT_FALSE(m_CloseQuery.CanClose());  // the quit request went out
    m_Game.m_Connected = false;
    // Because the close is waiting, the loss is taken as the answer: the window closes, nothing is
    // posted to the host, and CanClose is true again afterwards.
    m_Events.OnSocketClosed(&m_Game);
    EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{"CloseMainWindow()"});
    EXPECT_TRUE(m_Host.m_Calls.empty());
    EXPECT_TRUE(m_CloseQuery.CanClose());

    // Answered (the user kept the window): a later loss reconnects.
    m_Lobby.m_Calls.clear();
    // QuitAnswered ends the wait, so the next loss of the same connection takes the reconnection
    // path instead.
    m_CloseQuery.QuitAnswered();
    m_Events.OnSocketClosed(&m_Game);
    EXPECT_EQ(m_Host.m_Calls, std::vector<std::string>{"PostReconnect()"});
    EXPECT_TRUE(m_Lobby.CallsOf("CloseMainWindow").empty());
}

// Only a start value of 1 is covered: the close moves m_UpdateState to 2 and touches neither the
// lobby nor the host.
TEST_F(ConnectionEvents, EndOfTheUpdateConnectionEndsTheCheckSilently)
{
    m_Data.m_UpdateState = 1;
    m_Events.OnSocketClosed(&m_Update);
    EXPECT_EQ(m_Data.m_UpdateState, 2);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_TRUE(m_Host.m_Calls.empty());
}

// Unlike the reconnection tests, m_LoginSocket is not pointed at m_Game here, so the loss is
// handled as a failed first connection.
TEST_F(ConnectionEvents, GameConnectionLostBeforeALoginShowsTheFailureAndCloses)
{
    // The box says whether the server's certificate failed its check.
    struct Case {
        intptr_t reason;  // 0: none given
        const char* text;
    };
    // Only CLOSE_CERTIFICATE changes the text; a missing reason, CLOSE_ERROR and CLOSE_NORMAL all
    // give the same network message.
    const Case cases[] = {
        {0, "服务器连接失败，请检查网络连接。"},
        {CLOSE_ERROR, "服务器连接失败，请检查网络连接。"},
        {CLOSE_NORMAL, "服务器连接失败，请检查网络连接。"},
        {CLOSE_CERTIFICATE, "服务器证书校验失败，无法建立安全连接。请检查证书设置（TlsCaFile）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        m_Lobby.m_Calls.clear();
        // Seeded non-zero so the check below proves that the handler resets the connect tick to 0.
        m_Data.m_ConnectTick = 77;
        // The close reason is given as the second value of the single entry in m_Params.
        m_Game.m_Params = {{0, c.reason}};
        m_Events.OnSocketClosed(&m_Game);
        // The order matters: the wait tag is cleared and the wait dialog hidden before the box,
        // and the window is closed only after the box returns.
        EXPECT_EQ(m_Lobby.m_Calls,
                  (std::vector<std::string>{"SetWaitConnectTag(0)", "HideWaitConnectDlg()",
                                            std::string("ShowMessageBox(48,0,za,") + c.text + ")",
                                            "CloseMainWindow()"}));
        EXPECT_EQ(m_Data.m_ConnectTick, 0u);
        EXPECT_TRUE(m_Host.m_Calls.empty());
        // No handler frees or closes the connection itself.
        EXPECT_TRUE(m_Game.m_Calls.empty());
    }
}

// The reconnection waits 20 steps of 50 ms, 1000 ms in all, before it calls Connect with the
// socket's own host and port.
TEST_F(ConnectionEvents, ReconnectionAddsOneLineWaitsAndConnectsAgain)
{
    m_Data.m_LoginSocket = &m_Game;
    m_Game.m_Host = "127.0.0.1";
    m_Game.m_Port = 6310;
    m_Events.OnReconnect(&m_Game);
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText"),
              (std::vector<std::string>{"AppendRichText(reChatLobby,12566463,重新连接服务器...\n,0,0,0,0)"}));
    // The first attempt stores 5000 in m_ConnectTick; after the clock moves on by 1500, the second
    // attempt leaves it at 5000 instead of taking a later tick.
    EXPECT_EQ(m_Data.m_ConnectTick, 5000u);
    EXPECT_EQ(m_Host.m_WaitSteps, 20);
    EXPECT_EQ(m_Host.m_Calls.front(), "WaitStep(50)");
    EXPECT_EQ(m_Game.CallsOf("Connect"), (std::vector<std::string>{"Connect(127.0.0.1,6310)"}));

    // The next attempt after a failed one: no second line, the first tick kept.
    m_Clock.Advance(1500);
    m_Events.OnReconnect(&m_Game);
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText").size(), 1u);
    EXPECT_EQ(m_Data.m_ConnectTick, 5000u);
    EXPECT_EQ(m_Game.CallsOf("Connect").size(), 2u);
}

// The host reports a close at step 7, so the wait loop stops after 7 of its 20 steps and Connect
// is never reached.
TEST_F(ConnectionEvents, ClosingDuringTheReconnectionWaitStopsWithoutConnecting)
{
    m_Data.m_LoginSocket = &m_Game;
    m_Host.m_CloseAtStep = 7;
    m_Events.OnReconnect(&m_Game);
    EXPECT_EQ(m_Host.m_WaitSteps, 7);
    EXPECT_TRUE(m_Game.CallsOf("Connect").empty());
}

TEST_F(ConnectionEvents, AReconnectForAConnectionNoLongerLoggedInDoesNothing)
{
    m_Data.m_LoginSocket = &m_Game;
    // The wait-step hook clears m_LoginSocket during the wait, so after waiting OnReconnect finds
    // its connection is no longer the login one and skips Connect.
    m_Host.m_OnWaitStep = [this](int) { m_Data.m_LoginSocket = nullptr; };
    m_Events.OnReconnect(&m_Game);
    EXPECT_TRUE(m_Game.CallsOf("Connect").empty());
    // m_Update was never the login connection: this call adds no wait steps, and the count stays
    // at the 20 from the first call.
    m_Events.OnReconnect(&m_Update);
    EXPECT_EQ(m_Host.m_WaitSteps, 20);
}

// Offline, the message goes to the table's SendToLocalGame and nothing is sent on the socket;
// online, it goes out on m_Game; with no game socket the call returns false.
TEST_F(ConnectionEvents, GameMessagesGoOfflineToTheRulesEngineOnlineToTheServer)
{
    qnp::CPaiOutPai play;
    m_Data.m_Online = false;
    m_Events.SendGameMsg(&play);
    EXPECT_EQ(m_Table.CallsOf("SendToLocalGame").size(), 1u);
    EXPECT_TRUE(m_Game.m_SentPackages.empty());

    m_Data.m_Online = true;
    EXPECT_TRUE(m_Events.SendGameMsg(&play));
    EXPECT_EQ(m_Game.SentIds(), (std::vector<uint16_t>{qnp::PID_PAI_OUTPAI}));
    m_Data.m_GameSocket = nullptr;
    EXPECT_FALSE(m_Events.SendGameMsg(&play));
}

struct RequestCase {
    const char* name;
    uint32_t serial;
    // Length of the path to build: that many 'p' bytes.
    size_t pathLength;
    bool connected;
    bool sent;
    uint32_t remembered;  // 0: nothing remembered
};

TEST_F(ConnectionEvents, FileRequestRules)
{
    const std::vector<RequestCase> cases = {
        {"serial above 10^9 is reduced", 1000000001u, 10, true, true, 1},
        {"10^9 stays", 1000000000u, 10, true, true, 1000000000u},
        {"path of 255 bytes is sent", 5, 255, true, true, 5},
        {"path of 256 bytes is refused", 6, 256, true, false, 0},
        {"not connected", 7, 10, false, false, 0},
    };
    for (const RequestCase& row : cases) {
        // A fresh socket for each row, so the sent-package count belongs to that row alone.
        CRecordingClientSocket socket;
        socket.m_Connected = row.connected;
        m_Data.m_FileRequests.clear();
        EXPECT_EQ(RequestFileData(m_Data, &socket, row.serial, std::string(row.pathLength, 'p'), "kind"), row.sent)
            << row.name;
        EXPECT_EQ(socket.m_SentPackages.size(), row.sent ? 1u : 0u) << row.name;
        if (row.remembered != 0) {
            ASSERT_EQ(m_Data.m_FileRequests.count(row.remembered), 1u) << row.name;
            EXPECT_EQ(m_Data.m_FileRequests[row.remembered], "kind") << row.name;
        } else {
            EXPECT_TRUE(m_Data.m_FileRequests.empty()) << row.name;
        }
    }
    // A null socket makes RequestFileInfo return false.
    EXPECT_FALSE(RequestFileInfo(m_Data, nullptr, 1, "x", "kind"));
    // With an empty kind the request still succeeds, but nothing is remembered under serial 3.
    EXPECT_TRUE(RequestFileInfo(m_Data, &m_Game, 3, "x", ""));
    EXPECT_EQ(m_Data.m_FileRequests.count(3), 0u);
}

}  // namespace
