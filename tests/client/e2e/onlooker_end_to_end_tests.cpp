// Watching a table against tessoran-server with three main windows in one
// process: carol invites bob to play together, both start, and alice
// watches bob with the lobby's look button. Every screen keeps the seated
// names at their seats while she watches and after she stops; her table
// follows bob's (each seat's card count, the current trick, the turn) play
// by play, with bob's own cards face down, as a new player's table look-on
// setting wants, and the lobby shows her watching; once bob forbids
// onlookers her next request is refused with a box and she stays in the
// lobby. Watching begins before the start too: the players' ready marks
// leave her table with the deal as they leave theirs; when carol quits,
// the table closes and alice is back in the room, unmarked in every lobby,
// after one box. bob's single game is watched from his seat; a guest
// watching his placement match sees his name, figures, match panel and
// computer seats as he does, the hand's end as he does (the result box
// with his figures, the match panel's hands played, his trick), and its
// own line and figures as before once he leaves; bob's replay list then
// holds that hand.
// When bob stops showing his cards to onlookers in the middle of a hand,
// her table turns his hand face down with its count from then on, and her
// "离开" covers none of his cards at the window's sizes.

#include "BoxLog.h"
#include "LobbyWindows.h"
#include "ScriptPlay.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormSaveListDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "client/main/PlacementMatch.h"
#include "client/table/CTableServices.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "scene/CHWABox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int YES = 6;  // the quit question's answer, so that the windows close at the end

int Count(const CClientData::CardRow& row)
{
    return CountCards(row.data(), CClientData::SEAT_CARDS);
}

