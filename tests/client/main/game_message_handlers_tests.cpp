// The game messages: seats' cards, the play history, relayed plays, the
// deal, the placement extra data and the client list, with hostile counts
// and seats, over a recording table.

#include "client/main/CGameMessageHandlers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_game.h"
#include "tests/client/main/GameFixture.h"

#include <algorithm>

namespace {

// The own table seat is 1: table seat s is view seat (s + 3) mod 4.
constexpr int OwnSeat = 1;

// Copies the cards to the front of a zeroed row. Rows compare whole, so the zero tail matters, and
// the list must fit the row.
CClientData::CardRow Row(std::initializer_list<uint8_t> cards)
{
    CClientData::CardRow row{};
    std::copy(cards.begin(), cards.end(), row.begin());
    return row;
}

// Sets count from the vector and hasCards to 1, then copies the cards into the message's fixed
// array, which the vector must not outgrow. Counts such as 28 and 108 pass through here to reach
// the handler's limits.
qnp::CPaiSendPai SendPai(uint8_t kind, uint8_t option, int16_t seat, int16_t turnSeat,
                         std::vector<uint8_t> cards)
{
    qnp::CPaiSendPai message;
    message.kind = kind;
    message.option = option;
    message.seat = seat;
    message.turnSeat = turnSeat;
    message.count = static_cast<uint8_t>(cards.size());
    message.hasCards = 1;
    std::copy(cards.begin(), cards.end(), message.cards.begin());
    return message;
}

// Works like SendPai, but a play has no kind, option or hasCards.
qnp::CPaiOutPai OutPai(int16_t seat, int16_t nextSeat, std::vector<uint8_t> cards)
{
    qnp::CPaiOutPai play;
    play.seat = seat;
    play.nextSeat = nextSeat;
    play.count = static_cast<uint8_t>(cards.size());
    std::copy(cards.begin(), cards.end(), play.cards.begin());
    return play;
}

class GameMessages : public GameFixture {
protected:
    // The handlers share the fixture's data, players and table and are registered on its switch,
    // so Deliver reaches them. Setting the own seat fixes the table-to-view mapping before any
    // message arrives.
    GameMessages() : m_Handlers(m_Data, m_Players, m_Table)
    {
        m_Handlers.RegisterWith(m_Switch);
        m_Players.m_Seat = OwnSeat;
    }

    CGameMessageHandlers m_Handlers;
};

TEST_F(GameMessages, SeatCardsByKindAndOption)
{
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t option;
        int16_t turnSeat;
        CClientData::CardRow handAfter;  // view seat 1 (table seat 2)
        int gameStateAfter;
        bool midGameJoinAfter;
        std::vector<std::string> calls;
    };
    const CClientData::CardRow before = Row({40, 41});
    const CClientData::CardRow sent = Row({5, 54, 7});
    // Only kind 0 with option 1 keeps the old row, and every case sorts view seat 1. Kind 1 clears
    // the mid-game flag and turns table seat 3 into view seat 2, with any negative turn shown as
    // -1. Kind 2 skips UpdateButtons, and kind 3 moves the game state from 2 to 3.
    const std::vector<Case> cases = {
        {"kind 0 option 0 replaces the row", 0, 0, 0, sent, 2, true, {"SortHand(1,1)", "UpdateButtons()"}},
        {"kind 0 option 1 keeps the row but sorts and redraws", 0, 1, 0, before, 2, true,
         {"SortHand(1,1)", "UpdateButtons()"}},
        {"kind 1 gives the turn in view seats", 1, 0, 3, sent, 2, false,
         {"SortHand(1,1)", "SetTurn(2)", "UpdateButtons()"}},
        {"kind 1 with turn -1 leaves no turn", 1, 0, -1, sent, 2, false,
         {"SortHand(1,1)", "SetTurn(-1)", "UpdateButtons()"}},
        {"kind 1 with a negative turn other than -1 leaves no turn", 1, 0, -2, sent, 2, false,
         {"SortHand(1,1)", "SetTurn(-1)", "UpdateButtons()"}},
        {"kind 2 leaves the buttons alone", 2, 0, 0, sent, 2, true, {"SortHand(1,1)"}},
        {"kind 3 ends the hand", 3, 0, 0, sent, 3, true, {"SortHand(1,1)", "UpdateButtons()"}},
    };
    for (const Case& c : cases) {
        // The fixture lives through the whole loop, so calls, row and flags are reset before each
        // case.
        m_Table.ClearCalls();
        m_Data.m_Hands[1] = before;
        m_Data.m_GameState = 2;
        m_Data.m_MidGameJoin = true;
        Deliver(SendPai(c.kind, c.option, 2, c.turnSeat, {5, 54, 7}), &m_Game);
        EXPECT_EQ(m_Data.m_Hands[1], c.handAfter) << c.name;
        EXPECT_EQ(m_Data.m_GameState, c.gameStateAfter) << c.name;
        EXPECT_EQ(m_Data.m_MidGameJoin, c.midGameJoinAfter) << c.name;
        EXPECT_EQ(m_Table.m_Calls, c.calls) << c.name;
    }
}

