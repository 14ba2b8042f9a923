// "resp_quit" and "kick_socket": who may end the program, and how.

#include "client/main/CJsonDispatcher.h"
#include "client/main/CQuitCommands.h"
#include "client/main/CloseQuery.h"
#include "platform/core/messagebox_style.h"
#include "qnp/json_helpers.h"
#include "tests/client/main/LoginFixture.h"

namespace {

class QuitCommands : public LoginFixture {
protected:
    // m_CloseQuery is declared before m_Commands, so it exists when the commands take it.
    // m_Dispatcher comes after both, but registration happens in the body, once all members are
    // built.
    QuitCommands()
        : m_CloseQuery(m_Data, m_Players, m_Clock), m_Commands(m_Data, m_Players, m_Table, m_Lobby, m_CloseQuery, m_Host)
    {
        m_Commands.RegisterWith(m_Dispatcher);
        // The own player's uid 4711 is the one the quit command carries.
        m_Players.m_Self = m_Players.GetOrCreatePlayer(4711);
    }

    // Lets each test choose the connection a command arrives on; a parse failure stops the test
    // before dispatch.
    void Send(const std::string& text, IClientSocket* connection)
    {
        Json::Value document;
        ASSERT_TRUE(qnp::ParseJson(text, document));
        m_Dispatcher.DispatchJson(text, document, connection);
    }

    CCloseQuery m_CloseQuery;
    CQuitCommands m_Commands;
    CJsonDispatcher m_Dispatcher;
};

TEST_F(QuitCommands, ConfirmedQuitEndsTheProgramWithoutABox)
{
    // CanClose puts the close query into its pending state, which a confirmed quit must clear.
    m_CloseQuery.CanClose();  // the close sent "req_quit"
    ASSERT_TRUE(m_CloseQuery.IsQuitRequestPending());
    // flag 1 with an empty msg and caption shows no box and confirms the quit; the quit timer is
    // the only lobby call.
    Send(R"({"proto":"resp_quit","flag":1,"msg":"","caption":""})", &m_Game);
    EXPECT_TRUE(m_Data.m_QuitConfirmed);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"SetQuitTimerEnabled(1)"}));
    EXPECT_FALSE(m_CloseQuery.IsQuitRequestPending());
}

TEST_F(QuitCommands, AQuestionSendsQuitOnlyOnYes)
{
    // Only IDYES sends quit, a line of JSON holding the own uid and ended by a newline. IDNO and
    // IDTIMEOUT send nothing, and no answer sets m_QuitConfirmed.
    const std::vector<std::pair<int, bool>> answers = {{IDYES, true}, {IDNO, false}, {IDTIMEOUT, false}};
    for (const auto& [answer, quitSent] : answers) {
        m_Lobby.ClearCalls();
        m_Game.m_SentJson.clear();
        m_Lobby.m_MessageBoxAnswers = {answer};
        // flag 0 turns msg and caption into a question box with a timeout of 10000; its answer
        // comes from the fake's queue.
        Send(R"({"proto":"resp_quit","flag":0,"msg":"真的要走吗?","caption":"退出"})", &m_Game);
        EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"ShowMessageBox(36,10000,退出,真的要走吗?)"})) << answer;
        EXPECT_FALSE(m_Data.m_QuitConfirmed) << answer;
        EXPECT_EQ(m_Game.m_SentJson, quitSent ? std::vector<std::string>{"{\"proto\":\"quit\",\"uid\":4711}\n"}
                                               : std::vector<std::string>{})
            << answer;
    }
}

// The lobby whose box lets the game connection go while it is open.
class CBoxDropsConnection : public CRecordingLobbyServices {
public:
    explicit CBoxDropsConnection(CClientData& data) : m_Data(data) {}
    // Drops the game connection before answering, so the handler only finds it gone once the box
    // returns.
    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption, const std::wstring& text) override
    {
        m_Data.m_GameSocket = nullptr;
        return CRecordingLobbyServices::ShowMessageBox(type, timeout, caption, text);
    }
    CClientData& m_Data;
};