class OnlookerEndToEnd : public ::testing::Test {
protected:
    OnlookerEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return (request.m_Style & MB_YESNO) == MB_YESNO ? YES : 1;
        });
        for (const char* name : {"carol", "bob", "alice"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        // Computers play at once; a person's turn runs out after a second.
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--turn-time-first", "1",
                                    "--turn-time", "1", "--turn-time-short", "1", "--deal-seed", "4646"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        m_Carol = OpenLobbyWindow(m_Server, "carol");
        m_Bob = OpenLobbyWindow(m_Server, "bob");
        m_Alice = OpenLobbyWindow(m_Server, "alice");
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Carol) && IsLoggedIn(*m_Bob) && IsLoggedIn(*m_Alice); }))
            << m_Server.ReadOutput();
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Carol, &m_Bob, &m_Alice});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    // alice asks to watch bob with the lobby's button.
    void LookAtBob()
    {
        m_Alice->panelRight->listviewUser->selectRow(LobbyRowOf(*m_Alice, OwnUid(*m_Bob)));
        QToolButton& look = *m_Alice->panelRight->sbLook;
        ASSERT_TRUE(look.isEnabled());
        look.click();
    }

    // The name line of each view seat starts with the seated person's
    // name: carol and bob face each other, computers at the sides; no
    // line names alice.
    static bool SeatNamesHold(TFormMainFrame& window, const std::string& bottom, const std::string& top)
    {
        window.GetTable()->UpdatePlayerInfo();
        const std::array<std::wstring, 4>& lines = window.GetClientData()->m_SeatLines;
        const auto startsWith = [](const std::wstring& line, const std::string& name) {
            return line.rfind(QString::fromStdString(name).toStdWString() + L" ", 0) == 0;
        };
        for (const std::wstring& line : lines)
            if (line.find(L"alice") != std::wstring::npos)
                return false;
        return startsWith(lines[0], bottom) && startsWith(lines[2], top) && !startsWith(lines[1], "carol") &&
               !startsWith(lines[3], "bob");
    }
    bool EveryScreensSeatNamesHold(bool aliceWatches)
    {
        return SeatNamesHold(*m_Carol, "carol", "bob") && SeatNamesHold(*m_Bob, "bob", "carol") &&
               (!aliceWatches || SeatNamesHold(*m_Alice, "bob", "carol"));
    }

    // alice's table is bob's: the same card count at every seat, the same
    // current trick and turn, and bob's cards face down at her bottom seat.
    bool AliceSeesBobsTable() const
    {
        const CClientData& bob = *m_Bob->GetClientData();
        const CClientData& alice = *m_Alice->GetClientData();
        for (int seat = 0; seat < CClientData::SEATS; ++seat)
            if (Count(alice.m_Hands[seat]) != Count(bob.m_Hands[seat]))
                return false;
        const CClientData::CardRow& bottom = alice.m_Hands[0];
        return Count(bottom) > 0 &&
               std::all_of(bottom.begin(), bottom.begin() + Count(bottom),
                           [](uint8_t card) { return card == kHiddenCard; }) &&
               alice.m_Played == bob.m_Played && alice.m_TurnSeat == bob.m_TurnSeat && alice.m_GameState == 2;
    }

    int CardsLeft() const
    {
        int left = 0;
        for (const CClientData::CardRow& row : m_Bob->GetClientData()->m_Hands)
            left += Count(row);
        return left;
    }

    static void Shoot(TFormMainFrame& window, const char* name) { EXPECT_TRUE(ShootTable(window, name)); }
    // The whole window as it shows now (lobby lists, table tab, scene).
    static void ShootWindow(TFormMainFrame& window, const char* name)
    {
        // On a real screen the windows overlap: this one on top.
        window.raise();
        DrawTableFrames(window);
        const QString path = QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/") + QString::fromUtf8(name);
        EXPECT_TRUE(window.grab().save(path));
    }

    static CClientData::CardRow Sorted(CClientData::CardRow row)
    {
        std::sort(row.begin(), row.end());
        return row;
    }

    bool AliceWatchesBob()
    {
        const CPlayerList& alice = *m_Alice->GetPlayerList();
        return ProcessUntil([&] { return alice.m_MasterUid == OwnUid(*m_Bob); });
    }

    // alice's lobby status as every window's lobby list shows it.
    bool EveryLobbyShowsAlice(uint8_t status)
    {
        return ProcessUntil([&] {
            for (TFormMainFrame* window : {m_Carol.get(), m_Bob.get(), m_Alice.get()}) {
                const CPlayer* shown = window->GetPlayerList()->FindPlayer(OwnUid(*m_Alice));
                if (!shown || (shown->m_Status & 0x3F) != status)
                    return false;
            }
            return true;
        });
    }

    static bool AnyReadyMarkShown(TFormMainFrame& window)
    {
        const auto& marks = window.GetHgeData()->m_ReadyHands;
        return std::any_of(marks.begin(), marks.end(), [](const CHgeWindow* mark) { return mark && mark->IsVisible(); });
    }

    // A guest's window, logged in.
    std::unique_ptr<TFormMainFrame> OpenGuestWindow()
    {
        const std::string path = m_Home.root() + "/guest.json";
        std::ofstream(path, std::ios::trunc) << R"({"username":"x","password":"y","gamearea":"Anonymous"})";
        auto window = std::make_unique<TFormMainFrame>(LoginOptions(path));
        window->resize(1100, 720);
        window->show();
        EXPECT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.ReadOutput();
        return window;
    }

    // bob's own turn in his single game, played as the script tables play
    // it: a pass while another seat's cards lie on the trick, else his
    // lowest single; a pass refused (his turn back, nothing relayed) is
    // answered with the single.
    void PlayBobsTurn()
    {
        CClientData& bob = *m_Bob->GetClientData();
        if (bob.m_GameState != 2 || bob.m_TurnSeat != 0)
            return;
        const bool othersOnTrick = std::any_of(bob.m_Played.begin() + 1, bob.m_Played.end(),
                                               [](const CClientData::CardRow& row) { return Count(row) > 0; });
        const bool passRefused = m_BobPassedAt == bob.m_PlaysThisHand;
        const bool lead = !othersOnTrick || passRefused;
        qnp::CPaiOutPai play;
        play.seat = static_cast<int16_t>(m_Bob->GetPlayerList()->ViewToSeat(0));
        play.nextSeat = -1;
        if (lead) {
            play.cards[0] = ScriptCard(bob.m_Hands[0], true, 0);
            if (play.cards[0] == 0)
                return;
            play.count = 1;
        }
        m_BobPassedAt = lead ? -1 : bob.m_PlaysThisHand;
        // Sent: the relayed play, or a refusal, gives the next turn.
        bob.m_TurnSeat = -1;
        m_Bob->SendGameMsg(&play);
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::vector<std::wstring> m_Boxes;
    std::unique_ptr<TFormMainFrame> m_Carol;
    std::unique_ptr<TFormMainFrame> m_Bob;
    std::unique_ptr<TFormMainFrame> m_Alice;
    int m_BobPassedAt = -1;  // bob's plays this hand when his last pass was sent; -1 none
};

}  // namespace

