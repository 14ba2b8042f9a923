// The play-step and replay commands: card rows, selections, the turn seat,
// the seat-text overlay, sounds, window placement, the notice box and the
// restore of a hand in progress, with hostile seats, lengths and key kinds.

#include "client/main/CGameData.h"
#include "client/main/CPlayStepCommands.h"
#include "tests/client/main/GameFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds a row with the given cards at its front and zero in every later slot, so Row({}) is the
// all-empty row; callers must pass no more cards than a row holds, since std::copy does not check
// the bound.
CClientData::CardRow Row(std::initializer_list<uint8_t> cards)
{
    CClientData::CardRow row{};
    std::copy(cards.begin(), cards.end(), row.begin());
    return row;
}

// Sets every slot to one value; the tests use it as a marker, so a slot that a command writes or
// clears can be told from one it leaves alone.
CClientData::CardRow Filled(uint8_t card)
{
    CClientData::CardRow row{};
    row.fill(card);
    return row;
}

// Builds the commands over the fixture's data, player list, table and lobby fakes, then registers
// them with the fixture's dispatcher, which routes each test's protos to them.
class PlayStepCommands : public GameFixture {
protected:
    PlayStepCommands() : m_Commands(m_Data, m_Players, m_Table, m_Lobby) { m_Commands.RegisterWith(m_Dispatcher); }

    // Every row of the three card commands' targets and the selections set
    // to a marker, so a row that changes shows.
    void MarkAllRows()
    {
        // The three card markers differ, so a write into the wrong array shows as well as a write
        // into the wrong view.
        for (int view = 0; view < 4; ++view) {
            m_Data.m_Hands[view] = Filled(40);
            m_Data.m_Played[view] = Filled(41);
            m_Data.m_PrevPlayed[view] = Filled(42);
            m_Data.m_Selected[view] = Filled(1);
        }
    }

    // Declared in the derived class, so it is constructed after every GameFixture member it takes;
    // a base class is always initialized before derived members.
    CPlayStepCommands m_Commands;
};

