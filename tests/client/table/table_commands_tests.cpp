// The table button dispatcher and its one-line commands, and the start,
// challenge and resign commands with each page result and box answer.

#include "table_play_fixture.h"

#include "client/table/ChallengePage.h"
#include "platform/core/messagebox_style.h"
#include "util/files.h"

#include <gtest/gtest.h>

namespace {

// Every command the dispatcher can run, recorded instead of run.
class CCommandTable : public CTableServices, public CCallRecorder {
public:
    using CTableServices::CTableServices;
    // Each override records its name and arguments instead of acting, so the dispatcher test can
    // compare strings such as "StartGame(0)"; full-screen toggling is not overridden here and
    // shows up on the lobby's recorder instead.
    void StartGame(int option) override { Record("StartGame", option); }
    void Challenge() override { Record("Challenge"); }
    void Resign() override { Record("Resign"); }
    void PlayCards() override { Record("PlayCards"); }
    void PassTurn() override { Record("PassTurn"); }
    void ShowHint() override { Record("ShowHint"); }
    void AnalyseCards() override { Record("AnalyseCards"); }
    void ShowPreviousTrick() override { Record("ShowPreviousTrick"); }
    void ShowUserSettings() override { Record("ShowUserSettings"); }
    void RequestRoomTables() override { Record("RequestRoomTables"); }
    void LeaveTable() override { Record("LeaveTable"); }
    void CloseWindow() override { Record("CloseWindow"); }
    void MinimizeWindow() override { Record("MinimizeWindow"); }
    void RequestRankingList() override { Record("RequestRankingList"); }
    void ChangePassword() override { Record("ChangePassword"); }
    // Records its argument, so true is listed as "Relogin(1)", and reports false without doing
    // anything else.
    bool Relogin(bool relogin) override
    {
        Record("Relogin", relogin);
        return false;
    }
    void ShowRightPanelButton() override { Record("ShowRightPanelButton"); }
    void HideRightPanelButton() override { Record("HideRightPanelButton"); }
    void ShowHelp() override { Record("ShowHelp"); }
    void ShowWebAccount() override { Record("ShowWebAccount"); }
    void ShowEnergyMarket() override { Record("ShowEnergyMarket"); }
    void ConvertReferrerScore() override { Record("ConvertReferrerScore"); }
    void ReplayRestart() override { Record("ReplayRestart"); }
    void ReplayStepBack() override { Record("ReplayStepBack"); }
    void ReplayStep() override { Record("ReplayStep"); }
    void ReplayToEnd() override { Record("ReplayToEnd"); }
    void RequestUserDetails() override { Record("RequestUserDetails"); }
    void RequestSaveList() override { Record("RequestSaveList"); }
    void UseRedealProp() override { Record("UseRedealProp"); }
    void UseSwapCardProp() override { Record("UseSwapCardProp"); }
};

// A level row with the same costs at every level: 500 points to move up, 20 and 30 challenge
// points for self and adversary, and a challenge price of 50 points or 800 energy. The start,
// challenge and page cases below are built on these numbers.
qnp::CGameKavrelSingleLevel Level(int level, std::string title)
{
    qnp::CGameKavrelSingleLevel row;
    row.level = static_cast<uint8_t>(level);
    row.title = std::move(title);
    row.score_up = 500;
    row.challenge_jf_self = 20;
    row.challenge_jf_adversary = 30;
    row.challenge_expense = 50;
    row.challenge_expense_energy = 800;
    return row;
}

// Idle in the lobby with the start button usable, level 5 with 600 points
// (the challenge offer is due), energy 1000, levels 0..9 known.
void SetIdle(PlayFixture& f)
{
    // A failed assertion here ends only this helper, because gtest fatal assertions return from
    // the function they are in; the calling test runs on.
    ASSERT_TRUE(f.Build());
    f.clientData.m_Online = true;
    f.clientData.m_TemplateFolder = BuiltProgramFolder() + L"templates\\";
    // Rows exist for every level 0..9, so the level-5 player has both its own row and the next
    // one, and level 9 is the top.
    f.players.m_MaxLevel = 9;
    for (int level = 0; level <= 9; ++level)
        f.players.m_Levels[level] = Level(level, "level " + std::to_string(level));
    // 600 points clears the rows' 500 needed to move up, and 1000 energy clears the 800 energy
    // price. A win count of 3 keeps the player off the new-player placement path, which the cases
    // reach by zeroing both level and wins.
    f.Item(CGameData::Dw) = 5;
    f.Item(CGameData::Jf) = 600;
    f.Item(CGameData::Energy) = 1000;
    f.Item(CGameData::Win) = 3;
    // Refreshing the buttons makes the start button visible. It is then enabled directly, because
    // the start cases depend on it being usable.
    f.table.UpdateButtons();
    ASSERT_TRUE(f.Button(CHgeData::ButtonStart)->IsVisible());
    f.Button(CHgeData::ButtonStart)->SetEnabled(true);
}

}  // namespace

