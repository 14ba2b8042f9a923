// A whole online single game by clicks: the real main window logs in to
// tessoran-server on free loopback ports, the test clicks Start through the
// engine widget and plays the own seat as the offline hand does, until the
// server's result is shown; the points and level the result box gave the
// own player are the ones the server stored. A resign the account may not
// make gets the server's pop-up and starts nothing.

#include "table_hand_clicker.h"

#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "server/account_store.h"
#include "tests/client/e2e/ServerProcess.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Logs in as an account seeded with one won hand and plays the own seat until the server's result
// box shows. It then sends a start the server refuses. Finally it compares the points and level
// the client showed with what the server's store holds.
TEST(TableOnlineHand, ASingleGamePlayedByClicksEndsWithTheStoredResult)
{
    EnsureApplication();
    TempHome home;
    std::vector<std::wstring> boxes;
    // Each message box is answered at once with 1 and its text kept. No pop-up blocks the event
    // loop, and the refused start shows up as the count growing.
    SetMessageBoxAutoAnswer([&boxes](const MessageBoxRequest& request) {
        boxes.push_back(request.m_Text);
        return 1;
    });
    CServerProcess server(home.root());
    {
        // An account with one hand won: no placement match is offered at the start.
        std::filesystem::create_directories(home.root() + "/server");
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(home.root() + "/server/accounts.sqlite", error)) << error;
        uint32_t uid = 0;
        ASSERT_EQ(accounts.AddAccount("ann", "pw-ann", 1000, &uid), AccountChange::Done);
        ASSERT_TRUE(accounts.SetGameData(uid, "wi", 1));
    }
    // Zero computer delays and a table tick of 5 keep the hand short. The deal seed is the same
    // value the offline hand test uses.
    ASSERT_TRUE(server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "5",
                              "--deal-seed", "20261213"}))
        << server.Output();
    // The game areas point at the server's game port, and the login file picks the area by its
    // name 测试区.
    server.WriteGameAreas(server.Ports().game);
    const std::string loginFile = home.root() + "/ann.json";
    std::ofstream(loginFile) << R"({"username":"ann","password":"pw-ann","gamearea":"测试区"})";

    TFormMainFrameOptions options = LoginOptions(loginFile);
    TFormMainFrame form(std::move(options));
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(form); }, 20000)) << server.ReadOutput();
    CClientData& data = *form.GetClientData();
    CHgeData& hge = *form.GetHgeData();
    auto* table = dynamic_cast<CTableServices*>(form.GetTable());
    ASSERT_NE(table, nullptr);
    CTableClicker clicker(hge, data, *table);
    // Buttons are refreshed before the check, so Start's visibility reflects the logged-in table.
    table->UpdateButtons();
    ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonStart]->IsVisible());
    ASSERT_TRUE(data.m_Online);

    clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonStart]);
    // Waits for game state 2, the state the loop below treats as a running hand, and prints the
    // server's output on timeout.
    ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 2; }, 20000)) << server.ReadOutput();

    int ownPlays = 0;
    const auto handOver = [&] { return data.m_GameState != 2 && data.m_GameState != 1; };
    // No engine clock is stepped here, because the server paces the computer seats. The loop only
    // waits for the own turn or the end of the hand.
    while (!handOver()) {
        ASSERT_TRUE(ProcessUntil([&] { return handOver() || clicker.OwnTurn(); }, 60000))
            << "state " << data.m_GameState << ", turn " << data.m_TurnSeat << "\n" << server.ReadOutput();
        if (handOver())
            break;
        const std::vector<int> cardSlots = clicker.ProposedSlots();
        // An empty proposal is played as a pass through the cancel button, which must be visible.
        if (cardSlots.empty()) {
            ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonCancel]->IsVisible());
            clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonCancel]);
        } else {
            for (int slot : cardSlots)
                clicker.ClickHandCard(slot);
            std::vector<int> wanted = cardSlots;
            // SelectedSlots come back in ascending order, so the proposal is sorted before the
            // comparison.
            std::sort(wanted.begin(), wanted.end());
            ASSERT_EQ(clicker.SelectedSlots(), wanted) << "a click did not reach its card";
            ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonOut]->IsEnabled());
            clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonOut]);
            ++ownPlays;
        }
    }
    EXPECT_GT(ownPlays, 0);
    // A visible result box together with state 0 marks the server's result as applied.
    ASSERT_TRUE(ProcessUntil([&] { return hge.m_ResultBox->IsVisible() && data.m_GameState == 0; }, 20000))
        << server.ReadOutput();
    EXPECT_EQ(data.m_PendingPlay.nextSeat, 0);
    // The shown game data and uid are read while the window lives, for the comparison with the
    // store after the server stops.
    const CGameData shown = form.GetPlayerList()->m_Self->m_GameData;
    const uint32_t uid = form.GetPlayerList()->m_Self->m_Uid;
    // Forty frames 30 ms apart let the result box fade in before the window is grabbed.
    for (int frame = 0; frame < 40; ++frame) {
        QThread::msleep(30);
        hge.m_Engine->System_Start();
        QApplication::processEvents();
    }
    const QImage window = form.grab().toImage();
    EXPECT_TRUE(window.save(QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/online-hand-end.png")));

    // A resign without a running challenge: the server's pop-up, no game.
    const size_t boxesBefore = boxes.size();
    // A start with option 9 is sent while no challenge runs. The test expects a new pop-up and the
    // state to stay 0.
    qnp::CGameClientStart resign;
    resign.uid = uid;
    resign.option = 9;
    ASSERT_TRUE(form.SendGameMsg(&resign));
    EXPECT_TRUE(ProcessUntil([&] { return boxes.size() > boxesBefore; }, 10000)) << server.ReadOutput();
    EXPECT_EQ(data.m_GameState, 0);

    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 10000);
    // The server is stopped and the auto answer cleared before the store is reopened, so the data
    // is read after the server has exited.
    server.Stop();
    SetMessageBoxAutoAnswer({});

    CAccountStore accounts;
    std::string error;
    ASSERT_TRUE(accounts.Open(home.root() + "/server/accounts.sqlite", error)) << error;
    CGameData stored;
    // The stored text is parsed into a CGameData, so its items compare with the shown ones index
    // by index.
    stored.ParseText(accounts.GameDataText(uid));
    EXPECT_EQ(stored.m_Items[CGameData::Jf], shown.m_Items[CGameData::Jf]);
    EXPECT_EQ(stored.m_Items[CGameData::Dw], shown.m_Items[CGameData::Dw]);
    EXPECT_EQ(stored.m_Items[CGameData::Win] + stored.m_Items[CGameData::Lose] + stored.m_Items[CGameData::Draw], 2)
        << "the seeded win and this hand";
}