TEST_F(GameMessages, PlayHistoryReplacesOrAppends)
{
    // Kind 5 touches only the play history, whatever seat and turn it names: option 1 appends,
    // option 0 replaces, and an empty replace clears it.
    m_Data.m_PlayHistory = {1, 2};
    Deliver(SendPai(5, 1, -1, -1, {0x43, 0x85}));
    EXPECT_EQ(m_Data.m_PlayHistory, (std::vector<uint8_t>{1, 2, 0x43, 0x85}));
    Deliver(SendPai(5, 0, 2, 0, {0xC7}));
    EXPECT_EQ(m_Data.m_PlayHistory, (std::vector<uint8_t>{0xC7}));
    std::vector<uint8_t> long_(100, 0x41);  // a history may hold up to 108 bytes at a time
    Deliver(SendPai(5, 1, 0, 0, long_));
    EXPECT_EQ(m_Data.m_PlayHistory.size(), 101u);
    Deliver(SendPai(5, 0, 0, 0, {}));
    EXPECT_TRUE(m_Data.m_PlayHistory.empty());
    EXPECT_TRUE(m_Table.m_Calls.empty());
}

TEST_F(GameMessages, HostileSeatCardsAreDroppedWhole)
{
    struct Case {
        const char* name;
        uint8_t kind;
        int16_t seat;
        size_t count;
    };
    // Each case is refused before any change. 28 and 108 cards overfill a row, and seats 4, 300,
    // -1 and -7 fall outside 0 to 3. So even kinds 1 and 3 change no row, state, flag or turn.
    const std::vector<Case> cases = {
        {"a row of 28 cards", 0, 2, 28},
        {"a row of 108 cards with the turn", 1, 0, 108},
        {"table seat 4", 1, 4, 3},
        {"table seat 300", 3, 300, 3},
        {"table seat -1", 1, -1, 3},
        {"table seat -7", 3, -7, 3},
    };
    const CClientData::CardRow before = Row({40, 41});
    for (const Case& c : cases) {
        m_Data.m_Hands.fill(before);
        m_Data.m_GameState = 2;
        m_Data.m_MidGameJoin = true;
        Deliver(SendPai(c.kind, 0, c.seat, 0, std::vector<uint8_t>(c.count, 9)), &m_Game);
        for (const auto& row : m_Data.m_Hands)
            EXPECT_EQ(row, before) << c.name;
        EXPECT_EQ(m_Data.m_GameState, 2) << c.name;
        EXPECT_TRUE(m_Data.m_MidGameJoin) << c.name;
        EXPECT_TRUE(m_Table.m_Calls.empty()) << c.name;
    }
}

TEST_F(GameMessages, ARelayedPlayReachesApplyPlayInViewSeatsWithItsCardsInOrder)
{
    // The echo of the own play (table seat 1) must reach the table byte for
    // byte, so the pending play can be matched against it.
    Deliver(OutPai(OwnSeat, 2, {33, 7, 7, 52}), &m_Game);
    // Table seat 3 is view seat 2, and a next seat of -1 is kept as -1 rather than refused.
    Deliver(OutPai(3, -1, {}), &m_Game);
    // Table seats 1 and 2 become view seats 0 and 1, followed by the card count.
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"ApplyPlay(0,1,4,1)", "ApplyPlay(2,-1,0,1)"}));
    ASSERT_EQ(m_Table.m_AppliedPlays.size(), 2u);
    // Only the first four bytes, the count that was sent, are compared; the rest of the fixed
    // array is not checked.
    EXPECT_TRUE(std::equal(m_Table.m_AppliedPlays[0].cards.begin(), m_Table.m_AppliedPlays[0].cards.begin() + 4,
                           std::vector<uint8_t>{33, 7, 7, 52}.begin()));
}