// The same case table runs for ps_pai, ps_out and ps_prev; each send may change at most one view's
// row of the array under test, and the other views keep its marker.
TEST_F(PlayStepCommands, CardRowCommandsWriteOneSeatsRowInOrder)
{
    struct Target {
        const char* proto;
        // A pointer to member, so one loop reads m_Hands, m_Played or m_PrevPlayed through
        // (m_Data.*target.rows).
        CClientData::SeatRows CClientData::* rows;
        uint8_t marker;
    };
    // The markers match MarkAllRows, so an unwritten view must still hold the marker of the array
    // under test.
    const std::vector<Target> targets = {{"ps_pai", &CClientData::m_Hands, 40},
                                         {"ps_out", &CClientData::m_Played, 41},
                                         {"ps_prev", &CClientData::m_PrevPlayed, 42}};
    struct Case {
        const char* name;
        std::string list;
        int changedView;  // -1: no row changes
        CClientData::CardRow row;
    };
    // Twenty-seven 'B's fill every slot, as the Filled(2) case shows; one more makes the text too
    // long, and the row is emptied rather than cut.
    const std::string full27(27, 'B');
    // Traced with own seat 2: table seat 0 is view 2, seat 1 is view 3, seat 3 is view 1; in the
    // spoiled list the seat-9 object and the bare 5 are skipped, and only seat 2's "D" lands, in
    // view 0.
    const std::vector<Case> cases = {
        // Own table seat 2: table seat 2 is the bottom (view 0).
        {"own seat's cards unsorted", R"([{"sit":2,"pai":"Aa1"}])", 0, Row({1, 27, 53})},
        {"table seat 3 is view seat 1", R"([{"sit":3,"pai":"23"}])", 1, Row({54, 55})},
        {"27 cards fill the row", "[{\"sit\":0,\"pai\":\"" + full27 + "\"}]", 2, Filled(2)},
        {"28 cards leave the row empty", "[{\"sit\":0,\"pai\":\"" + full27 + "B\"}]", 2, Row({})},
        {"a non-card character is an empty slot", R"([{"sit":1,"pai":"A0c"}])", 3, Row({1, 0, 29})},
        {"seat 4 is skipped", R"([{"sit":4,"pai":"A"}])", -1, {}},
        {"seat -1 is skipped", R"([{"sit":-1,"pai":"A"}])", -1, {}},
        {"a text seat reads as missing: seat 0", R"([{"sit":"3","pai":"C"}])", 2, Row({3})},
        {"a card list that is no text empties the row", R"([{"sit":2,"pai":[1,2]}])", 0, Row({})},
        {"a bad element spoils not the next", R"([{"sit":9,"pai":"A"},5,{"sit":2,"pai":"D"}])", 0, Row({4})},
        {"no list changes nothing", "null", -1, {}},
    };
    // View seat is (table seat - 2) mod 4 here, e.g. table seat 1 gives (1 - 2 + 4) mod 4 = 3.
    m_Players.m_Seat = 2;
    for (const Target& target : targets) {
        for (const Case& c : cases) {
            // Re-marked before every case, so each comparison sees only that case's write, not one
            // left from the case before.
            MarkAllRows();
            Send(std::string(R"({"proto":")") + target.proto + R"(","list":)" + c.list + "}");
            for (int view = 0; view < 4; ++view) {
                // The changed view must match the case row exactly, zeros past the last card
                // included.
                const CClientData::CardRow expected = view == c.changedView ? c.row : Filled(target.marker);
                EXPECT_EQ((m_Data.*target.rows)[view], expected) << target.proto << ": " << c.name << ", view " << view;
            }
            // Nothing else moves: no layout, no sound, no turn.
            EXPECT_TRUE(m_Table.m_Calls.empty()) << target.proto << ": " << c.name;
        }
    }
    // After all 33 sends the turn seat and game state still hold -1 and 0: the card commands set
    // neither.
    EXPECT_EQ(m_Data.m_TurnSeat, -1);
    EXPECT_EQ(m_Data.m_GameState, 0);
}

TEST_F(PlayStepCommands, SelectionFlagsTakeOneTAndLowerT)
{
    m_Players.m_Seat = 0;
    MarkAllRows();
    // With own seat 0, seat 1 is view 1; in "1T0t x" the characters '1', 'T' and 't' set a slot
    // while '0', ' ' and 'x' clear it, giving 1,1,0,1,0,0; the seat-5 object, the bare "0" and
    // null are skipped, so view 0 keeps its marker.
    Send(R"({"proto":"ps_select","list":[{"sit":1,"sel":"1T0t x"},{"sit":5,"sel":"1"},"0",null]})");
    EXPECT_EQ(m_Data.m_Selected[1], Row({1, 1, 0, 1}));
    EXPECT_EQ(m_Data.m_Selected[0], Filled(1));
    // Only the first 27 characters count.
    Send("{\"proto\":\"ps_select\",\"list\":[{\"sit\":0,\"sel\":\"" + std::string(40, 't') + "\"}]}");
    EXPECT_EQ(m_Data.m_Selected[0], Filled(1));
    // An empty text clears every slot of the row.
    Send(R"({"proto":"ps_select","list":[{"sit":0,"sel":""}]})");
    EXPECT_EQ(m_Data.m_Selected[0], Row({}));
}

TEST_F(PlayStepCommands, TheTurnSeatTakesOnlySeatsAndNone)
{
    struct Case {
        std::string sit;
        int turnAfter;
    };
    // Own table seat 1; the turn starts at view seat 2.
    const std::vector<Case> cases = {{"1", 0},  {"2", 1},   {"0", 3},  {"-1", -1}, {"4", 2},
                                     {"7", 2},  {"-2", 2},  {"99999999999", 2}, {"3", 2}};
    // Own seat 1, so view = (sit - 1) mod 4: "1" gives 0, "2" gives 1, "0" gives 3, "3" gives 2;
    // "-1" sets no turn (-1); 4, 7, -2 and a number past the int range are no seats and leave the
    // turn alone.
    m_Players.m_Seat = 1;
    for (const Case& c : cases) {
        // Reset before each case, so a seat the command ignores shows as the turn staying at 2.
        m_Data.m_TurnSeat = 2;
        Send(R"({"proto":"ps_currout","sit":)" + c.sit + "}");
        EXPECT_EQ(m_Data.m_TurnSeat, c.turnAfter) << "sit " << c.sit;
    }
    EXPECT_TRUE(m_Table.m_Calls.empty());  // no countdown started or stopped
}

TEST_F(PlayStepCommands, TheOverlayIsTheWholeCommandUntilCleared)
{
    // The overlay keeps the whole command, its proto key included, not just the "pt" list.
    Send(R"({"proto":"ps_text","pt":[{},{},{},{"ts":[{"t":"x","c":"#ff0000"}]}]})");
    EXPECT_EQ(qnp::JsonString(m_Data.m_SeatColorTexts, "proto"), "ps_text");
    EXPECT_EQ(m_Data.m_SeatColorTexts["pt"].size(), 4u);
    // A "type" of "clear" empties the overlay to a null value, whatever "pt" holds.
    Send(R"({"proto":"ps_text","type":"clear","pt":[]})");
    EXPECT_TRUE(m_Data.m_SeatColorTexts.isNull());
    // A "type" of another kind is no "clear".
    Send(R"({"proto":"ps_text","type":7})");
    EXPECT_EQ(qnp::JsonInt64(m_Data.m_SeatColorTexts, "type"), 7);
}

TEST_F(PlayStepCommands, SoundsByNameWithVolumeAndPanInRange)
{
    // The table fake maps file paths to loaded effect ids 11 to 14, which come back as the first
    // PlayEffect argument.
    m_Table.m_Effects = {{L"pai\\bomb.wav", 11}, {L"pai\\start.wav", 12}, {L"common\\r3.wav", 13},
                         {L"common\\privatechat.wav", 14}};
    struct Case {
        const char* command;
        std::vector<std::string> calls;
    };
    // A volume outside 1 to 100 (0, 250, -5) plays at 100, pan is clamped to -100..100, text
    // values count as absent (volume 100, pan 0), and names match regardless of case; a name with
    // no loaded effect, or no name at all, plays nothing.
    const std::vector<Case> cases = {
        {R"({"name":"BOMB","vol":0})", {"PlayEffect(11,100,0,1,0)"}},
        {R"({"name":"start","vol":40,"pan":-30})", {"PlayEffect(12,40,-30,1,0)"}},
        {R"({"name":"start","vol":250,"pan":300})", {"PlayEffect(12,100,100,1,0)"}},
        {R"({"name":"start","vol":-5,"pan":-1000})", {"PlayEffect(12,100,-100,1,0)"}},
        {R"({"name":"start","vol":"50","pan":"7"})", {"PlayEffect(12,100,0,1,0)"}},
        {R"({"name":"3","vol":20})", {"PlayEffect(13,20,0,1,0)"}},
        {R"({"name":"PrivateChat","vol":1})", {"PlayEffect(14,1,0,1,0)"}},
        {R"({"name":"6"})", {}},
        {R"({"name":"explosion"})", {}},
        {R"({"name":"deal"})", {}},  // the scene has no such effect loaded
        {R"({"vol":50})", {}},
    };
    for (const Case& c : cases) {
        m_Table.ClearCalls();
        // These commands carry no proto, so each is parsed, given "ps_snd" and dispatched directly
        // with the fixture's game.
        Json::Value command;
        ASSERT_TRUE(qnp::ParseJson(c.command, command));
        command["proto"] = "ps_snd";
        m_Dispatcher.DispatchJson("", command, &m_Game);
        EXPECT_EQ(m_Table.CallsOf("PlayEffect"), c.calls) << c.command;
    }
}

TEST_F(PlayStepCommands, SoundNamesMapToTheTablesFiles)
{
    // Names match regardless of case ("Select"), and digit names give common\rN; "0", "15", the
    // empty name and a path give an empty path.
    const std::vector<std::pair<std::string, std::wstring>> names = {
        {"start", L"pai\\start.wav"},       {"Select", L"pai\\select.wav"}, {"ready", L"pai\\ready.wav"},
        {"pass", L"pai\\pass.wav"},         {"out", L"pai\\out.wav"},       {"deal", L"pai\\deal.wav"},
        {"bomb", L"pai\\bomb.wav"},         {"beep", L"common\\beep.wav"},  {"privatechat", L"common\\privatechat.wav"},
        {"1", L"common\\r1.wav"},           {"5", L"common\\r5.wav"},       {"0", L""},
        {"15", L""},                        {"", L""},                      {"pai\\bomb", L""}};
    for (const auto& [name, file] : names)
        EXPECT_EQ(CPlayStepCommands::SoundFileOf(name), file) << name;
}

TEST_F(PlayStepCommands, BackupAndRestoreChangeNothing)
{
    MarkAllRows();
    // Copied before the pair is sent, so any change to the hands would show.
    const CClientData::SeatRows hands = m_Data.m_Hands;
    Send(R"({"proto":"ps_backup"})");
    Send(R"({"proto":"ps_restore"})");
    EXPECT_EQ(m_Data.m_Hands, hands);
    EXPECT_TRUE(m_Table.m_Calls.empty());
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

TEST_F(PlayStepCommands, TheWindowMovesByCodeOrKeyword)
{
    struct Case {
        const char* mode;
        std::vector<std::string> calls;
    };
    // An integer code is passed on as it stands (99, -4); "lefttop", "fullscreen" and "righttop"
    // give 5, 0 and 8; any other text, a fraction, a bool, an array, null or a missing mode places
    // nothing.
    const std::vector<Case> cases = {
        {"3", {"PlaceMainWindow(3)"}},          {"0", {"PlaceMainWindow(0)"}},
        {"99", {"PlaceMainWindow(99)"}},        {"-4", {"PlaceMainWindow(-4)"}},
        {R"("lefttop")", {"PlaceMainWindow(5)"}}, {R"("fullscreen")", {"PlaceMainWindow(0)"}},
        {R"("righttop")", {"PlaceMainWindow(8)"}}, {R"("Left")", {}},
        {R"("middle")", {}},                    {"1.5", {}},
        {"true", {}},                           {"[1]", {}},
        {"null", {}},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Send(std::string(R"({"proto":"move_game_window","mode":)") + c.mode + "}");
        EXPECT_EQ(m_Lobby.m_Calls, c.calls) << c.mode;
    }
    m_Lobby.ClearCalls();
    Send(R"({"proto":"move_game_window"})");
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

TEST_F(PlayStepCommands, TheResultTextGoesWholeToTheNoticeBox)
{
    Send(R"({"proto":"result_text","caption":"结果","text":"赢了","showcup":1,"fontsize":18})");
    // The notice box gets the whole command, proto included; the expected text lists the keys in
    // sorted order, as the JSON writer emits object members.
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{
                                   R"(ShowNoticeBox({"caption":"结果","fontsize":18,"proto":"result_text","showcup":1,"text":"赢了"}))"}));
}

// ---- "kavrel_continue" ----

class KavrelContinue : public PlayStepCommands {
protected:
    // Own seat 2, every row marked, a non-empty play history and the mid-game-join flag set, so
    // each restore shows what it resets.
    KavrelContinue()
    {
        m_Players.m_Seat = 2;
        MarkAllRows();
        m_Data.m_PlayHistory = {1, 2, 3};
        m_Data.m_MidGameJoin = true;
    }
};

// Coming back into the hand that was under way at the last reset: the prop
// buttons it offered come back while the own cards are those of then (in
// any order); a played card, another hand, a finished hand or another
// player's view brings nothing back, and the held switches are used once.
TEST_F(KavrelContinue, ThePropButtonsOfTheHeldHandComeBack)
{
    struct Case {
        const char* name;
        bool redeal;
        bool swapCard;
        const char* play;
        const char* master;
        const char* ownCards;
        std::vector<std::string> switches;
    };
    // The held row {3,2,1} holds the values of 'C', 'B' and 'A', so "ABC" and "CAB" match it in
    // any order while "AB" and "ABD" do not; play false means no running hand, 4711 is the own uid
    // and 5000 another player.
    const std::vector<Case> cases = {
        {"the same cards", true, true, "true", "0", "ABC", {"SetButtonSwitch(Redeal,1)", "SetButtonSwitch(SwapCard,1)"}},
        {"only the swap offered", false, true, "true", "4711", "CAB", {"SetButtonSwitch(SwapCard,1)"}},
        {"a card was played", true, true, "true", "0", "AB", {}},
        {"another hand", true, true, "true", "0", "ABD", {}},
        {"the hand is over", true, true, "false", "0", "ABC", {}},
        {"another player's hand", true, true, "true", "5000", "ABC", {}},
        {"nothing offered", false, false, "true", "0", "ABC", {}},
    };
    for (const Case& c : cases) {
        // Set before each case, since every send clears both held flags, as the check below shows.
        m_Data.m_HeldPropButtons = {c.redeal, c.swapCard, Row({3, 2, 1})};
        m_Table.ClearCalls();
        // The own seat is table seat 2.
        Send(std::string(R"({"proto":"kavrel_continue","tableidx":-1,"masteruid":)") + c.master +
             R"(,"play":)" + c.play + R"(,"pl":[{"proto":"sendpai","sit":2,"nextsit":2,"status":0,"pai":")" +
             c.ownCards + R"("}]})");
        // Only the offered switches come back, each set to 1, redeal before swap.
        EXPECT_EQ(m_Table.CallsOf("SetButtonSwitch"), c.switches) << c.name;
        EXPECT_FALSE(m_Data.m_HeldPropButtons.redeal || m_Data.m_HeldPropButtons.swapCard) << c.name;
    }
}

