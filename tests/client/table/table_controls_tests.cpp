// The table's controls: the play to beat, the selection check, which buttons
// show in each situation, and the button rows.

#include "table_fixture.h"

#include "client/main/CGameData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The tags of the visible buttons, in increasing order; a disabled one is
// marked with a minus sign.
std::vector<int> VisibleButtons(const TableFixture& f)
{
    // Reads every entry of m_Buttons, so the built fixture must have all of them set; a disabled
    // button adds its tag negated.
    std::vector<int> tags;
    for (const CHgeWindow* button : f.hgeData.m_Buttons) {
        if (button->IsVisible())
            tags.push_back(button->IsEnabled() ? button->GetTag() : -button->GetTag());
    }
    // Sorting by absolute value keeps tags in increasing order whatever their sign, so {155, -154}
    // becomes {-154, 155}.
    std::sort(tags.begin(), tags.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
    return tags;
}

// Writes both challenge scores on the own player; the cases use this to put the player in a
// challenge.
void SetChallenge(CPlayerList& players, int64_t self, int64_t adversary)
{
    players.m_Self->m_GameData.m_Items[CGameData::ChallengeSelf] = self;
    players.m_Self->m_GameData.m_Items[CGameData::ChallengeAdversary] = adversary;
}

}  // namespace