TEST_F(OnlookerEndToEnd, AWatcherFollowsTheHandFromTheWatchedSeatAndNoSeatNameChanges)
{
    ASSERT_TRUE(InviteTogether(*m_Carol, *m_Bob)) << m_Server.ReadOutput();
    ASSERT_TRUE(SendStart(*m_Carol));
    ASSERT_TRUE(SendStart(*m_Bob));
    ASSERT_TRUE(ProcessUntil([&] { return m_Bob->GetClientData()->m_PlaysThisHand >= 2; }, 30000))
        << m_Server.ReadOutput();

    LookAtBob();
    CPlayerList& alice = *m_Alice->GetPlayerList();
    ASSERT_TRUE(ProcessUntil([&] { return alice.InTable() && alice.m_MasterUid == OwnUid(*m_Bob); }))
        << m_Server.ReadOutput();
    EXPECT_EQ(alice.m_TableIndex, m_Bob->GetPlayerList()->m_TableIndex);
    EXPECT_TRUE(ProcessUntil([&] { return AliceSeesBobsTable(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return EveryScreensSeatNamesHold(true); }));
    EXPECT_TRUE(ShootTable(*m_Alice, "onlooker-table.png"));
    // Play by play: two more plays of cards later her table is still his.
    const int left = CardsLeft();
    EXPECT_TRUE(ProcessUntil([&] { return CardsLeft() <= left - 2 && AliceSeesBobsTable(); }, 30000))
        << m_Server.ReadOutput();

    // carol's lobby shows alice watching ("旁观").
    constexpr int WATCHING = 7;
    const auto aliceInCarolsLobby = [&] { return m_Carol->GetPlayerList()->FindPlayer(OwnUid(*m_Alice)); };
    EXPECT_TRUE(ProcessUntil([&] { return aliceInCarolsLobby() && aliceInCarolsLobby()->m_Status == WATCHING; }));

    // Seated people first, then the onlooker, on every screen.
    for (TFormMainFrame* window : {m_Carol.get(), m_Bob.get(), m_Alice.get()}) {
        const std::vector<Json::Value>& users = window->GetPlayerList()->m_TableUsers;
        ASSERT_EQ(users.size(), 3u);
        EXPECT_EQ(users[2]["uid"].asUInt(), OwnUid(*m_Alice));
        EXPECT_EQ(users[2]["status"].asInt(), 2);
    }

    // Stopping: the leave button takes her back to the lobby; the seats stay.
    m_Alice->GetTable()->OnTableButton(m_Alice->GetHgeData()->m_Buttons[CHgeData::ButtonLeave]);
    ASSERT_TRUE(ProcessUntil([&] { return !alice.InTable() && alice.m_MasterUid == 0; })) << m_Server.ReadOutput();
    EXPECT_EQ(m_Alice->panelRight->pagectrlMain->currentWidget(), m_Alice->panelRight->tabsheetRoom);
    EXPECT_TRUE(ProcessUntil([&] { return m_Bob->GetPlayerList()->m_TableUsers.size() == 2; }));
    EXPECT_TRUE(EveryScreensSeatNamesHold(false));
    EXPECT_TRUE(ProcessUntil([&] { return aliceInCarolsLobby()->m_Status == 0; }));

    // bob forbids onlookers at invited tables: alice is refused with a box.
    ASSERT_TRUE(m_Bob->GetGameSocket()->SendJSON(0, R"({"proto":"alts","v":0,"ll":2,"tl":0})"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Bob->GetClientData()->m_TableLook == 0; }));
    LookAtBob();
    EXPECT_TRUE(ProcessUntil([&] { return AnyTextHolds(m_Boxes, L"bob禁止旁观"); })) << m_Server.ReadOutput();
    EXPECT_FALSE(alice.InTable());
    EXPECT_EQ(m_Bob->GetPlayerList()->m_TableUsers.size(), 2u);
}