TEST_F(KavrelContinue, TheViewedPlayerAndTheBottomSeat)
{
    struct Case {
        const char* masterUid;
        uint32_t masterAfter;
        uint32_t bottomUid;
    };
    // Own uid 4711 clears the master to 0; a uid up to 100 is kept as master but the bottom seat
    // shows the own uid, while 101 and above show on the bottom seat; 0, -3, a value past 32 bits
    // and a text all give 0.
    const std::vector<Case> cases = {
        {"4711", 0, OwnUid},        // the own uid: no other player viewed
        {"50", 50, OwnUid},         // kept, but a computer seat shows the own uid
        {"100", 100, OwnUid},       {"101", 101, 101},
        {"5000", 5000, 5000},       {"0", 0, OwnUid},
        {"-3", 0, OwnUid},          {"4294967296", 0, OwnUid},
        {R"("5000")", 0, OwnUid},   // wrong kind: missing
    };
    for (const Case& c : cases) {
        // Set to 9 before each case; every case overwrites it with the master or the own uid.
        m_Players.m_SeatUid[0] = 9;
        Send(std::string(R"({"proto":"kavrel_continue","tableidx":3,"masteruid":)") + c.masterUid + "}");
        EXPECT_EQ(m_Players.m_MasterUid, c.masterAfter) << c.masterUid;
        EXPECT_EQ(m_Players.m_SeatUid[0], c.bottomUid) << c.masterUid;
        EXPECT_EQ(m_Players.m_TableIndex, 3) << c.masterUid;
    }
}