TEST_F(GameMessages, HostilePlaysAreDroppedWhole)
{
    struct Case {
        const char* name;
        int16_t seat;
        int16_t nextSeat;
        size_t count;
    };
    // Seat -1 is refused here although a next seat of -1 was accepted above. Plays of 28 and 54
    // cards are refused too, and so are next seats 4 and -9.
    const std::vector<Case> cases = {
        {"seat 4", 4, 0, 2},  {"seat -1", -1, 0, 2},       {"seat -9", -9, 0, 0},
        {"28 cards", 0, 1, 28}, {"54 cards", 2, 3, 54}, {"next seat 4", 0, 4, 1}, {"next seat -9", 0, -9, 1},
    };
    // Both paths run. With m_MidGameJoin set, a play only fills the played row, and that path must
    // refuse these as well.
    for (const bool watching : {false, true}) {
        for (const Case& c : cases) {
            m_Data.m_MidGameJoin = watching;
            m_Data.m_Played.fill(Row({3}));
            Deliver(OutPai(c.seat, c.nextSeat, std::vector<uint8_t>(c.count, 9)), &m_Game);
            EXPECT_TRUE(m_Table.m_Calls.empty()) << c.name;
            for (const auto& row : m_Data.m_Played)
                EXPECT_EQ(row, Row({3})) << c.name << (watching ? " watching" : "");
        }
    }
}

TEST_F(GameMessages, WatchOnlyPlaysFillOnlyThePlayedRowHighToLow)
{
    m_Data.m_MidGameJoin = true;
    m_Data.m_Hands[3] = Row({1, 2, 3});
    // The five nines must be replaced whole, not just overwritten in their first three places.
    m_Data.m_Played[3] = Row({9, 9, 9, 9, 9});
    // A three, the big joker and a two; table seat 0 is view seat 3.
    Deliver(OutPai(0, 1, {3, 54, 2}), &m_Game);
    // Sorted high to low as 54, 2, 3, so the two comes before the three, and the hand row is left
    // untouched.
    EXPECT_EQ(m_Data.m_Played[3], Row({54, 2, 3}));
    EXPECT_EQ(m_Data.m_Hands[3], Row({1, 2, 3}));
    EXPECT_TRUE(m_Table.m_Calls.empty());
}

TEST_F(GameMessages, TheDealIsKeptWholeThenDealt)
{
    qnp::CGameKavrelStartPai deal;
    deal.firstSeat = 2;
    deal.faceUp = 1;
    deal.faceUpIndex = 17;
    // Values 1 to 54 repeat across the array, so any misplaced copy shows.
    for (size_t i = 0; i < deal.cards.size(); ++i)
        deal.cards[i] = static_cast<uint8_t>(i % 54 + 1);
    Deliver(deal, &m_Game);
    EXPECT_EQ(m_Data.m_StartPai.firstSeat, 2);
    EXPECT_EQ(m_Data.m_StartPai.faceUpIndex, 17);
    EXPECT_EQ(m_Data.m_StartPai.cards, deal.cards);
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"StartDeal(1)"}));

    // A short deal changes nothing.
    m_Table.ClearCalls();
    // Bytes 0 and 1 are the id, as the raw deliveries below build them, so byte 2 is the first
    // seat. Setting it to 99 and cutting the last byte shows that a short deal is refused before
    // any field is stored.
    std::vector<uint8_t> bytes = GamePackage(deal);
    bytes[2] = 99;  // the first seat
    bytes.resize(bytes.size() - 1);
    DeliverBytes(bytes);
    EXPECT_EQ(m_Data.m_StartPai.firstSeat, 2);
    EXPECT_TRUE(m_Table.m_Calls.empty());
}

