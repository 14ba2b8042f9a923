// The invitation commands over fake dialogs that answer as scripted: the
// answer dialog's text and countdown, the reply for each answer, the waiting
// dialog given up or closed by the result, and commands that arrive while a
// dialog's loop runs.

#include "client/main/CInvitationCommands.h"
#include "tests/client/main/GameFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Registers the invitation commands with the fixture's dispatcher, so commands sent through it
// reach the fake lobby.
class InvitationCommands : public GameFixture {
protected:
    InvitationCommands() : m_Commands(m_Data, m_Lobby) { m_Commands.RegisterWith(m_Dispatcher); }

    CInvitationCommands m_Commands;
};

TEST_F(InvitationCommands, AnInvitationIsAnsweredAsTheDialogSays)
{
    struct Case {
        const char* name;
        std::string command;
        InviteDialogResult answer;
        std::string dialog;
        std::string reply;
    };
    // The three flags read as agree, refuse this player and refuse all players. The cases show
    // refusetype 1 for the second alone and 2 once the third is set, while an agreement sends no
    // refusetype at all.
    const InviteDialogResult agree{true, false, false};
    const InviteDialogResult refuse{false, false, false};
    const std::vector<Case> cases = {
        {"accepted: no refusal type", R"({"time":15,"fromusername":"小明","type":"together","fromuid":5001})", agree,
         "RunInviteDialog(小明 邀请您一起 合作, 是否同意?,15)",
         R"({"agree":true,"fromuid":5001,"proto":"resp_ask_invite","type":"together"})"},
        {"a negative time counts from 20", R"({"time":-5,"fromusername":"A","type":"fight","fromuid":5001})", refuse,
         "RunInviteDialog(A 邀请您一起 对战, 是否同意?,20)",
         R"({"agree":false,"fromuid":5001,"proto":"resp_ask_invite","refusetype":0,"type":"fight"})"},
        {"time 0 stays 0", R"({"time":0,"fromusername":"A","type":"huashanlunjian","fromuid":7})", refuse,
         "RunInviteDialog(A 邀请您一起 华山论剑, 是否同意?,0)",
         R"({"agree":false,"fromuid":7,"proto":"resp_ask_invite","refusetype":0,"type":"huashanlunjian"})"},
        {"refuse this player", R"({"time":20,"fromusername":"A","type":"chess","fromuid":7})",
         InviteDialogResult{false, true, false}, "RunInviteDialog(A 邀请您一起 合作, 是否同意?,20)",
         R"({"agree":false,"fromuid":7,"proto":"resp_ask_invite","refusetype":1,"type":"chess"})"},
        {"refuse all players wins", R"({"time":20,"fromusername":"A","type":"fight","fromuid":7})",
         InviteDialogResult{false, true, true}, "RunInviteDialog(A 邀请您一起 对战, 是否同意?,20)",
         R"({"agree":false,"fromuid":7,"proto":"resp_ask_invite","refusetype":2,"type":"fight"})"},
        {"keys of the wrong kind read as missing", R"({"time":"9","fromusername":3,"type":1,"fromuid":"7"})", refuse,
         "RunInviteDialog( 邀请您一起 合作, 是否同意?,0)",
         R"({"agree":false,"fromuid":0,"proto":"resp_ask_invite","refusetype":0,"type":""})"},
        {"a uid beyond 32 bits reads as missing", R"({"time":1,"fromusername":"A","type":"fight","fromuid":4294967296})",
         agree, "RunInviteDialog(A 邀请您一起 对战, 是否同意?,1)",
         R"({"agree":true,"fromuid":0,"proto":"resp_ask_invite","type":"fight"})"},
    };
    // Clears what the previous case recorded, then adds the proto key and dispatches. Each case
    // must show exactly one dialog and send one reply ending in a newline.
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        m_Game.m_SentJson.clear();
        m_Lobby.m_InviteAnswer = c.answer;
        Json::Value command;
        ASSERT_TRUE(qnp::ParseJson(c.command, command)) << c.name;
        command["proto"] = "ask_invite";
        m_Dispatcher.DispatchJson("", command, &m_Game);
        EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{c.dialog})) << c.name;
        EXPECT_EQ(m_Game.m_SentJson, (std::vector<std::string>{c.reply + "\n"})) << c.name;
    }
}

TEST_F(InvitationCommands, ASecondInvitationWhileOneIsOpenIsIgnored)
{
    m_Lobby.m_InviteDialogOpen = true;
    Send(R"({"proto":"ask_invite","time":20,"fromusername":"A","type":"fight","fromuid":7})");
    // While a dialog is marked open, an invitation shows nothing and sends nothing.
    EXPECT_TRUE(m_Lobby.CallsOf("RunInviteDialog").empty());
    EXPECT_TRUE(m_Game.m_SentJson.empty());
}