TEST_F(KavrelContinue, WithoutItemsTheTableIsClearedAndLaidOut)
{
    Send(R"({"proto":"kavrel_continue","masteruid":0,"tableidx":5,"play":true})");
    for (int view = 0; view < 4; ++view) {
        EXPECT_EQ(m_Data.m_Hands[view], Row({})) << view;
        EXPECT_EQ(m_Data.m_Played[view], Row({})) << view;
        EXPECT_EQ(m_Data.m_PrevPlayed[view], Row({})) << view;
        EXPECT_EQ(m_Data.m_Selected[view], Filled(1)) << view;  // not part of the restore
    }
    EXPECT_TRUE(m_Data.m_PlayHistory.empty());
    EXPECT_EQ(m_Data.m_GameState, 2);
    EXPECT_EQ(m_Players.m_TableIndex, 5);
    EXPECT_FALSE(m_Data.m_MidGameJoin);
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"UpdateButtons()"}));

    // With play false the game state drops to 0, and the missing tableidx reads as 0.
    Send(R"({"proto":"kavrel_continue","play":false})");
    EXPECT_EQ(m_Data.m_GameState, 0);
    EXPECT_EQ(m_Players.m_TableIndex, 0);
}

TEST_F(KavrelContinue, ItemsApplyInOrder)
{
    // Items run in list order, and the table calls below come out in that order, with
    // UpdateButtons last.
    Send(R"({"proto":"kavrel_continue","masteruid":0,"tableidx":1,"play":true,"pl":[
        {"proto":"alt","v":3},
        {"proto":"dds_zero_round","value":2},
        {"proto":"kavrelsingleadditionalinfo","level":12,"score":-345,"challengeself":6000000000,
         "challengeadversary":4,"prevpai":["A","BC","Dz","12","E"]},
        {"proto":"outpai","sit":3,"pai":"bA2"},
        {"proto":"outpai","sit":7,"pai":"A"},
        {"proto":"sendpai","sit":0,"nextsit":-1,"status":0,"pai":"333"},
        {"proto":"sendpai","sit":2,"nextsit":3,"status":1,"pai":"cAa"},
        {"proto":"sendpai","sit":2,"nextsit":-1,"status":5,"pai":[130,451,"x",2.5,7]},
        {"proto":"unknown","sit":2,"pai":"A"},
        "not an item"
    ]})");
    EXPECT_EQ(m_Data.m_LevelOffset, 3);
    EXPECT_EQ(m_Data.m_ZeroRound, 2);
    const CGameData& own = m_Players.m_Self->m_GameData;
    EXPECT_EQ(own.GetItem(GDI_DW), 12);
    EXPECT_EQ(own.GetItem(GDI_JF), -345);
    // 6000000000 needs more than 32 bits and is kept whole.
    EXPECT_EQ(own.GetItem(GDI_CHALLENGE_SELF), 6000000000);
    EXPECT_EQ(own.GetItem(GDI_CHALLENGE_ADVERSARY), 4);
    // Own table seat 2: table seat t is view (t + 2) mod 4; rows sorted high
    // to low; the fifth previous trick has no seat.
    EXPECT_EQ(m_Data.m_PrevPlayed[2], Row({1}));
    // "BC" keeps 2 before 3 while "Dz" puts 52 before 4: the order is by card rank, not by stored
    // value.
    EXPECT_EQ(m_Data.m_PrevPlayed[3], Row({2, 3}));
    EXPECT_EQ(m_Data.m_PrevPlayed[0], Row({52, 4}));
    EXPECT_EQ(m_Data.m_PrevPlayed[1], Row({54, 53}));
    // outpai seat 3 is view 1; the outpai for seat 7 is skipped.
    EXPECT_EQ(m_Data.m_Played[1], Row({54, 28, 1}));  // big joker, two, ace
    EXPECT_EQ(m_Data.m_Played[0], Row({}));
    EXPECT_EQ(m_Data.m_Hands[2], Row({55, 55, 55}));
    EXPECT_EQ(m_Data.m_Hands[0], Row({29, 1, 27}));  // the table sorts it (SortHand)
    // The last sendpai's pai is an array, not text: it leaves view 0's hand alone and fills the
    // play history instead, keeping only integers and each by its low byte, so 451 becomes 195
    // while "x" and 2.5 drop out.
    EXPECT_EQ(m_Data.m_PlayHistory, (std::vector<uint8_t>{130, 451 & 0xFF, 7}));
    // UpdatePlayerInfo comes from the additional-info item, one SortHand from each text sendpai
    // with its view, and SetTurn(1) from the status-1 item, whose next seat 3 is view 1; the
    // status 0 and 5 items set no turn.
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"UpdatePlayerInfo()", "SortHand(2,1)", "SortHand(0,1)",
                                                         "SetTurn(1)", "UpdateButtons()"}));
}

