// One online hand end to end: the real main window logs in to
// tessoran-server and starts the single game (one person, three computer
// seats); its card table is a script that plays when the turn comes to it:
// the lowest single when it must lead, else a pass (a pass the server
// refuses is answered with the lowest single). The hand runs to its result;
// the own standing the result box reports is the one the server stored.
// A single game's hand also comes back after a dropped connection, and one
// lost to a server restart is told in a box at the next login, as a restart.

#include "ScriptTable.h"
#include "RoomListing.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "server/account_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {


class HandEndToEnd : public ::testing::Test {
protected:
    HandEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return 1;
        });
        ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
        ASSERT_TRUE(m_Server.Start(ServerSettings())) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        const std::string loginFile = m_Server.WriteLoginFile("ann", "pw-ann");

        TFormMainFrameOptions options = LoginOptions(loginFile);
        options.makeTable = [this](TFormMainFrame&) {
            auto made = std::make_unique<CScriptTable>();
            m_Table = made.get();
            return made;
        };
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        m_Table->Attach(*m_Form);
        m_Form->show();
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
    }

    void TearDown() override { SetMessageBoxAutoAnswer({}); }

    void SendJson(const std::string& text) { ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, text + "\n")); }

    std::vector<std::string> ServerSettings() const
    {
        return {"--computer-delay", m_ComputerDelay, "--computer-deal-delay", "0", "--table-tick", "2",
                "--deal-seed", "20261213"};
    }

    // Ready: the hand is dealt and played to its result box.
    void PlayHand()
    {
        qnp::CGameClientStart start;
        start.uid = m_Form->GetPlayerList()->m_Self->m_Uid;
        ASSERT_TRUE(m_Form->SendGameMsg(&start));
        ASSERT_TRUE(ProcessUntil([&] { return !m_Table->CallsOf("EndGame").empty(); }, 120000))
            << m_Server.ReadOutput();
    }

    // The deal, the echoes of the own plays and the result box.
    void CheckHand()
    {
        CScriptTable& table = *m_Table;
        EXPECT_EQ(std::count_if(table.m_Dealt.begin(), table.m_Dealt.end(),
                                [](uint8_t card) { return card >= 1 && card <= 54; }),
                  27);
        std::vector<qnp::CPaiOutPai> echoes;
        for (const qnp::CPaiOutPai& play : table.m_AppliedPlays) {
            if (play.seat == 0)
                echoes.push_back(play);
        }
        ASSERT_FALSE(echoes.empty());
        CClientData::CardRow dealt = table.m_Dealt;
        for (const qnp::CPaiOutPai& echo : echoes) {
            const auto sent = std::find_if(table.m_Sent.begin(), table.m_Sent.end(), [&](const qnp::CPaiOutPai& play) {
                return play.count == echo.count &&
                       std::equal(play.cards.begin(), play.cards.begin() + play.count, echo.cards.begin());
            });
            EXPECT_NE(sent, table.m_Sent.end());
            for (int i = 0; i < echo.count; ++i) {
                auto slot = std::find(dealt.begin(), dealt.end(), echo.cards[i]);
                ASSERT_NE(slot, dealt.end()) << int(echo.cards[i]);
                *slot = 0;
            }
        }
        const std::vector<std::string> texts = table.CallsOf("AddBoxText");
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front().rfind("AddBoxText(Title,", 0), 0u);
    }

    // After the window and the server have stopped: the stored standing is
    // the one the result gave the own player.
    void CheckStored(const CGameData& shown, uint32_t uid)
    {
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
        CGameData stored;
        stored.ParseText(accounts.GameDataText(uid));
        EXPECT_EQ(stored.m_Items[CGameData::Jf], shown.m_Items[CGameData::Jf]);
        EXPECT_EQ(stored.m_Items[CGameData::Dw], shown.m_Items[CGameData::Dw]);
        EXPECT_EQ(stored.m_Items[CGameData::Win] + stored.m_Items[CGameData::Lose] + stored.m_Items[CGameData::Draw],
                  1);
    }

    void CloseAll()
    {
        m_Form->close();
        ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        m_Server.Stop();
    }

    TempHome m_Home;
    CServerProcess m_Server;
    // Tenths of a second a computer seat takes for a move.
    std::string m_ComputerDelay = "0";
    std::vector<std::wstring> m_Boxes;
    std::unique_ptr<TFormMainFrame> m_Form;
    CScriptTable* m_Table = nullptr;  // owned by m_Form
};

// Computers that take a fifth of a second a move: the hand runs long enough
// to drop out of it and come back.
class SingleGameDropEndToEnd : public HandEndToEnd {
protected:
    SingleGameDropEndToEnd() { m_ComputerDelay = "2"; }