TEST_F(QuitCommands, YesAfterTheGameConnectionWentSendsNothing)
{
    CBoxDropsConnection lobby(m_Data);
    lobby.m_DefaultMessageBoxAnswer = IDYES;
    // A second command set is wired to this lobby and called directly, not through the dispatcher;
    // it reuses the fixture's close query and table.
    CQuitCommands commands(m_Data, m_Players, m_Table, lobby, m_CloseQuery, m_Host);
    Json::Value command;
    ASSERT_TRUE(qnp::ParseJson(R"({"proto":"resp_quit","flag":0,"msg":"m","caption":"c"})", command));
    commands.OnRespQuit(command, &m_Game);
    EXPECT_EQ(lobby.CallsOf("ShowMessageBox").size(), 1u);
    // The yes answer sends nothing because m_GameSocket was null after the box.
    EXPECT_TRUE(m_Game.m_SentJson.empty());
}

TEST_F(QuitCommands, QuitAnswersFromAnotherConnectionAreIgnored)
{
    // Quit answers on the update connection, or with no connection, change nothing and make no
    // lobby call.
    Send(R"({"proto":"resp_quit","flag":1})", &m_Update);
    Send(R"({"proto":"resp_quit","flag":1})", nullptr);
    EXPECT_FALSE(m_Data.m_QuitConfirmed);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

TEST_F(QuitCommands, KickOfTheLoggedInConnectionWithATextAsksForALoginAgain)
{
    m_Data.m_LoginSocket = &m_Game;
    // A kick with a text on the logged-in connection closes that connection and forgets it as the
    // login. It then shows the text in a box and asks for a relogin.
    Send(R"({"proto":"kick_socket","msg":"您的账号已在其他地方登录。"})", &m_Game);
    EXPECT_EQ(m_Data.m_LoginSocket, nullptr);
    EXPECT_EQ(m_Game.m_Calls, (std::vector<std::string>{"Close(0)"}));
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
              (std::vector<std::string>{"ShowMessageBox(48,0,网络连接中断,您的账号已在其他地方登录。)"}));
    // Relogin answers "cancelled" (the fake's default): the program ends.
    EXPECT_EQ(m_Table.CallsOf("Relogin"), (std::vector<std::string>{"Relogin(0)"}));
    EXPECT_TRUE(m_Data.m_QuitConfirmed);
    EXPECT_EQ(m_Lobby.m_Calls.back(), "SetQuitTimerEnabled(1)");
}

TEST_F(QuitCommands, KickWithoutATextEndsTheProgramAtOnce)
{
    m_Data.m_LoginSocket = &m_Game;
    // An empty text skips both the box and the relogin; the quit timer is the only lobby call.
    Send(R"({"proto":"kick_socket","msg":""})", &m_Game);
    EXPECT_TRUE(m_Data.m_QuitConfirmed);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"SetQuitTimerEnabled(1)"}));
}

TEST_F(QuitCommands, KickOfAConnectionNotLoggedInKeepsTheLoginRecorded)
{
    // Another socket holds the login. The kicked connection is still closed, but the recorded
    // login stays.
    CRecordingClientSocket other;
    m_Data.m_LoginSocket = &other;
    Send(R"({"proto":"kick_socket","msg":""})", &m_Game);
    EXPECT_EQ(m_Data.m_LoginSocket, &other);
    EXPECT_EQ(m_Game.m_Calls, (std::vector<std::string>{"Close(0)"}));
}

TEST_F(QuitCommands, TheUpdateServerCanOnlyCloseItsOwnConnection)
{
    // Both a kick and a quit arrive on the update connection. Only that connection closes, and the
    // update state moves from 1 to 2. The login, the quit flag, the lobby and the game connection
    // stay untouched.
    m_Data.m_LoginSocket = &m_Game;
    m_Data.m_UpdateState = 1;
    Send(R"({"proto":"kick_socket","msg":""})", &m_Update);
    Send(R"({"proto":"resp_quit","flag":1})", &m_Update);
    EXPECT_EQ(m_Update.m_Calls, (std::vector<std::string>{"Close(0)"}));
    EXPECT_EQ(m_Data.m_UpdateState, 2);
    EXPECT_EQ(m_Data.m_LoginSocket, &m_Game);
    EXPECT_FALSE(m_Data.m_QuitConfirmed);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_TRUE(m_Game.m_Calls.empty());
}

}  // namespace
