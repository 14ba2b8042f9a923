// The own play and pass, their echoes, the turn order and its countdown, the
// automatic pass, and plays that must not touch the table.

#include "table_play_fixture.h"

#include "client/main/DealStep.h"

#include <gtest/gtest.h>

namespace {

// SetOwnTurn leaves exactly these two cards selected in the own hand, so every sent or played row
// built from them keeps this order.
const uint8_t JackSpades = Card(2, 10), JackHearts = Card(3, 10);  // the selected pair

// A snapshot of every row a play can change, compared in one step through the defaulted equality,
// so a rollback can be checked against a fixture that never predicted.
struct TableRows {
    CClientData::SeatRows hands, played, previous, selected;
    int turn;
    int plays;
    bool operator==(const TableRows&) const = default;
};

TableRows RowsOf(const CClientData& data)
{
    return {data.m_Hands, data.m_Played, data.m_PrevPlayed, data.m_Selected, data.m_TurnSeat, data.m_PlaysThisHand};
}

// The mid-hand of the fixture with the own pair of jacks selected and the
// buttons as the table shows them.
void SetOwnTurn(PlayFixture& f, bool online = true)
{
    // An ASSERT in a void helper only leaves the helper, so the calling test goes on after a
    // failed Build and reports its own failures too.
    ASSERT_TRUE(f.Build());
    f.clientData.m_Online = online;
    SetMidHand(f.clientData);
    f.table.SetTurn(0);
    // UpdateButtons is what makes the out button visible and enabled for the own turn; PlayCards
    // and PassTurn check it before they act.
    f.table.UpdateButtons();
    ASSERT_TRUE(f.Button(CHgeData::ButtonOut)->IsVisible());
    ASSERT_TRUE(f.Button(CHgeData::ButtonOut)->IsEnabled());
    // Drops what the setup recorded, so the counters, sounds and sends checked later come only
    // from the test's own calls.
    f.table.ClearCalls();
}

}  // namespace

TEST(TablePlay, AConfirmedPredictionKeepsTheCardsAndTakesTheServersNextSeat)
{
    PlayFixture f;
    SetOwnTurn(f);
    // A non-zero time-out count shows that a real own play resets it to 0.
    f.clientData.m_TimeoutCount = 2;
    f.table.PlayCards();

    const std::vector<qnp::CPaiOutPai> sent = f.SentPlays();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].seat, 0);
    // The client leaves the next seat to the server and sends -1.
    EXPECT_EQ(sent[0].nextSeat, -1);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].cards.begin(), sent[0].cards.begin() + sent[0].count),
              (std::vector<uint8_t>{JackSpades, JackHearts}));
    EXPECT_EQ(f.clientData.m_TimeoutCount, 0);
    EXPECT_EQ(f.Counter("btn_out"), 1);
    EXPECT_EQ(Row(f.clientData.m_Played[0]), (std::vector<uint8_t>{JackSpades, JackHearts}));
    // The mid-hand gives the own seat 20 cards, and the two jacks leave 18.
    EXPECT_EQ(Row(f.clientData.m_Hands[0]).size(), 18u);
    EXPECT_EQ(f.clientData.m_TurnSeat, 1);
    // A non-zero next seat marks a prediction still waiting for its echo; every test below reads 0
    // as nothing pending.
    EXPECT_NE(f.clientData.m_PendingPlay.nextSeat, 0);
    EXPECT_EQ(f.Sounds(), (std::vector<std::string>{"PlayEffect(pai\\out.wav,0)"}));
    const TableRows predicted = RowsOf(f.clientData);

    // The 250 ms between the send and the echo becomes the measured play latency.
    f.clock.Advance(250);
    // The matching echo names seat 2 as the next seat, so only the turn moves, from the predicted
    // 1 to 2, while hands, played row and play count stay as predicted.
    f.table.ApplyPlay(PlayFixture::Play(0, {JackSpades, JackHearts}, 2), true);
    EXPECT_EQ(f.clientData.m_PendingPlay.nextSeat, 0);
    EXPECT_EQ(f.clientData.m_PlayLatency, 250);
    EXPECT_EQ(f.clientData.m_TurnSeat, 2);
    EXPECT_EQ(f.clientData.m_Hands, predicted.hands);
    EXPECT_EQ(f.clientData.m_Played[0], predicted.played[0]);
    EXPECT_EQ(f.clientData.m_PlaysThisHand, predicted.plays);
    EXPECT_EQ(f.Sounds().size(), 1u);  // no second sound
}