TEST(TableControls, ThePlayToBeatIsTheLatestPlayBeforeTheTurnSeat)
{
    // Each case holds the turn seat, the cards each seat has on the table, and the play the turn
    // seat must beat.
    struct Case {
        const char* name;
        int turn;
        std::vector<std::pair<int, std::vector<uint8_t>>> played;  // seat, cards
        std::vector<uint8_t> toBeat;
    };
    // The search walks back from the seat before the turn seat and skips seats with nothing
    // played. For turn 0 it reads seat 3, then 2, then 1, and never the turn seat itself; for turn
    // 2 it reads seat 1 first. A turn of -1 or 9 gives no play.
    const Case cases[] = {
        {"the seat before", 0, {{3, {Card(0, 4), Card(1, 4)}}, {2, {Card(0, 6)}}}, {Card(0, 4), Card(1, 4)}},
        {"after one pass", 0, {{2, {Card(0, 6), Card(1, 6), Card(2, 6)}}, {1, {Card(0, 1)}}},
         {Card(0, 6), Card(1, 6), Card(2, 6)}},
        {"after two passes", 0, {{1, {Card(0, 1)}}}, {Card(0, 1)}},
        {"after three passes the seat leads", 0, {}, {}},
        {"another turn seat", 2, {{1, {Card(3, 7)}}, {0, {Card(3, 9)}}}, {Card(3, 7)}},
        {"no turn", -1, {{3, {Card(0, 4)}}}, {}},
        {"a turn seat out of range reads as none", 9, {{3, {Card(0, 4)}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture f;
        f.clientData.m_TurnSeat = c.turn;
        // Cards go to the front of each seat's row, and a row left untouched counts as no play.
        for (const auto& [seat, cards] : c.played)
            std::copy(cards.begin(), cards.end(), f.clientData.m_Played[seat].begin());
        uint8_t buffer[27] = {};
        // The buffer is zero-filled, and only the first count entries are compared.
        const int count = f.table.GetPlayToBeat(buffer);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), c.toBeat);
        // A null buffer returns the same count without writing anything.
        EXPECT_EQ(f.table.GetPlayToBeat(nullptr), count);
        EXPECT_EQ(f.table.HasPlayToBeat(), count > 0);
    }
}

TEST(TableControls, TheSelectionMustBeatThePlayOnTheTable)
{
    // Card(0,3) and the next two ranks, under the names given here, start the runs below.
    const uint8_t four4 = Card(0, 3), three5 = Card(0, 4), five6 = Card(0, 5);
    struct Case {
        const char* name;
        std::vector<uint8_t> toBeat;
        std::vector<uint8_t> selected;
        bool playable;
    };
    // These cases show the rules. The selection must match the pattern on the table and be higher.
    // When leading, any allowed pattern passes, and a run needs five singles. Five of a kind beats
    // four of a higher rank, four jokers beat five of a kind, and six of a kind does not beat four
    // jokers.
    const Case cases[] = {
        {"nothing selected", {Card(0, 4)}, {}, false},
        {"a higher single", {Card(0, 4)}, {Card(1, 7)}, true},
        {"a lower single", {Card(0, 7)}, {Card(1, 4)}, false},
        {"a pair against a single", {Card(0, 4)}, {Card(1, 7), Card(2, 7)}, false},
        {"leading: any allowed pattern", {}, {Card(1, 7), Card(2, 7)}, true},
        {"leading: a run of four singles is no pattern", {}, {four4, three5, five6, Card(0, 6)}, false},
        {"leading: a run of five singles", {}, {four4, three5, five6, Card(0, 6), Card(0, 7)}, true},
        {"five of a kind beats four higher", {Card(0, 12), Card(1, 12), Card(2, 12), Card(3, 12)},
         {Card(0, 3), Card(1, 3), Card(2, 3), Card(3, 3), Card(0, 3)}, true},
        {"four jokers beat everything", {Card(0, 12), Card(1, 12), Card(2, 12), Card(3, 12), Card(0, 12)},
         {kSmallJoker, kSmallJoker, kBigJoker, kBigJoker}, true},
        {"nothing beats four jokers", {kSmallJoker, kSmallJoker, kBigJoker, kBigJoker},
         {Card(0, 3), Card(1, 3), Card(2, 3), Card(3, 3), Card(0, 3), Card(1, 3)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture f;
        f.clientData.m_TurnSeat = 0;
        // Seat 3 is the seat before turn seat 0, so its row is the play to beat.
        std::copy(c.toBeat.begin(), c.toBeat.end(), f.clientData.m_Played[3].begin());
        std::copy(c.selected.begin(), c.selected.end(), f.clientData.m_Hands[0].begin());
        // The extra unselected card after the selection checks that only flagged cards are
        // returned.
        f.clientData.m_Hands[0][c.selected.size()] = Card(2, 11);  // one card more, not selected
        std::fill_n(f.clientData.m_Selected[0].begin(), c.selected.size(), 1);
        uint8_t buffer[27] = {};
        // The count equals the selection size, and the cards come back in their hand order.
        EXPECT_EQ(f.table.GetSelectedCards(buffer), static_cast<int>(c.selected.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.selected.size()), c.selected);
        EXPECT_EQ(f.table.CanPlaySelection(), c.playable);
    }
    // Selected cards of another seat's row count when that seat is to move;
    // a turn seat out of range has none.
    TableFixture f;
    // Selection is read from the turn seat's row. Seat 2's one flagged card counts while seat 2
    // moves, and a turn of -1 or 4 reads no row at all.
    f.clientData.m_Hands[2][0] = Card(0, 1);
    f.clientData.m_Selected[2][0] = 1;
    f.clientData.m_TurnSeat = 2;
    EXPECT_EQ(f.table.GetSelectedCards(nullptr), 1);
    f.clientData.m_TurnSeat = -1;
    EXPECT_EQ(f.table.GetSelectedCards(nullptr), 0);
    f.clientData.m_TurnSeat = 4;
    EXPECT_EQ(f.table.GetSelectedCards(nullptr), 0);
    // With the turn seat out of range, the swap prop cannot be used either.
    EXPECT_FALSE(f.table.CanSwapCard());
}

TEST(TableControls, OnlyTheButtonsThatMakeSenseShow)
{
    // The visible lists use the dispatcher's tags, such as 151 start, 154 play, 155 pass, 156
    // hint, 163 previous trick, 164 settings and 182 full screen.
    struct Case {
        const char* name;
        std::function<void(TableFixture&)> set;
        std::vector<int> visible;  // negative: shown but disabled
    };
    // Taken together, the play button needs a playable selection, and pass and hint need a play to
    // beat. The swap prop is enabled with one card selected but not with two. A placement match
    // hides resign (153), a sent start hides start, full screen adds close (181) and minimise
    // (183), and a replay shows only its four buttons, disabled toward the end already reached.
    const Case cases[] = {
        {"offline, idle", [](TableFixture&) {}, {151, 164, 182}},
        {"offline, own turn, nothing selected",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             // Clearing the selection leaves the own turn with nothing to play, so 154 shows
             // disabled.
             f.clientData.m_Selected = {};
         },
         {-154, 155, 156, 163, 164, 182}},
        {"own turn, leading: pass and hint disabled",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             // With nothing on the table the own seat leads, so there is nothing to pass on or
             // hint at.
             f.clientData.m_Played = {};
         },
         {154, -155, -156, 163, 164, 182}},
        {"own turn, a beating pair selected, the hint library loaded",
         [](TableFixture& f) { SetMidHand(f.clientData); },
         {154, 155, 156, 163, 164, 182}},
        {"own turn with both props, one card selected",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_Selected = {};
             // Exactly one card is selected, which is not playable here, so play is disabled while
             // the swap prop (201) is enabled.
             f.clientData.m_Selected[0][4] = 1;
             f.hgeData.m_ShowRedealButton = true;
             f.hgeData.m_ShowSwapCardButton = true;
         },
         {-154, 155, 156, 163, 164, 182, 200, 201}},
        {"own turn with the swap prop, two cards selected",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             // The mid-hand selection of two cards leaves the swap prop shown but disabled.
             f.hgeData.m_ShowSwapCardButton = true;
         },
         {154, 155, 156, 163, 164, 182, -201}},
        {"another seat's turn",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_TurnSeat = 1;
         },
         {163, 164, 182}},
        {"watching another player's hand, online",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_Online = true;
             // At a table, the own play buttons stay hidden even though the hand is mid-play, and
             // the leave button (178) shows.
             f.players.m_TableIndex = 2;
             f.players.m_MasterUid = 77;
         },
         {163, 164, 178, 182, 184, 188, 191}},
        {"online in the lobby, forum account",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             f.players.m_ForumUid = 12;
         },
         {151, 164, 182, 184, 188, 190, 191, 198, 199}},
        {"online guest, right panel hidden",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             f.clientData.m_RightPanelShown = false;
             f.players.m_Guest = true;
         },
         {151, 164, 182, 184, 187, 191, 198}},
        {"online in a challenge",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             SetChallenge(f.players, 3, 2);
         },
         {151, 153, 164, 182, 184, 188, 191, 198, 199}},
        {"online in a challenge during a placement match",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             SetChallenge(f.players, 300, 200);
             f.clientData.m_Placement.m_InitJf = 100;
         },
         {151, 164, 182, 184, 188, 191, 198, 199}},
        {"at a table, idle",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             f.players.m_TableIndex = 5;
         },
         {151, 164, 178, 182, 184, 188, 191}},
        {"at a table, the own start sent",
         [](TableFixture& f) {
             f.clientData.m_Online = true;
             f.players.m_TableIndex = 5;
             // The own ready hand being visible marks the start as sent, which hides 151.
             f.hgeData.m_ReadyHands[0]->SetVisible(true);
         },
         {164, 178, 182, 184, 188, 191}},
        {"full screen", [](TableFixture& f) { f.fullScreen = true; }, {151, 164, 181, 182, 183}},
        {"replay at its start",
         [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_Online = true;
             f.clientData.m_ReplayFile = L"/tmp/r.qns";
             // With two plays and the replay at its start, first and back are disabled; at
             // position 2, next and last are disabled instead.
             f.clientData.m_Replay.m_Plays.resize(2);
         },
         {-194, -195, 196, 197}},
        {"replay at its end",
         [](TableFixture& f) {
             f.clientData.m_ReplayFile = L"/tmp/r.qns";
             f.clientData.m_Replay.m_Plays.resize(2);
             f.clientData.m_Replay.m_ReplayPosition = 2;
         },
         {194, 195, -196, -197}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture f;
        ASSERT_TRUE(f.Build());
        // The hint cases depend on the hint library loaded from the program folder, so a missing
        // library fails here first.
        ASSERT_TRUE(f.clientData.m_CardTip.IsLoaded()) << "the program folder's hint library";
        // The case's changes run after Build, and then the buttons are refreshed once before they
        // are read.
        c.set(f);
        f.table.UpdateButtons();
        EXPECT_EQ(VisibleButtons(f), c.visible);
    }
}