TEST_F(OnlookerEndToEnd, TheReadyMarksLeaveTheWatchersTableWithTheDealAsTheyLeaveThePlayers)
{
    ASSERT_TRUE(InviteTogether(*m_Carol, *m_Bob)) << m_Server.ReadOutput();
    LookAtBob();
    ASSERT_TRUE(AliceWatchesBob()) << m_Server.ReadOutput();
    ASSERT_TRUE(SendStart(*m_Carol));
    // carol's raised hand at the top of alice's table, as on bob's.
    ASSERT_TRUE(ProcessUntil([&] {
        return m_Alice->GetHgeData()->m_ReadyHands[2]->IsVisible() && m_Bob->GetHgeData()->m_ReadyHands[2]->IsVisible();
    })) << m_Server.ReadOutput();
    Shoot(*m_Alice, "onlooker-ready-before-deal.png");
    ASSERT_TRUE(SendStart(*m_Bob));
    const CClientData& alice = *m_Alice->GetClientData();
    ASSERT_TRUE(ProcessUntil([&] { return alice.m_GameState == 2 && Count(alice.m_Hands[2]) > 0; }, 30000))
        << m_Server.ReadOutput();
    for (TFormMainFrame* window : {m_Carol.get(), m_Bob.get(), m_Alice.get()})
        EXPECT_FALSE(AnyReadyMarkShown(*window));
    Shoot(*m_Alice, "onlooker-dealt.png");
}

TEST_F(OnlookerEndToEnd, AClosingInvitedTableSendsItsWatcherBackUnmarkedInEveryLobbyAfterOneBox)
{
    ASSERT_TRUE(InviteTogether(*m_Carol, *m_Bob)) << m_Server.ReadOutput();
    LookAtBob();
    ASSERT_TRUE(AliceWatchesBob()) << m_Server.ReadOutput();
    constexpr uint8_t WATCHING = 7;
    ASSERT_TRUE(EveryLobbyShowsAlice(WATCHING));
    // carol looks at the room's list, where alice's mark is.
    m_Carol->panelRight->pagectrlMain->setCurrentWidget(m_Carol->panelRight->tabsheetRoom);
    ShootWindow(*m_Carol, "onlooker-lobby-watching.png");

    // carol quits: bob's client leaves as the departure asks, the table closes.
    ASSERT_TRUE(m_Carol->GetGameSocket()->SendJSON(0, R"({"proto":"leave_table"})"));
    CPlayerList& alice = *m_Alice->GetPlayerList();
    ASSERT_TRUE(ProcessUntil([&] { return !alice.InTable() && alice.m_MasterUid == 0; })) << m_Server.ReadOutput();
    EXPECT_EQ(m_Alice->panelRight->pagectrlMain->currentWidget(), m_Alice->panelRight->tabsheetRoom);
    EXPECT_TRUE(EveryLobbyShowsAlice(0));
    ProcessUntil([] { return false; }, 500);
    // bob's box and alice's, one each.
    EXPECT_EQ(std::count(m_Boxes.begin(), m_Boxes.end(), std::wstring(L"其他玩家已离开桌子，无法继续游戏！")), 2);
    ShootWindow(*m_Carol, "onlooker-lobby-after-close.png");
    ShootWindow(*m_Alice, "onlooker-watcher-after-close.png");
}