TEST(TablePlay, ADifferentEchoLeavesTheServersPlayOnTheStateBeforeThePrediction)
{
    const uint8_t kingSpades = Card(0, 12), kingClubs = Card(3, 12);
    // A play by the own seat with other cards than the selected jacks, so the echo contradicts the
    // prediction.
    const qnp::CPaiOutPai server = PlayFixture::Play(0, {kingSpades, kingClubs}, 1);
    PlayFixture expected;
    SetOwnTurn(expected);
    // The reference fixture applies the server's play with no prediction before it.
    expected.table.ApplyPlay(server, true);

    PlayFixture f;
    SetOwnTurn(f);
    f.table.PlayCards();
    f.table.ApplyPlay(server, true);
    TableRows rolledBack = RowsOf(f.clientData);
    TableRows wanted = RowsOf(expected.clientData);
    // The jacks come back, unselected.
    EXPECT_EQ(rolledBack.selected, CClientData::SeatRows{});
    // The rollback clears the selection, so the reference selection is copied over and all other
    // rows must then match exactly.
    rolledBack.selected = wanted.selected;
    EXPECT_EQ(rolledBack, wanted);
    EXPECT_EQ(Row(f.clientData.m_Played[0]), (std::vector<uint8_t>{kingSpades, kingClubs}));
    EXPECT_EQ(f.clientData.m_PendingPlay.nextSeat, 0);
}

TEST(TablePlay, TheOwnEchoAfterAForeignPlayIsAppliedAsAServerPlay)
{
    PlayFixture f;
    SetOwnTurn(f);
    f.table.PlayCards();
    // A foreign play arriving while the prediction is pending rolls the prediction back; one jack
    // of spades is back in the own hand.
    f.table.ApplyPlay(PlayFixture::Play(1, {Card(2, 12)}, 2), true);
    EXPECT_EQ(f.clientData.m_PendingPlay.nextSeat, 0);
    const std::vector<uint8_t> restored = Row(f.clientData.m_Hands[0]);
    EXPECT_EQ(std::count(restored.begin(), restored.end(), JackSpades), 1);

    // With nothing pending, the own echo takes the cards out of the hand like any server play.
    f.table.ApplyPlay(PlayFixture::Play(0, {JackSpades, JackHearts}, 3), true);
    EXPECT_EQ(Row(f.clientData.m_Played[0]), (std::vector<uint8_t>{JackSpades, JackHearts}));
    const std::vector<uint8_t> hand = Row(f.clientData.m_Hands[0]);
    EXPECT_EQ(std::count(hand.begin(), hand.end(), JackSpades) + std::count(hand.begin(), hand.end(), JackHearts), 0);
    EXPECT_EQ(f.clientData.m_TurnSeat, 3);
}