TEST(TableButtons, EachButtonRunsItsCommand)
{
    // The command table runs no command, so each tag's dispatch is seen only as a recorded call.
    TableFixtureOf<CCommandTable> f;
    ASSERT_TRUE(f.Build());
    const std::vector<std::pair<int, std::string>> table = {
        {151, "StartGame(0)"},          {152, "Challenge()"},           {153, "Resign()"},
        {154, "PlayCards()"},           {155, "PassTurn()"},            {156, "ShowHint()"},
        {157, "AnalyseCards()"},        {163, "ShowPreviousTrick()"},   {164, "ShowUserSettings()"},
        {177, "RequestRoomTables()"},   {178, "LeaveTable()"},          {181, "CloseWindow()"},
        {182, "ToggleFullScreen()"},    {183, "MinimizeWindow()"},      {184, "RequestRankingList()"},
        {185, "ChangePassword()"},      {186, "Relogin(1)"},            {187, "ShowRightPanelButton()"},
        {188, "HideRightPanelButton()"}, {189, "ShowHelp()"},           {190, "ShowWebAccount()"},
        {191, "ShowEnergyMarket()"},    {192, "ConvertReferrerScore()"}, {194, "ReplayRestart()"},
        {195, "ReplayStepBack()"},      {196, "ReplayStep()"},          {197, "ReplayToEnd()"},
        {198, "RequestUserDetails()"},  {199, "RequestSaveList()"},     {200, "UseRedealProp()"},
        {201, "UseSwapCardProp()"},
    };
    CHgeWindow button(nullptr, nullptr, L"button", CHgeWindow::ButtonKind, 0, nullptr);
    // Sweeps every tag from 140 to 210, not just the mapped ones. A tag with no row in the table
    // must record nothing, yet every button press, mapped or not, must clear the F12 count.
    for (int command = 140; command <= 210; ++command) {
        SCOPED_TRACE(command);
        CHgeWindow window(nullptr, nullptr, L"button", CHgeWindow::ButtonKind, command, nullptr);
        // Set to 3 before each press so that the clear to 0 can be seen.
        f.hgeData.m_F12Count = 3;
        f.table.ClearCalls();
        f.lobby.ClearCalls();
        f.table.OnTableButton(&window);
        std::vector<std::string> calls = f.table.m_Calls;
        // The full-screen toggle lands on the lobby services, so it is merged into the table's
        // calls before comparing.
        for (const std::string& call : f.lobby.CallsOf("ToggleFullScreen"))
            calls.push_back(call);
        const auto row = std::find_if(table.begin(), table.end(), [command](const auto& r) { return r.first == command; });
        EXPECT_EQ(calls, row == table.end() ? std::vector<std::string>{} : std::vector<std::string>{row->second});
        EXPECT_EQ(f.hgeData.m_F12Count, 0);
    }

    // Busy with a self-update, or a window that is no button: nothing.
    CHgeWindow start(nullptr, nullptr, L"button start", CHgeWindow::ButtonKind, 151, nullptr);
    // Both windows carry tag 151, the start button's tag, so they would start a game if they were
    // dispatched; this one is of kind 3, not ButtonKind.
    CHgeWindow card(nullptr, nullptr, L"virtual pai", 3, 151, nullptr);
    f.table.ClearCalls();
    f.hgeData.m_F12Count = 3;
    // During a self-update the press is dropped.
    f.clientData.m_Updating = true;
    f.table.OnTableButton(&start);
    f.clientData.m_Updating = false;
    // The non-button window is ignored, and so is a null window.
    f.table.OnTableButton(&card);
    f.table.OnTableButton(nullptr);
    EXPECT_TRUE(f.table.m_Calls.empty());
    // None of the dropped presses clears the F12 count, unlike each dispatched one above.
    EXPECT_EQ(f.hgeData.m_F12Count, 3);
}