TEST_F(OnlookerEndToEnd, ASingleGameIsWatchedFromThePlayersSeatWithItsCardsAsHisRoomSettingAllows)
{
    // bob starts at no table: a single game with three computers.
    ASSERT_TRUE(SendStart(*m_Bob));
    const CClientData& bob = *m_Bob->GetClientData();
    ASSERT_TRUE(ProcessUntil([&] { return bob.m_GameState == 2 && Count(bob.m_Hands[0]) > 0; }, 30000))
        << m_Server.ReadOutput();
    LookAtBob();
    ASSERT_TRUE(AliceWatchesBob()) << m_Server.ReadOutput();
    const CPlayerList& alice = *m_Alice->GetPlayerList();
    EXPECT_FALSE(alice.InTable());
    EXPECT_EQ(alice.m_SeatUid[0], OwnUid(*m_Bob));
    // A new player's room setting shows his cards: her bottom hand is his.
    const CClientData& seen = *m_Alice->GetClientData();
    const auto sorted = [](CClientData::CardRow row) {
        std::sort(row.begin(), row.end());
        return row;
    };
    EXPECT_TRUE(ProcessUntil([&] {
        return seen.m_GameState == 2 && Count(seen.m_Hands[0]) > 0 && sorted(seen.m_Hands[0]) == sorted(bob.m_Hands[0]);
    })) << m_Server.ReadOutput();
    EXPECT_TRUE(m_Alice->GetHgeData()->m_Buttons[CHgeData::ButtonLeave]->IsVisible());
    EXPECT_TRUE(EveryLobbyShowsAlice(7));
    Shoot(*m_Alice, "onlooker-single-game.png");

    m_Alice->GetTable()->OnTableButton(m_Alice->GetHgeData()->m_Buttons[CHgeData::ButtonLeave]);
    EXPECT_TRUE(ProcessUntil([&] { return alice.m_MasterUid == 0; })) << m_Server.ReadOutput();
    EXPECT_TRUE(EveryLobbyShowsAlice(0));
}