TEST(TablePlay, AnOwnPlayThatDoesNotGoOutIsTakenBack)
{
    struct Case {
        const char* name;
        bool online;
        bool pass;
    };
    const Case cases[] = {
        {"online, the connection refuses the send", true, false},
        {"online pass, the connection refuses the send", true, true},
        {"offline, the rules engine has no hand running", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        SetOwnTurn(f, c.online);
        // The socket refuses every send in the online cases; the offline case fails in the rules
        // engine instead.
        f.socket.m_SendResult = false;
        // A failed play must not hide the redeal button that a successful one may change.
        f.hgeData.m_ShowRedealButton = true;
        const TableRows before = RowsOf(f.clientData);
        const int countdown = f.clientData.m_Countdown;
        if (c.pass)
            f.table.PassTurn();
        else
            f.table.PlayCards();
        const TableRows after = RowsOf(f.clientData);
        EXPECT_EQ(after.hands, before.hands);
        EXPECT_EQ(after.played, before.played);
        EXPECT_EQ(after.previous, before.previous);
        EXPECT_EQ(after.selected, before.selected);
        EXPECT_EQ(after.turn, before.turn);
        EXPECT_EQ(after.plays, before.plays);
        // Nothing may stay pending after a refused send, and the countdown is not restarted.
        EXPECT_EQ(f.clientData.m_PendingPlay.nextSeat, 0);
        EXPECT_EQ(f.clientData.m_Countdown, countdown);
        EXPECT_TRUE(f.hgeData.m_ShowRedealButton);
        EXPECT_TRUE(f.Button(CHgeData::ButtonOut)->IsVisible());
    }
}

TEST(TablePlay, PassAndPlayCommandsActOnlyWhenTheyMay)
{
    struct Case {
        const char* name;
        std::function<void(PlayFixture&)> set;
        bool pass;
        size_t sent;
        int counted;
    };
    const Case cases[] = {
        {"nothing selected: nothing sent, still counted",
         [](PlayFixture& f) {
             // Clearing the selection and then forcing the out button on means that only the empty
             // selection keeps the play from being sent; the button press is still counted.
             f.clientData.m_Selected = {};
             f.table.UpdateButtons();
             f.Button(CHgeData::ButtonOut)->SetEnabled(true);
         },
         false, 0, 1},
        {"another player's hand is viewed", [](PlayFixture& f) { f.players.m_MasterUid = 99; }, false, 0, 0},
        {"not the own turn", [](PlayFixture& f) { f.clientData.m_TurnSeat = 1; }, true, 0, 0},
        {"the button is disabled", [](PlayFixture& f) { f.Button(CHgeData::ButtonCancel)->SetEnabled(false); }, true,
         0, 0},
        {"a pass sends no card although cards were selected", [](PlayFixture&) {}, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        SetOwnTurn(f);
        c.set(f);
        const CClientData::SeatRows hands = f.clientData.m_Hands;
        if (c.pass)
            f.table.PassTurn();
        else
            f.table.PlayCards();
        EXPECT_EQ(f.SentPlays().size(), c.sent);
        // Each command counts its own button, "btn_cancel" for a pass and "btn_out" for a play.
        EXPECT_EQ(f.Counter(c.pass ? "btn_cancel" : "btn_out"), c.counted);
        EXPECT_EQ(f.clientData.m_Hands, hands);
        if (c.sent == 1) {
            // A pass carries no cards and plays the pass sound, even with the jacks still
            // selected.
            EXPECT_EQ(f.SentPlays()[0].count, 0);
            EXPECT_EQ(f.Sounds(), (std::vector<std::string>{"PlayEffect(pai\\pass.wav,0)"}));
        }
    }
}

TEST(TablePlay, TheOwnViewSeatIsSentAsTheTableSeatAndAWholeHandGoesOut)
{
    PlayFixture f;
    SetOwnTurn(f);
    // Own view seat 0 sits at table seat 2 of table 5, and the sent play must carry seat 2.
    f.players.m_Seat = 2;
    f.players.m_TableIndex = 5;
    f.clientData.m_Hands = {};
    for (int slot = 0; slot < 27; ++slot) {
        f.clientData.m_Hands[0][slot] = Card(slot % 4, 4);  // 27 fives would not be legal; the count is what matters
        f.clientData.m_Selected[0][slot] = 1;
    }
    // Seat 1 keeps one face-down card, so not every hand is empty when the own 27 cards go out.
    f.clientData.m_Hands[1][0] = kHiddenCard;
    f.Button(CHgeData::ButtonOut)->SetVisible(true);
    f.Button(CHgeData::ButtonOut)->SetEnabled(true);
    f.table.PlayCards();
    const std::vector<qnp::CPaiOutPai> sent = f.SentPlays();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].seat, 2);
    EXPECT_EQ(sent[0].nextSeat, -1);
    EXPECT_EQ(sent[0].count, 27);
    // Own side out with the partner's hand empty: the hand is over.
    EXPECT_EQ(f.clientData.m_GameState, 3);
    EXPECT_EQ(f.clientData.m_TurnSeat, 0);
}