TEST(TableControls, TheLobbyBarsFollowTheChallengeState)
{
    struct Case {
        const char* name;
        // Each case holds the conditions for the bars: challenge scores set, at a table, a
        // placement match, a level table known, and the play type.
        bool challenge, atTable, placement, levelsKnown;
        int playType;
        bool playerBar, challengeBars;
    };
    // Bar 0 shows only with levels known, no challenge, in the lobby and play type 1. Bars 2 and 3
    // show only in a challenge under the same conditions and without a placement match. Seat bar 0
    // stays hidden in every case.
    const Case cases[] = {
        {"levels known, no challenge", false, false, false, true, 1, true, false},
        {"in a challenge", true, false, false, true, 1, false, true},
        {"no level table", true, false, false, false, 1, false, false},
        {"at a table", false, true, false, true, 1, false, false},
        {"another play type", false, false, false, true, 2, false, false},
        {"placement match", true, false, true, true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture f;
        ASSERT_TRUE(f.Build());
        if (c.challenge)
            SetChallenge(f.players, 300, 200);
        // The test uses a table index of -1 for not at a table, and a max level of -1 for no level
        // table.
        f.players.m_TableIndex = c.atTable ? 1 : -1;
        f.clientData.m_Placement.m_InitJf = c.placement ? 100 : 0;
        f.players.m_MaxLevel = c.levelsKnown ? 12 : -1;
        f.clientData.m_PlayType = c.playType;
        f.table.UpdateButtons();
        EXPECT_EQ(f.hgeData.m_Bars[0]->IsVisible(), c.playerBar);
        EXPECT_EQ(f.hgeData.m_Bars[2]->IsVisible(), c.challengeBars);
        EXPECT_EQ(f.hgeData.m_Bars[3]->IsVisible(), c.challengeBars);
        EXPECT_FALSE(f.hgeData.m_SeatBars[0]->IsVisible());
    }
}

TEST(TableControls, TheButtonRowsLineUp)
{
    // The fixture's 1200 by 800 window is the frame that the right-to-left and bottom positions
    // below are measured from.
    TableFixture f(1200, 800);
    ASSERT_TRUE(f.Build());
    f.clientData.m_Online = true;
    f.players.m_ForumUid = 3;
    f.fullScreen = true;
    f.table.UpdateButtons();
    // The top row, right to left: panel, close, restore, minimise, a gap,
    // forum, ranking, energy.
    const CHgeData::ButtonIndex order[] = {CHgeData::ButtonRightHide, CHgeData::ButtonWindowClose,
                                           CHgeData::ButtonWindowRestore, CHgeData::ButtonWindowMin,
                                           CHgeData::ButtonBbs, CHgeData::ButtonRanking, CHgeData::ButtonUseEnergy};
    // Starting at the right edge, each button steps left by its screen width plus a 4-pixel gap,
    // with 4 more before the forum button. A first button 30 screen pixels wide lands at
    // trunc(1200 - 34) = 1166. Positions are compared truncated because x is summed in floats.
    float x = 1200;
    for (CHgeData::ButtonIndex index : order) {
        const CHgeWindow* button = f.Button(index);
        SCOPED_TRACE(QString::fromStdWString(button->GetName()).toStdString());
        x -= button->GetScreenWidth() + 4;
        if (index == CHgeData::ButtonBbs)
            x -= 4;
        EXPECT_EQ(button->GetX(), std::trunc(x));
        // Every top-row button sits 4 pixels from the top.
        EXPECT_EQ(button->GetY(), 4);
    }
    // Settings in the corner, the previous-trick button beside it.
    const CHgeWindow* settings = f.Button(CHgeData::ButtonUserSet);
    // The settings button ends 4 desktop-scaled pixels from the right edge.
    EXPECT_NEAR(settings->GetScreenRight(), 1200 - 4 * f.hgeData.m_Desktop->GetScale(), 0.01);
    const CHgeWindow* previous = f.Button(CHgeData::ButtonLookPrevious);
    // The previous-trick button ends 4 pixels left of the settings button.
    EXPECT_EQ(previous->GetX() + previous->GetWidth() + 4, settings->GetX());

    // The play row: centred, one and a half button widths apart, on one line.
    SetMidHand(f.clientData);
    f.hgeData.m_ShowRedealButton = true;
    f.table.UpdateButtons();
    const CHgeWindow* play = f.Button(CHgeData::ButtonOut);
    const CHgeWindow* hint = f.Button(CHgeData::ButtonTips);
    const CHgeWindow* pass = f.Button(CHgeData::ButtonCancel);
    // Centring is checked against the desktop width, not the window's 1200.
    const float W = f.hgeData.m_Desktop->GetWidth();
    EXPECT_FLOAT_EQ(play->GetY(), hint->GetY());
    EXPECT_FLOAT_EQ(pass->GetY(), hint->GetY());
    // Each step along the play row is 225.
    EXPECT_FLOAT_EQ(hint->GetX() - play->GetX(), 225);
    EXPECT_FLOAT_EQ(pass->GetX() - hint->GetX(), 225);
    // The row is centred when play.x plus pass's right edge equals the width, so the left margin
    // matches the right margin.
    EXPECT_NEAR(play->GetX() + (pass->GetX() + pass->GetWidth()), W, 0.01) << "centred";
    // The prop buttons beside the row's ends, centred on it.
    const CHgeWindow* redeal = f.Button(CHgeData::ButtonRedeal);
    // Redeal sits 8 pixels right of pass with its vertical centre on the hint button's centre, and
    // swap sits 8 pixels left of play at redeal's height.
    EXPECT_FLOAT_EQ(redeal->GetX(), pass->GetX() + pass->GetWidth() + 8);
    EXPECT_FLOAT_EQ(redeal->GetY() + redeal->GetHeight() / 2, hint->GetY() + hint->GetHeight() / 2);
    const CHgeWindow* swap = f.Button(CHgeData::ButtonSwapCards);
    EXPECT_FLOAT_EQ(swap->GetX() + swap->GetWidth() + 8, play->GetX());
    EXPECT_FLOAT_EQ(swap->GetY(), redeal->GetY());

    // The replay row along the bottom, right to left from 24 pixels in, on
    // the strip below the desktop.
    f.clientData.m_ReplayFile = L"/tmp/r.qns";
    f.table.UpdateButtons();
    // The replay row starts 24 pixels in from the right and steps left by each button's width plus
    // 4.
    x = 1200 - 24;
    for (CHgeData::ButtonIndex index : {CHgeData::ButtonReplayLast, CHgeData::ButtonReplayNext,
                                        CHgeData::ButtonReplayPrevious, CHgeData::ButtonReplayFirst}) {
        const CHgeWindow* button = f.Button(index);
        x -= button->GetWidth() + 4;
        EXPECT_EQ(button->GetX(), std::trunc(x));
        // Button bottoms sit 4 pixels above the window's bottom at 800, which is below the
        // desktop.
        EXPECT_EQ(button->GetY(), 800 - 4 - button->GetHeight());
    }

    // The start button moves beyond the own last play.
    f.clientData.m_ReplayFile.clear();
    // After the replay and the game are cleared, seat 0 gets a two-card play, and the start button
    // moves to 189 right of the second played card's x.
    f.clientData.ResetGame();
    f.clientData.m_Played[0][0] = Card(0, 3);
    f.clientData.m_Played[0][1] = Card(1, 3);
    f.table.UpdateButtons();
    EXPECT_FLOAT_EQ(f.Button(CHgeData::ButtonStart)->GetX(), f.hgeData.m_PlayedCards[0][1]->GetX() + 189);
}

TEST(TableControls, TheRightPanelIsShownOrHiddenOnlyOnAChange)
{
    // The panel starts shown, so showing it again makes no call; this first call is also made
    // while offline.
    TableFixture f;
    ASSERT_TRUE(f.Build());
    ASSERT_TRUE(f.clientData.m_RightPanelShown);
    f.table.ShowRightPanel(true);
    EXPECT_TRUE(f.rightPanelCalls.empty());
    f.clientData.m_Online = true;
    // Online, hiding is a change. It makes one hook call with false, clears the flag, and refits
    // the layout so the show button appears.
    f.table.ShowRightPanel(false);
    EXPECT_EQ(f.rightPanelCalls, std::vector<bool>{false});
    EXPECT_FALSE(f.clientData.m_RightPanelShown);
    EXPECT_TRUE(f.Button(CHgeData::ButtonRightShow)->IsVisible()) << "refitted, buttons updated";
    // A second hide is no change and makes no further call.
    f.table.ShowRightPanel(false);
    EXPECT_EQ(f.rightPanelCalls.size(), 1u);
}