TEST_F(OnlookerEndToEnd, ShowingTheCardsNoMoreMidHandTurnsTheWatchedHandFaceDownWithItsCount)
{
    // bob shows his cards to the onlookers of invited tables.
    const CClientData& bob = *m_Bob->GetClientData();
    ASSERT_TRUE(m_Bob->GetGameSocket()->SendJSON(0, R"({"proto":"alts","v":0,"ll":2,"tl":2})"));
    ASSERT_TRUE(ProcessUntil([&] { return bob.m_TableLook == 2; }));
    ASSERT_TRUE(InviteTogether(*m_Carol, *m_Bob)) << m_Server.ReadOutput();
    ASSERT_TRUE(SendStart(*m_Carol));
    ASSERT_TRUE(SendStart(*m_Bob));
    ASSERT_TRUE(ProcessUntil([&] { return bob.m_GameState == 2 && Count(bob.m_Hands[0]) > 0; }, 30000))
        << m_Server.ReadOutput();
    LookAtBob();
    ASSERT_TRUE(AliceWatchesBob()) << m_Server.ReadOutput();
    const CClientData& alice = *m_Alice->GetClientData();
    ASSERT_TRUE(ProcessUntil([&] {
        return alice.m_GameState == 2 && Count(alice.m_Hands[0]) > 0 && Sorted(alice.m_Hands[0]) == Sorted(bob.m_Hands[0]);
    })) << m_Server.ReadOutput();

    // Mid-hand, bob lets onlookers watch without his cards.
    ASSERT_TRUE(m_Bob->GetGameSocket()->SendJSON(0, R"({"proto":"alts","v":0,"ll":2,"tl":1})"));
    EXPECT_TRUE(ProcessUntil([&] { return AliceSeesBobsTable(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(m_Alice->GetHgeData()->m_CardsLeft[0]->IsVisible());
    // Play by play it stays so.
    const int left = CardsLeft();
    EXPECT_TRUE(ProcessUntil([&] { return CardsLeft() <= left - 2 && AliceSeesBobsTable(); }, 30000))
        << m_Server.ReadOutput();
    EXPECT_TRUE(ShootTable(*m_Alice, "onlooker-cards-turned-down-1920x1080.png", QSize(1920, 1080)));
    EXPECT_TRUE(ShootTable(*m_Alice, "onlooker-cards-turned-down-1024x768.png", QSize(1024, 768)));
}

TEST_F(OnlookerEndToEnd, AGuestWatchingAPlacementMatchSeesThePlayersSeatAndGetsItsOwnLineBackAfter)
{
    std::unique_ptr<TFormMainFrame> guest = OpenGuestWindow();
    ASSERT_TRUE(guest);
    CTableServices& table = dynamic_cast<CTableServices&>(*guest->GetTable());
    const CHgeWindow& details = *guest->GetHgeData()->m_Buttons[CHgeData::ButtonPlayerInfo];
    // The guest's bottom line and its "详情" button as drawn before any watch.
    const auto ownLine = [&](const char* shot) {
        ShootTable(*guest, shot);
        table.UpdatePlayerInfo();
        return std::pair{guest->GetClientData()->m_SeatLines[0], table.NameLineRects()[0]};
    };
    const auto before = ownLine("onlooker-guest-before-watch.png");
    ASSERT_TRUE(details.IsVisible());
    EXPECT_GE(details.GetScreenX(), before.second.x + before.second.width);

    // bob, new, starts his placement match ("定级赛") alone with computers.
    const CClientData& bob = *m_Bob->GetClientData();
    qnp::CGameClientStart start;
    start.uid = OwnUid(*m_Bob);
    start.option = static_cast<uint8_t>(bob.m_Placement.m_StatusId & 0xFF);
    ASSERT_GT(bob.m_Placement.m_StatusId, 0);
    ASSERT_TRUE(m_Bob->SendGameMsg(&start));
    ASSERT_TRUE(ProcessUntil([&] { return bob.m_GameState == 2 && Count(bob.m_Hands[0]) > 0; }, 30000))
        << m_Server.ReadOutput();
    ASSERT_TRUE(InPlacementMatch(bob, *m_Bob->GetPlayerList()));

    guest->panelRight->listviewUser->selectRow(LobbyRowOf(*guest, OwnUid(*m_Bob)));
    guest->panelRight->sbLook->click();
    const CPlayerList& watcher = *guest->GetPlayerList();
    ASSERT_TRUE(ProcessUntil([&] { return watcher.m_MasterUid == OwnUid(*m_Bob); })) << m_Server.ReadOutput();
    // Every seat's line as bob's own client gives it: his name and figures
    // at the bottom, "定级师" for the computers; the same match panel.
    const CClientData& seen = *guest->GetClientData();
    const auto sameLines = [&] {
        m_Bob->GetTable()->UpdatePlayerInfo();
        guest->GetTable()->UpdatePlayerInfo();
        return seen.m_SeatLines == bob.m_SeatLines;
    };
    EXPECT_TRUE(ProcessUntil([&] { return seen.m_GameState == 2 && sameLines(); })) << m_Server.ReadOutput();
    EXPECT_EQ(seen.m_SeatLines[0].rfind(L"bob ", 0), 0u) << QString::fromStdWString(seen.m_SeatLines[0]).toStdString();
    for (int seat = 1; seat < 4; ++seat)
        EXPECT_EQ(seen.m_SeatLines[seat].rfind(L"定级师", 0), 0u);
    EXPECT_TRUE(InPlacementMatch(seen, watcher));
    EXPECT_EQ(PlacementRounds(seen, watcher), PlacementRounds(bob, *m_Bob->GetPlayerList()));
    EXPECT_EQ(PlacementScore(seen, watcher), PlacementScore(bob, *m_Bob->GetPlayerList()));
    EXPECT_TRUE(ShootTable(*guest, "onlooker-placement-1920x1080.png", QSize(1920, 1080)));
    EXPECT_TRUE(ShootTable(*guest, "onlooker-placement-1024x768.png", QSize(1024, 768)));
    ShootTable(*m_Bob, "onlooker-placement-player.png");

    // bob plays his hand to its end: the guest's screen ends it as his does,
    // with the result box of his figures, the match panel at "已 1 局" and
    // his figures shown; the guest's own stay as they were.
    const CGameData ownBefore = watcher.m_Self->m_GameData;
    // Both at one size, so that their result boxes are laid out alike.
    for (TFormMainFrame* window : {guest.get(), m_Bob.get()}) {
        window->setWindowState(Qt::WindowNoState);
        window->resize(1600, 900);
    }
    const auto ended = [](TFormMainFrame& window) {
        return window.GetClientData()->m_GameState == 0 && window.GetHgeData()->m_ResultBox->IsVisible();
    };
    ASSERT_TRUE(ProcessUntil(
        [&] {
            PlayBobsTurn();
            return ended(*m_Bob) && ended(*guest);
        },
        60000))
        << m_Server.ReadOutput();
    EXPECT_EQ(PlacementRounds(bob, *m_Bob->GetPlayerList()), 1);
    EXPECT_EQ(PlacementRounds(seen, watcher), 1);
    EXPECT_EQ(PlacementScore(seen, watcher), PlacementScore(bob, *m_Bob->GetPlayerList()));
    const CPlayer* shownBob = watcher.FindPlayer(OwnUid(*m_Bob));
    ASSERT_NE(shownBob, nullptr);
    for (int item : {CGameData::Jf, CGameData::Dw, CGameData::ChallengeSelf, CGameData::ChallengeAdversary})
        EXPECT_EQ(shownBob->m_GameData.m_Items[item], m_Bob->GetPlayerList()->m_Self->m_GameData.m_Items[item]);
    EXPECT_EQ(watcher.m_Self->m_GameData.m_Items, ownBefore.m_Items);
    EXPECT_EQ(seen.m_Played, bob.m_Played);
    EXPECT_TRUE(sameLines());
    // The same box: its title and body laid out alike at the same size.
    const auto boxSizes = [](TFormMainFrame& window) {
        CHWABox& box = *CHWABox::FromWindow(window.GetHgeData()->m_ResultBox);
        const SceneSize title = box.GetTitleFont()->GetSize();
        const SceneSize body = box.GetBodyFont()->GetSize();
        return std::array<int, 4>{title.width, title.height, body.width, body.height};
    };
    EXPECT_EQ(boxSizes(*guest), boxSizes(*m_Bob));
    ProcessUntil([] { return false; }, 1200);  // faded in
    EXPECT_TRUE(ShootTable(*guest, "onlooker-placement-end-1920x1080.png", QSize(1920, 1080)));
    EXPECT_TRUE(ShootTable(*guest, "onlooker-placement-end-1024x768.png", QSize(1024, 768)));

    // bob's "复盘列表" lists the placement hand he has just played.
    int listed = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* list = dynamic_cast<TFormSaveListDlg*>(top);
            if (!list || !list->isVisible())
                continue;
            listed = list->ListViewMain->topLevelItemCount();
            EXPECT_TRUE(list->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/placement-save-list.png")));
            list->reject();
        }
    });
    look.start(50);
    m_Bob->GetTable()->OnTableButton(m_Bob->GetHgeData()->m_Buttons[CHgeData::ButtonSaveList]);
    EXPECT_TRUE(ProcessUntil([&] { return listed >= 0 || AnyTextHolds(m_Boxes, L"没有可复盘"); }))
        << m_Server.ReadOutput();
    look.stop();
    EXPECT_EQ(listed, 1);

    // bob leaves his game: the watch ends, and the guest's line is drawn as
    // before it, "详情" clear of its end.
    ASSERT_TRUE(m_Bob->GetGameSocket()->SendJSON(0, R"({"proto":"leave_table"})"));
    ASSERT_TRUE(ProcessUntil([&] { return watcher.m_MasterUid == 0; })) << m_Server.ReadOutput();
    EXPECT_FALSE(InPlacementMatch(seen, watcher));
    const auto after = ownLine("onlooker-guest-after-watch.png");
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second.width, before.second.width);
    ASSERT_TRUE(details.IsVisible());
    EXPECT_GE(details.GetScreenX(), after.second.x + after.second.width);
    EXPECT_TRUE(ShootTable(*guest, "onlooker-guest-after-watch-1024x768.png", QSize(1024, 768)));
    CloseLobbyWindows({&guest});
}