TEST_F(KavrelContinue, WithoutARunningHandPreviousTricksAreNotRead)
{
    Send(R"({"proto":"kavrel_continue","play":false,"pl":[
        {"proto":"kavrelsingleadditionalinfo","level":1,"prevpai":["A","B","C","D"]},
        {"proto":"outpai","sit":2,"pai":"E"},
        {"proto":"sendpai","sit":2,"nextsit":0,"status":1,"pai":"F"}]})");
    for (int view = 0; view < 4; ++view)
        EXPECT_EQ(m_Data.m_PrevPlayed[view], Row({})) << view;
    EXPECT_EQ(m_Players.m_Self->m_GameData.GetItem(GDI_DW), 1);
    EXPECT_EQ(m_Data.m_Played[0], Row({5}));
    EXPECT_EQ(m_Data.m_Hands[0], Row({6}));
    // Without a running hand the prevpai list is skipped, yet the level, the played cards, the
    // hand and the turn still apply: next seat 0 is view 2.
    EXPECT_EQ(m_Table.CallsOf("SetTurn"), (std::vector<std::string>{"SetTurn(2)"}));
}

TEST_F(KavrelContinue, TheTurnOfAHandItem)
{
    struct Case {
        const char* item;
        std::vector<std::string> turns;
    };
    // Own table seat 2.
    const std::vector<Case> cases = {
        {R"({"proto":"sendpai","sit":2,"nextsit":-1,"status":1,"pai":"A"})", {"SetTurn(-1)"}},
        {R"({"proto":"sendpai","sit":2,"nextsit":2,"status":1,"pai":"A"})", {"SetTurn(0)"}},
        // The seat does not matter for the turn; the hand is skipped.
        {R"({"proto":"sendpai","sit":9,"nextsit":1,"status":1,"pai":"A"})", {"SetTurn(3)"}},
        {R"({"proto":"sendpai","sit":2,"nextsit":1,"status":0,"pai":"A"})", {}},
        {R"({"proto":"sendpai","sit":2,"nextsit":1,"status":"1","pai":"A"})", {}},
    };
    // Only an integer status of 1 sets the turn; next seat -1 passes through as -1, 2 is view 0
    // and 1 is view 3.
    for (const Case& c : cases) {
        m_Table.ClearCalls();
        Send(std::string(R"({"proto":"kavrel_continue","play":true,"pl":[)") + c.item + "]}");
        EXPECT_EQ(m_Table.CallsOf("SetTurn"), c.turns) << c.item;
    }
}