TEST(TableTurns, TheCountdownsTimerStopsWithTheHand)
{
    // KillTimer says whether the timer was still running.
    struct Case {
        const char* name;
        std::function<void(PlayFixture&)> act;
        bool running;
    };
    const Case cases[] = {
        {"a play that leaves cards in the hand",
         [](PlayFixture& f) { f.table.ApplyPlay(PlayFixture::Play(2, {kHiddenCard}, 3), true); }, true},
        {"the last card of the hand",
         [](PlayFixture& f) {
             f.clientData.m_Hands = {};
             // Seat 2's only card; playing it ends the hand with game state 3.
             f.clientData.m_Hands[2][0] = Card(2, 12);
             f.table.ApplyPlay(PlayFixture::Play(2, {Card(2, 12)}, 3), true);
             ASSERT_EQ(f.clientData.m_GameState, 3);
             EXPECT_EQ(f.clientData.m_TurnSeat, 2) << "the turn stays where it was";
         },
         false},
        {"the game's end", [](PlayFixture& f) { f.table.EndGame(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        ASSERT_TRUE(f.Build());
        SetMidHand(f.clientData);
        f.table.SetTurn(2);
        c.act(f);
        // KillTimer returns non-zero only when the turn timer was still set.
        EXPECT_EQ(KillTimer(f.mainHandle, TIMER_TURN) != 0, c.running);
    }
}

TEST(TableTurns, SeatsWithoutCardsArePassedOverAndTheirLastPlayBecomesThePreviousTrick)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    // With seat 1 out of cards, its last play is moved from the played row to the previous-trick
    // row.
    f.clientData.m_Hands[1] = {};  // the right seat went out
    f.clientData.m_Played[1] = {};
    f.clientData.m_Played[1][0] = Card(0, 2);
    f.clientData.m_Played[2][0] = Card(0, 3);
    // An empty card list is a pass.
    f.table.ApplyPlay(PlayFixture::Play(0, {}, 2), true);  // the own pass, the partner next
    EXPECT_EQ(f.clientData.m_TurnSeat, 2);
    EXPECT_EQ(Row(f.clientData.m_PrevPlayed[1]), (std::vector<uint8_t>{Card(0, 2)}));
    EXPECT_EQ(Row(f.clientData.m_Played[1]), std::vector<uint8_t>{});
    EXPECT_EQ(Row(f.clientData.m_PrevPlayed[2]), (std::vector<uint8_t>{Card(0, 3)}));
    EXPECT_NE(f.clientData.m_GameState, 3);  // a pass never ends the hand

    // With no cards anywhere no seat gets the turn, and nothing loops.
    f.clientData.m_Hands = {};
    // With every hand empty, SetTurn finds no seat to give the turn to and sets -1 instead of
    // searching forever.
    f.table.SetTurn(1);
    EXPECT_EQ(f.clientData.m_TurnSeat, -1);
}

TEST(TableTurns, HostilePlaysAndSeatsLeaveAValidState)
{
    struct Case {
        const char* name;
        qnp::CPaiOutPai play;
    };
    qnp::CPaiOutPai tooMany = PlayFixture::Play(1, {}, 2);
    // One more card than the 27 slots of a row.
    tooMany.count = 28;
    const Case cases[] = {
        {"a seat above 3", PlayFixture::Play(4, {Card(0, 1)}, 1)},
        {"a negative seat", PlayFixture::Play(-1, {Card(0, 1)}, 1)},
        {"more than 27 cards", tooMany},
        {"a next seat far outside 0..3", PlayFixture::Play(1, {}, 7)},
        {"a next seat of -9", PlayFixture::Play(1, {}, -9)},
        {"codes above 55", PlayFixture::Play(1, {200, 77}, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        ASSERT_TRUE(f.Build());
        SetMidHand(f.clientData);
        f.clientData.m_TurnSeat = 1;
        f.table.ApplyPlay(c.play, true);
        const CClientData& data = f.clientData;
        // Whatever the input, the turn stays in -1..3 and no played code goes above kHiddenCard.
        EXPECT_GE(data.m_TurnSeat, -1);
        EXPECT_LE(data.m_TurnSeat, 3);
        for (const CClientData::CardRow& row : data.m_Played) {
            for (uint8_t card : row)
                EXPECT_LE(card, kHiddenCard);
        }
    }
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    for (int seat : {4, 9, 255, -7}) {
        // An invalid seat makes SetTurn give the turn to nobody (-1).
        f.table.SetTurn(seat);
        EXPECT_EQ(f.clientData.m_TurnSeat, -1);
        f.clientData.m_TurnSeat = 1;
        // An invalid seat leaves the turn of AdvanceTurnTo unchanged.
        f.table.AdvanceTurnTo(seat);
        EXPECT_EQ(f.clientData.m_TurnSeat, 1);
    }
}

TEST(TableTurns, TheCountdownOfATurn)
{
    struct Case {
        const char* name;
        bool seated;
        bool replay;
        int plays;
        int timeouts;
        int seat;
        int seconds;
    };
    // Seated: 60 s for the first play, 30 s after that, 6 s on the own turn once three time-outs
    // have run out; other seats are not cut. Offline gives 60 s to the own turn and 99 s to the
    // others; a replay gives 60 s.
    const Case cases[] = {
        {"seated, the first play of the hand", true, false, 0, 0, 1, 60},
        {"seated, later plays", true, false, 5, 0, 1, 30},
        {"seated, own turn after three time-outs", true, false, 5, 3, 0, 6},
        {"seated, first play after three time-outs", true, false, 0, 3, 0, 6},
        {"seated, another seat after three own time-outs", true, false, 5, 3, 2, 30},
        {"offline, own turn", false, false, 5, 0, 0, 60},
        {"offline, another seat", false, false, 5, 0, 3, 99},
        {"replay", false, true, 5, 0, 3, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        SetMidHand(f.clientData);
        // A table index of -1 means the own player is not seated at a table.
        f.players.m_TableIndex = c.seated ? 2 : -1;
        f.clientData.m_ReplayFile = c.replay ? L"x.sjs" : L"";
        f.clientData.m_PlaysThisHand = c.plays;
        f.clientData.m_TimeoutCount = c.timeouts;
        // The turn start is read from the clock, so the start tick is 5000 and the deadline equals
        // the seconds times 1000 (for example 30 s gives 30000).
        f.clock.SetTickCount(5000);
        f.table.SetTurn(c.seat);
        EXPECT_EQ(f.clientData.m_Countdown, c.seconds);
        EXPECT_EQ(f.clientData.m_TurnDeadline, static_cast<uint32_t>(c.seconds) * 1000u);
        EXPECT_EQ(f.clientData.m_TurnStartTick, 5000u);
    }
}

namespace {

// A host with no real timers; the test calls OnTimer itself, so nothing needs scheduling.
class CNoTimerHost : public IMainWindowTimerHost {
public:
    // Never closing, so OnTimer always goes on to handle the tick.
    bool IsClosing() const override { return false; }
    void KillTimer(UINT_PTR) override {}
    void SetTimer(UINT_PTR, UINT) override {}
    void StartLogin() override {}
};

}  // namespace

TEST(TableTurns, ASeatedCountdownRunsOutIntoOneAutomaticPassWhenPassingIsAllowed)
{
    struct Case {
        const char* name;
        bool cancelShown;
        bool seated;
        size_t passes;
    };
    const Case cases[] = {
        {"seated, own turn, following", true, true, 1},
        {"seated, own turn, leading (no pass button)", false, true, 0},
        {"offline: the own turn never runs out", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        SetOwnTurn(f);
        // Sitting at table 1, seat 3, the own view seat 0 is sent as seat 3.
        f.players.m_TableIndex = c.seated ? 1 : -1;
        f.players.m_Seat = 3;
        // Not the first play of the hand, so the seated countdown is the shorter one.
        f.clientData.m_PlaysThisHand = 3;
        f.table.SetTurn(0);
        // A hidden cancel button means the own seat is leading and may not pass, so running out of
        // time sends nothing.
        f.Button(CHgeData::ButtonCancel)->SetVisible(c.cancelShown);
        CNoTimerHost host;
        CMainWindowTimers timers(f.clientData, f.players, f.table, f.lobby, f.clock, host);
        for (int tick = 0; tick < 40; ++tick)
            timers.OnTimer(TIMER_TURN);
        const std::vector<qnp::CPaiOutPai> sent = f.SentPlays();
        ASSERT_EQ(sent.size(), c.passes);
        if (c.passes == 1) {
            EXPECT_EQ(sent[0].seat, 3);
            // The automatic pass sends -9 as its next seat, not the -1 of a play made by hand.
            EXPECT_EQ(sent[0].nextSeat, -9);
            EXPECT_EQ(sent[0].count, 0);
            // The run-out is counted as a time-out.
            EXPECT_EQ(f.clientData.m_TimeoutCount, 1);
            // Not shown before the echo; the tick sounds came first.
            EXPECT_EQ(f.clientData.m_TurnSeat, 0);
            EXPECT_EQ(f.Sounds().size(), 5u);
        }
    }
}