TEST(TableButtons, TheOneLineCommands)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    f.clientData.m_Online = true;
    // Two calls leave the view shown rather than toggling it, and each call counts once in the
    // usage counter.
    f.table.ShowPreviousTrick();
    f.table.ShowPreviousTrick();
    EXPECT_TRUE(f.clientData.m_PrevTrickShown);
    EXPECT_EQ(f.Counter("btn_lookprev"), 2);
    // While the previous trick is shown, the play button and the first turn clock are dimmed to
    // alpha 64.
    EXPECT_EQ(f.Button(CHgeData::ButtonOut)->GetAlpha(), 64);
    EXPECT_EQ(f.hgeData.m_TurnClocks[0]->GetAlpha(), 64);
    // A play ends the view.
    f.table.ApplyPlay(PlayFixture::Play(1, {}, 2), true);
    // Applying a play closes the view and brings the play button back to full alpha, 255.
    EXPECT_FALSE(f.clientData.m_PrevTrickShown);
    EXPECT_EQ(f.Button(CHgeData::ButtonOut)->GetAlpha(), 255);

    // Hiding a hidden panel still counts.
    f.clientData.m_RightPanelShown = false;
    // The panel is already hidden, so neither call reaches the right-panel hook, but both calls
    // are counted.
    f.table.HideRightPanelButton();
    f.table.HideRightPanelButton();
    EXPECT_EQ(f.Counter("btn_hide_right"), 2);
    EXPECT_TRUE(f.rightPanelCalls.empty());
    // Showing does reach the hook, once, with true.
    f.table.ShowRightPanelButton();
    EXPECT_EQ(f.Counter("btn_show_right"), 1);
    EXPECT_EQ(f.rightPanelCalls, (std::vector<bool>{true}));

    // Closing is passed on to the lobby's main window.
    f.table.CloseWindow();
    EXPECT_EQ(f.lobby.CallsOf("CloseMainWindow").size(), 1u);
}