    // The own seat's plays the server relayed (a single game's person sits at seat 0).
    int OwnEchoes() const
    {
        return static_cast<int>(std::count_if(m_Table->m_Relayed.begin(), m_Table->m_Relayed.end(),
                                              [](const SavedGamePlay& play) { return play.seat == 0; }));
    }
};

}  // namespace

TEST_F(HandEndToEnd, ASingleGameHandIsPlayedToItsStoredResult)
{
    PlayHand();
    CheckHand();
    const CGameData shown = m_Form->GetPlayerList()->m_Self->m_GameData;
    const uint32_t uid = m_Form->GetPlayerList()->m_Self->m_Uid;
    CloseAll();
    CheckStored(shown, uid);
}

TEST_F(HandEndToEnd, AHandAtSeatTwoOfATableKeepsItsViewSeatsAndTableUsers)
{
    // The room's listing names the tables; the first one is taken at seat 2.
    const int tableId = FirstTableOfTheRoom([this](const std::string& json) { SendJson(json); });
    ASSERT_GE(tableId, 0);
    SendJson(R"({"proto":"sitclk","id":)" + std::to_string(tableId) + R"(,"sit":2})");
    CPlayerList& players = *m_Form->GetPlayerList();
    const uint32_t uid = players.m_Self->m_Uid;
    ASSERT_TRUE(ProcessUntil([&] { return players.InTable() && players.m_SeatAiLevel[1] != 0; }))
        << m_Server.ReadOutput();
    EXPECT_EQ(players.m_Seat, 2);
    EXPECT_EQ(players.m_SeatUid[0], uid);
    ASSERT_EQ(players.m_TableUsers.size(), 1u);
    EXPECT_EQ(players.m_TableUsers[0]["uid"].asUInt(), uid);
    for (int view = 1; view < 4; ++view)
        EXPECT_GT(players.m_SeatAiLevel[view], 0) << view;

    PlayHand();
    CheckHand();
    // The hand's statistics reach the table-user list; the table is idle again.
    ASSERT_TRUE(ProcessUntil([&] {
        const Json::Value& own = players.m_TableUsers[0];
        return own["win"].asInt() + own["lose"].asInt() + own["draw"].asInt() == 1;
    })) << m_Server.ReadOutput();
    EXPECT_EQ(players.m_TableUsers[0]["tbstatus"].asInt(), 0);
    const CGameData shown = players.m_Self->m_GameData;
    CloseAll();
    CheckStored(shown, uid);
}

TEST_F(SingleGameDropEndToEnd, TheHandComesBackAfterADropAndOneLostToARestartIsTold)
{
    const CPlayerList& players = *m_Form->GetPlayerList();
    const CClientData& data = *m_Form->GetClientData();
    qnp::CGameClientStart start;
    start.uid = players.m_Self->m_Uid;
    ASSERT_TRUE(m_Form->SendGameMsg(&start));
    ASSERT_TRUE(ProcessUntil([&] { return OwnEchoes() >= 1; }, 60000)) << m_Server.ReadOutput();

    // The connection drops: the window logs in again by itself, into its hand.
    const size_t sorted = m_Table->CallsOf("SortHand").size();
    m_Form->GetGameSocket()->Close(true);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form) && m_Table->CallsOf("SortHand").size() > sorted; },
                             60000))
        << m_Server.ReadOutput();
    EXPECT_FALSE(players.InTable());
    EXPECT_EQ(data.m_GameState, 2);
    const int echoes = OwnEchoes();
    ASSERT_TRUE(ProcessUntil([&] { return OwnEchoes() > echoes; }, 60000)) << m_Server.ReadOutput();
    ASSERT_TRUE(m_Table->CallsOf("EndGame").empty()) << "the hand ended before the restart";
    EXPECT_TRUE(m_Boxes.empty());

    // The server stops in the middle of the hand: after its restart the
    // window is told that the hand is gone with the restart.
    const ServerPorts ports = m_Server.Ports();
    m_Server.Stop();
    ASSERT_TRUE(ProcessUntil([&] { return !IsLoggedIn(*m_Form); }));
    ASSERT_TRUE(m_Server.Start(ServerSettings(), ports)) << m_Server.Output();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form) && !m_Boxes.empty(); }, 30000)) << m_Server.ReadOutput();
    EXPECT_EQ(m_Boxes,
              std::vector<std::wstring>{L"服务器重新启动，您上次的单机游戏未能继续，该局已经结束，成绩没有变化。"});
    CloseAll();
}