TEST_F(KavrelContinue, BadSeatsAndLongTextsAreSkippedItemByItem)
{
    const std::string long28(28, 'A');
    Send(R"({"proto":"kavrel_continue","play":true,"pl":[
        {"proto":"outpai","sit":-1,"pai":"A"},
        {"proto":"outpai","sit":4,"pai":"A"},
        {"proto":"outpai","sit":0,"pai":")" + long28 + R"("},
        {"proto":"sendpai","sit":0,"status":0,"pai":")" + long28 + R"("},
        {"proto":"kavrelsingleadditionalinfo","prevpai":[")" + long28 + R"(",7,"C"]},
        {"proto":"outpai","sit":1,"pai":"B"}]})");
    // outpai seat 1 is view 3; the seats -1 and 4 and the 28-card items are skipped one by one
    // without stopping the list.
    EXPECT_EQ(m_Data.m_Played[3], Row({2}));
    // Empty rather than marked: the restore empties the rows before reading items, and the
    // too-long played cards are dropped.
    EXPECT_EQ(m_Data.m_Played[2], Row({}));
    // The too-long hand is dropped, so SortHand is never called.
    EXPECT_EQ(m_Data.m_Hands[2], Row({}));
    EXPECT_EQ(m_Data.m_PrevPlayed[2], Row({}));
    EXPECT_EQ(m_Data.m_PrevPlayed[3], Row({}));
    // In prevpai the long text and the 7 leave views 2 and 3 empty, while "C" at index 2, table
    // seat 2, lands in view 0.
    EXPECT_EQ(m_Data.m_PrevPlayed[0], Row({3}));
    EXPECT_TRUE(m_Table.CallsOf("SortHand").empty());
}

TEST_F(KavrelContinue, OneKeyOfTheWrongKindSpoilsNothingElse)
{
    // Each wrong-kind key reads as absent: masteruid and tableidx as 0 and alt's "high" as no
    // offset, while play and the items still apply.
    Send(R"({"proto":"kavrel_continue","masteruid":"x","tableidx":"2","play":true,"pl":[
        {"proto":"alt","v":"high"},
        {"proto":"outpai","sit":2,"pai":"Z"},
        {"proto":"sendpai","sit":2,"nextsit":3,"status":1,"pai":"Y"}]})");
    EXPECT_EQ(m_Players.m_MasterUid, 0u);
    EXPECT_EQ(m_Players.m_TableIndex, 0);
    EXPECT_EQ(m_Data.m_LevelOffset, 0);
    EXPECT_EQ(m_Data.m_GameState, 2);
    EXPECT_EQ(m_Data.m_Played[0], Row({26}));
    EXPECT_EQ(m_Data.m_Hands[0], Row({25}));
    EXPECT_EQ(m_Table.CallsOf("SetTurn"), (std::vector<std::string>{"SetTurn(1)"}));
}

}  // namespace