// A lobby whose dialogs run a scripted action inside their loop, as further
// commands arrive while a modal dialog is open.
class CLoopingLobby : public CRecordingLobbyServices {
public:
    // Marks the dialog open while the scripted action runs, so commands sent from inside see it
    // open. The base class records the call only after the loop.
    InviteDialogResult RunInviteDialog(const std::wstring& caption, int seconds) override
    {
        m_InviteDialogOpen = true;
        if (m_InsideLoop)
            m_InsideLoop();
        m_InviteDialogOpen = false;
        return CRecordingLobbyServices::RunInviteDialog(caption, seconds);
    }
    WaitInviteResult RunWaitInviteDialog(int hasTarget) override
    {
        m_WaitInviteDialogOpen = true;
        // m_Closed is reset on entry, so the result is Close only if CloseWaitInviteDialog ran
        // during this dialog's loop; otherwise it is Cancel.
        m_Closed = false;
        if (m_InsideLoop)
            m_InsideLoop();
        m_WaitInviteDialogOpen = false;
        CRecordingLobbyServices::RunWaitInviteDialog(hasTarget);
        return m_Closed ? WaitInviteResult::Close : WaitInviteResult::Cancel;
    }
    void CloseWaitInviteDialog() override
    {
        CRecordingLobbyServices::CloseWaitInviteDialog();
        m_Closed = true;
    }
    std::function<void()> m_InsideLoop;
    bool m_Closed = false;
};

class InvitationLoops : public GameFixture {
protected:
    // m_LoopingLobby is declared before m_Commands, so it is built before the commands take it.
    InvitationLoops() : m_Commands(m_Data, m_LoopingLobby) { m_Commands.RegisterWith(m_Dispatcher); }

    CLoopingLobby m_LoopingLobby;
    CInvitationCommands m_Commands;
};

TEST_F(InvitationLoops, TheAnswerGoesNowhereWhenTheConnectionWentDuringTheDialog)
{
    m_LoopingLobby.m_InviteAnswer = {true, false, false};
    m_LoopingLobby.m_InsideLoop = [this] {
        // A second invitation meanwhile is ignored; then the connection goes.
        Send(R"({"proto":"ask_invite","time":20,"fromusername":"B","type":"fight","fromuid":8})");
        // With the game socket gone when the dialog returns, the agreement must not be sent
        // anywhere.
        m_Data.m_GameSocket = nullptr;
    };
    Send(R"({"proto":"ask_invite","time":20,"fromusername":"A","type":"fight","fromuid":7})");
    EXPECT_EQ(m_LoopingLobby.CallsOf("RunInviteDialog").size(), 1u);
    EXPECT_TRUE(m_Game.m_SentJson.empty());
}

TEST_F(InvitationLoops, TheWaitingDialogGivenUpOrClosedByTheResult)
{
    struct Case {
        const char* name;
        const char* command;
        std::function<void()> insideLoop;
        std::vector<std::string> lobbyCalls;
        std::vector<std::string> sent;
    };
    // Sent from inside the waiting dialog's loop, the result closes it before the dialog records
    // its own call. That is why CloseWaitInviteDialog comes first in the expected calls.
    const auto result = [this] { Send(R"({"proto":"invite_result","result":1})"); };
    const auto secondWait = [this] { Send(R"({"proto":"wait_invite","waituid":9})"); };
    // A nonzero waituid opens the dialog with 1, while 0 or a waituid given as a string opens it
    // with 0. A dialog that returns Cancel sends cancel_invite.
    const std::vector<Case> cases = {
        {"given up: cancel_invite", R"({"proto":"wait_invite","waituid":5001})", nullptr,
         {"RunWaitInviteDialog(1)"}, {"{\"proto\":\"cancel_invite\"}\n"}},
        {"open to anyone, given up", R"({"proto":"wait_invite","waituid":0})", nullptr, {"RunWaitInviteDialog(0)"},
         {"{\"proto\":\"cancel_invite\"}\n"}},
        {"closed by the result: nothing sent", R"({"proto":"wait_invite","waituid":5001})", result,
         {"CloseWaitInviteDialog()", "RunWaitInviteDialog(1)"}, {}},
        {"a second waiting command meanwhile is ignored", R"({"proto":"wait_invite","waituid":"5001"})", secondWait,
         {"RunWaitInviteDialog(0)"}, {"{\"proto\":\"cancel_invite\"}\n"}},
    };
    for (const Case& c : cases) {
        m_LoopingLobby.ClearCalls();
        m_Game.m_SentJson.clear();
        m_LoopingLobby.m_InsideLoop = c.insideLoop;
        Send(c.command);
        EXPECT_EQ(m_LoopingLobby.m_Calls, c.lobbyCalls) << c.name;
        EXPECT_EQ(m_Game.m_SentJson, c.sent) << c.name;
    }
}

// A result closes the waiting dialog only when one is marked open; otherwise it does nothing.
TEST_F(InvitationCommands, AResultWithoutAWaitingDialogDoesNothing)
{
    Send(R"({"proto":"invite_result"})");
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_TRUE(m_Game.m_SentJson.empty());
    m_Lobby.m_WaitInviteDialogOpen = true;
    Send(R"({"proto":"invite_result"})");
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"CloseWaitInviteDialog()"}));
}

TEST_F(InvitationCommands, AWaitingCommandWhileTheDialogIsOpenIsIgnored)
{
    // A waiting command that arrives while a waiting dialog is open opens no second dialog and
    // sends nothing.
    m_Lobby.m_WaitInviteDialogOpen = true;
    Send(R"({"proto":"wait_invite","waituid":3})");
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_TRUE(m_Game.m_SentJson.empty());
}

}  // namespace