TEST(TableStart, TheStartCommandOffersItsPagesAndSendsTheChosenOption)
{
    // Each case holds a state change made after SetIdle, what the recording lobby returns from the
    // page, the start options expected on the game connection, and how many pages should open.
    struct Case {
        const char* name;
        std::function<void(PlayFixture&)> set;
        std::wstring pageResult;
        std::vector<int> sent;
        int pages;
    };
    // From the idle state (level 5, 600 points), chall_jf sends option 1 and chall_energy sends 2.
    // Cancel sends 0 from level 4 up but nothing below it, and an empty answer sends nothing.
    // Without a page, a plain start sends 0, while a missing level row, an open page or a hidden
    // start button send nothing. A new player's placement page answered with join sends 3.
    const Case cases[] = {
        {"the challenge page, points", [](PlayFixture&) {}, L"chall_jf", {1}, 1},
        {"the challenge page, energy", [](PlayFixture&) {}, L"chall_energy", {2}, 1},
        {"cancel at level 4 and above keeps playing", [](PlayFixture&) {}, L"cancel", {0}, 1},
        {"cancel below level 4 starts nothing",
         [](PlayFixture& f) {
             // Level 3 still gets the challenge page, since 600 points clears the 500, but
             // cancelling it sends nothing.
             f.Item(CGameData::Dw) = 3;
         },
         L"cancel", {}, 1},
        {"the page closed otherwise", [](PlayFixture&) {}, L"", {}, 1},
        {"one point short: a plain start", [](PlayFixture& f) { f.Item(CGameData::Jf) = 499; }, L"", {0}, 0},
        {"at the highest level: a plain start", [](PlayFixture& f) { f.Item(CGameData::Dw) = 9; }, L"", {0}, 0},
        {"play type other than 1: a plain start", [](PlayFixture& f) { f.clientData.m_PlayType = 2; }, L"", {0}, 0},
        {"at a table: a plain start", [](PlayFixture& f) { f.players.m_TableIndex = 4; }, L"", {0}, 0},
        {"no row for the next level: nothing", [](PlayFixture& f) { f.players.m_Levels.erase(6); }, L"", {}, 0},
        {"no row for the own level: nothing", [](PlayFixture& f) { f.players.m_Levels.erase(5); }, L"", {}, 0},
        {"a page already open: nothing", [](PlayFixture& f) { f.lobby.m_WebDialogOpen = true; }, L"chall_jf", {},
         0},
        {"the start button hidden: nothing",
         [](PlayFixture& f) { f.Button(CHgeData::ButtonStart)->SetVisible(false); }, L"", {}, 0},
        {"a new player: the placement page, join",
         [](PlayFixture& f) {
             // Level 0 with no wins and a placement starting score marks a new player. The option
             // sent on join is 3, not the status id set here.
             f.Item(CGameData::Dw) = 0;
             f.Item(CGameData::Win) = 0;
             f.clientData.m_Placement.m_InitJf = 60;
             f.clientData.m_Placement.m_StatusId = 0x203;
         },
         L"join", {3}, 1},
        {"a new player who closes the placement page",
         [](PlayFixture& f) {
             // With the placement page closed, which is an empty answer, nothing is sent.
             f.Item(CGameData::Dw) = 0;
             f.Item(CGameData::Win) = 0;
             f.clientData.m_Placement.m_InitJf = 60;
         },
         L"", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture, and its set step runs after SetIdle so it overrides the
        // idle state.
        PlayFixture f;
        SetIdle(f);
        c.set(f);
        f.lobby.m_WebDialogResult = c.pageResult;
        f.table.StartGame(0);
        EXPECT_EQ(f.SentStartOptions(), c.sent);
        // Only RunWebDialog calls count as pages.
        EXPECT_EQ(static_cast<int>(f.lobby.CallsOf("RunWebDialog").size()), c.pages);
    }
}

// The placement offer reads the own match only: a guest that watched one is
// not offered it, whatever its page would answer.
TEST(TableStart, AMatchAWatchBroughtIsNoPlacementOffer)
{
    PlayFixture f;
    SetIdle(f);
    f.Item(CGameData::Dw) = 0;
    f.Item(CGameData::Win) = 0;
    // The guest's only placement data comes from watching uid 4242's match. That data must not
    // bring up the placement page or send its status id 0x14 as an option.
    f.players.m_Guest = true;
    f.clientData.m_WatchedPlacement.m_InitJf = 60;
    f.clientData.m_WatchedPlacement.m_StatusId = 0x14;
    f.clientData.m_WatchedPlacementUid = 4242;
    f.lobby.m_WebDialogResult = L"join";
    f.table.StartGame(0);
    for (const std::string& page : f.lobby.CallsOf("RunWebDialog"))
        EXPECT_EQ(page.find("newbiedingjisai"), std::string::npos) << page;
    for (int option : f.SentStartOptions())
        EXPECT_NE(option, 0x14);
}

TEST(TableStart, TheChallengePageShowsTheLevelsAndTheEnergyChoiceWhenItIsPaid)
{
    // The builder replaces each marker. The energy block is replaced only when energy is
    // affordable, the cancel text only when it is asked for, and the last marker takes the page's
    // font size.
    const std::wstring page = L"<!-- CURRENT_LEVEL -->|<!-- NEXT_LEVEL -->|<!-- SELF_JF -->|<!-- ADVERSARY_JF -->|"
                              L"<!-- EXPENSE -->|<!-- USE_JF -->|<!--UE_START USE_ENERGY UE_END-->|"
                              L"<!-- CANCEL_CHALLENGE_TEXT -->|<!-- WEBFONTSIZE -->";
    ChallengePageValues values;
    // Titles with markup characters come out escaped and in bold: "<b>" becomes "&lt;b&gt;" and
    // "&" becomes "&amp;".
    values.current = Level(3, "新<b>手");
    values.next = Level(4, "高手&");
    values.level = 3;
    // This is one below the next row's 800 energy price, so the energy marker stays as it is, and
    // level 3 picks the first cancel text.
    values.energy = 799;
    values.withCancelText = true;
    EXPECT_EQ(BuildChallengePage(page, values),
              L"<b>新&lt;b&gt;手</b>|<b>高手&amp;</b>|<b>20</b>|<b>30</b>|<b>50</b> 积分 或者 <b>800</b> 内力|"
              L"使用50积分挑战|<!--UE_START USE_ENERGY UE_END-->|放弃本次挑战|14");
    // Exactly 800 is enough to offer energy, and level 4 switches to the other cancel text.
    values.energy = 800;
    values.level = 4;
    // With DPI scaling, the font size 14 becomes 14 × 1.5 = 21.
    values.dpiScaled = true;
    values.dpiScale = 1.5f;
    EXPECT_EQ(BuildChallengePage(page, values),
              L"<b>新&lt;b&gt;手</b>|<b>高手&amp;</b>|<b>20</b>|<b>30</b>|<b>50</b> 积分 或者 <b>800</b> 内力|"
              L"使用50积分挑战| 使用800内力挑战 |放弃挑战，继续积分赛|21");
    // Without the cancel text, its marker is left in the page.
    values.withCancelText = false;
    EXPECT_NE(BuildChallengePage(page, values).find(L"<!-- CANCEL_CHALLENGE_TEXT -->"), std::wstring::npos);
}

TEST(TableStart, ChallengeAndResign)
{
    // Each case holds the state change, whether to resign rather than challenge, the page answer,
    // the queued message-box answers and the start options expected.
    struct Case {
        const char* name;
        std::function<void(PlayFixture&)> set;
        bool resign;
        std::wstring pageResult;
        std::vector<int> answers;
        std::vector<int> sent;
    };
    const auto inChallenge = [](PlayFixture& f) {
        f.Item(CGameData::ChallengeSelf) = 10;
        f.Item(CGameData::ChallengeAdversary) = 10;
    };
    // A direct challenge sends 1 or 2 like the start page, but nothing on cancel; while a
    // challenge runs it falls back to a plain start, 0. Resigning sends option 9 only when a
    // challenge runs and the box is answered IDYES. IDNO, or 32000 (which the timed-out case
    // uses), sends nothing.
    const Case cases[] = {
        {"challenge with points", [](PlayFixture&) {}, false, L"chall_jf", {}, {1}},
        {"challenge with energy", [](PlayFixture&) {}, false, L"chall_energy", {}, {2}},
        {"challenge page cancelled", [](PlayFixture&) {}, false, L"cancel", {}, {}},
        {"challenge while one runs: a plain start", inChallenge, false, L"", {}, {0}},
        {"challenge at a table: nothing", [](PlayFixture& f) { f.players.m_TableIndex = 1; }, false, L"chall_jf", {},
         {}},
        {"challenge without the next level's row: nothing", [](PlayFixture& f) { f.players.m_Levels.erase(6); },
         false, L"chall_jf", {}, {}},
        {"resign answered yes", inChallenge, true, L"", {IDYES}, {9}},
        {"resign answered no", inChallenge, true, L"", {IDNO}, {}},
        {"resign box timed out", inChallenge, true, L"", {32000}, {}},
        {"resign without a challenge: no box", [](PlayFixture&) {}, true, L"", {IDYES}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        SetIdle(f);
        c.set(f);
        f.lobby.m_WebDialogResult = c.pageResult;
        // Answers are queued per case. The resign case without a challenge queues IDYES, but no
        // box is shown to take it.
        f.lobby.m_MessageBoxAnswers.assign(c.answers.begin(), c.answers.end());
        if (c.resign)
            f.table.Resign();
        else
            f.table.Challenge();
        EXPECT_EQ(f.SentStartOptions(), c.sent);
    }
    // The resign box as the player sees it.
    PlayFixture f;
    SetIdle(f);
    inChallenge(f);
    f.lobby.m_MessageBoxAnswers = {IDNO};
    // The recorded call lists two numeric arguments, then the box title and the question text.
    f.table.Resign();
    EXPECT_EQ(f.lobby.CallsOf("ShowMessageBox"),
              (std::vector<std::string>{"ShowMessageBox(292,20000,认输,您确认要认输，放弃当前正在进行的挑战赛吗？)"}));
}