TEST_F(GameMessages, PlacementExtraDataGoesToTheOwnPlayerAndThePreviousTrick)
{
    qnp::CGameKavrelSingleAdditionalInfo info;
    info.values = {-1200, 7, 3, -4};
    for (int seat = 0; seat < 4; ++seat)
        info.cards[seat][0] = static_cast<uint8_t>(10 + seat);

    // Before a login there is no own player: nothing changes.
    CPlayer* self = m_Players.m_Self;
    // The pre-login state is m_Self pointing at m_DefaultSelf, not a null pointer. The real player
    // is saved first and restored for the loop.
    m_Players.m_Self = m_Players.m_DefaultSelf.get();
    Deliver(info, &m_Game);
    EXPECT_EQ(m_Data.m_PrevPlayed[0][0], 0);
    EXPECT_EQ(m_Players.m_DefaultSelf->m_GameData.m_Items[CGameData::Jf], 0);

    m_Players.m_Self = self;
    for (const bool online : {false, true}) {
        m_Data.m_Online = online;
        m_Data.m_GameState = 0;
        m_Table.ClearCalls();
        Deliver(info, &m_Game);
        const CGameData& own = self->m_GameData;
        // The four values land in order in Jf, Dw, ChallengeSelf and ChallengeAdversary, both
        // offline and online.
        EXPECT_EQ(own.m_Items[CGameData::Jf], -1200);
        EXPECT_EQ(own.m_Items[CGameData::Dw], 7);
        EXPECT_EQ(own.m_Items[CGameData::ChallengeSelf], 3);
        EXPECT_EQ(own.m_Items[CGameData::ChallengeAdversary], -4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(m_Data.m_PrevPlayed[row][0], 10 + row);  // copied row for row
        // Only when online does the game state go from 0 to 2 with a button update.
        EXPECT_EQ(m_Data.m_GameState, online ? 2 : 0);
        EXPECT_EQ(m_Table.m_Calls, online ? std::vector<std::string>{"UpdateButtons()"} : std::vector<std::string>{});
    }
}

TEST_F(GameMessages, ClientListKeepsOnlyNonEmptyParts)
{
    m_Data.m_ClientNames = {"old"};
    qnp::CGameKavrelSingleClientList list;
    list.value = 3;
    // Empty parts between and after the commas are dropped, and the old name is replaced rather
    // than kept.
    list.text = "甲,,乙,丙,";
    Deliver(list, &m_Game);
    EXPECT_EQ(m_Data.m_ClientNames, (std::vector<std::string>{"甲", "乙", "丙"}));
}

TEST_F(GameMessages, TextsAndIgnoredIdsAreAcceptedWithoutEffect)
{
    qnp::CProtocolStr text;
    text.text = "你好";
    qnp::CProtocolXML xml;
    xml.text = "<a/>";
    Deliver(text, &m_Game);
    Deliver(xml, &m_Game);
    // 14011's body is never read, so a malformed one is accepted too.
    DeliverBytes({static_cast<uint8_t>(qnp::PID_GAME_KAVREL_SINGLE_LEVEL & 0xFF),
                  static_cast<uint8_t>(qnp::PID_GAME_KAVREL_SINGLE_LEVEL >> 8), 0xFF});
    // A raw package is its id, low byte first, followed by any body. These three ids come with no
    // body at all, and none of them reaches the table.
    for (uint16_t id : {uint16_t(13049), uint16_t(13051), uint16_t(14003)})
        DeliverBytes({static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)});
    EXPECT_TRUE(m_Table.m_Calls.empty());
    // Each id that carries a handled message must be registered on the switch.
    for (uint16_t id : {qnp::PID_PROTOCOL_STR, qnp::PID_PROTOCOL_XML, qnp::PID_GAME_KAVREL_STARTPAI,
                        qnp::PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO, qnp::PID_GAME_KAVREL_SINGLE_CLIENTLIST,
                        qnp::PID_PAI_SENDPAI, qnp::PID_PAI_OUTPAI})
        EXPECT_TRUE(m_Switch.IsRegistered(id)) << id;
}

TEST_F(GameMessages, AConnectionThatRefusesTheMessageStopsTheHandler)
{
    // With the connection refusing the protocol, neither a play nor a seat-cards message reaches
    // the table.
    m_Game.m_ProtocolAllowed = false;
    Deliver(OutPai(0, 1, {7}), &m_Game);
    Deliver(SendPai(0, 0, 1, 0, {7}), &m_Game);
    EXPECT_TRUE(m_Table.m_Calls.empty());
    // The local rules engine's packages have no connection to ask.
    Deliver(OutPai(0, 1, {7}));
    // Table seat 0 and next seat 1 become view seats 3 and 0.
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"ApplyPlay(3,0,1,1)"}));
}

}  // namespace
