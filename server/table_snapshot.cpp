/*
 * Builds a running hand's snapshot in two steps. TableStateOf copies each seat's hand,
 * current-trick and previous-trick rows from the engine, along with its turn and playing flag, and
 * packs the saved plays into history bytes by table seat. KavrelContinueJson then turns that state
 * into one viewer's "kavrel_continue": it rotates history seats into the viewer's view and turns
 * every hand but the viewer's own face down. One state can thus serve several viewers, each with
 * its own seat and standing. CardText, used by both steps, reads a row up to its first empty slot.
 */
#include "server/table_snapshot.h"

#include "rules/kavrel_logic.h"
#include "rules/card_text.h"
#include "server/saved_game_record.h"
#include "server/table_messages.h"

namespace {

constexpr uint8_t FACE_DOWN_CARD = 55;
constexpr int SEAT_SHIFT = 6;
constexpr uint8_t CARD_BITS = 0x3F;

// Adding 4 keeps the left side non-negative, so the result is 0..3: seat 1 seen from own seat 3
// gives (1 - 3 + 4) % 4 = 2.
int ViewOf(int seat, int ownSeat)
{
    return (seat - ownSeat + 4) % 4;
}

// Stops at the first 0 slot; a row filled in all 27 slots counts 27.
int CountRow(const CardRow27& row)
{
    int count = 0;
    while (count < static_cast<int>(row.size()) && row[static_cast<size_t>(count)] != 0)
        ++count;
    return count;
}

Json::Value Item(const char* proto)
{
    Json::Value item(Json::objectValue);
    item["proto"] = proto;
    return item;
}

// One face-down character per card, so the client still shows each hand's count.
std::string FaceDown(const CardRow27& row)
{
    return std::string(static_cast<size_t>(CountRow(row)), CardToChar(FACE_DOWN_CARD));
}

Json::Value SendPai(int seat, int nextSeat, int status)
{
    Json::Value item = Item("sendpai");
    item["sit"] = seat;
    item["nextsit"] = nextSeat;
    item["status"] = status;
    return item;
}

}  // namespace

std::string CardText(const CardRow27& row)
{
    return CardsToText(row.data(), CountRow(row));
}

TableState TableStateOf(const CKavrelLogic& engine, const std::vector<SavedGamePlay>& plays)
{
    TableState state;
    for (int seat = 0; seat < 4; ++seat) {
        const size_t s = static_cast<size_t>(seat);
        engine.GetHand(seat, state.hands[s].data());
        engine.GetCurrentPlay(seat, state.played[s].data());
        engine.GetPreviousPlay(seat, state.previous[s].data());
    }
    state.turn = engine.GetTurn();
    state.playing = engine.IsPlaying();
    for (const SavedGamePlay& play : plays) {
        // The seat is masked to two bits and the card to six, so both fit in one byte: seat 2
        // playing card 40 gives 2 << 6 | 40 = 168, and a pass leaves the seat bits alone.
        const uint8_t seatBits = static_cast<uint8_t>((play.seat & 3) << SEAT_SHIFT);
        if (play.cards.empty())
            state.history.push_back(seatBits);
        for (uint8_t card : play.cards)
            state.history.push_back(static_cast<uint8_t>(seatBits | (card & CARD_BITS)));
    }
    return state;
}

Json::Value KavrelContinueJson(const TableState& state, const ContinueViewer& viewer)
{
    const int own = viewer.seat & 3;
    Json::Value message = Item("kavrel_continue");
    message["masteruid"] = viewer.masterUid;
    // The table's number as "join_table" shows it; -1 for a single game.
    message["tableidx"] = viewer.tableIndex < 0 ? -1 : ShownNumber(viewer.tableIndex);
    message["play"] = state.playing;
    Json::Value& items = message["pl"] = Json::Value(Json::arrayValue);

    Json::Value offset = Item("alt");
    offset["v"] = viewer.levelOffset;
    items.append(offset);

    Json::Value standing = Item("kavrelsingleadditionalinfo");
    standing["level"] = static_cast<Json::Int64>(viewer.level);
    standing["score"] = static_cast<Json::Int64>(viewer.score);
    standing["challengeself"] = static_cast<Json::Int64>(viewer.challengeSelf);
    standing["challengeadversary"] = static_cast<Json::Int64>(viewer.challengeAdversary);
    standing["prevpai"] = Json::Value(Json::arrayValue);
    for (const CardRow27& row : state.previous)
        standing["prevpai"].append(CardText(row));
    items.append(standing);

    for (int seat = 0; seat < 4; ++seat) {
        const size_t s = static_cast<size_t>(seat);
        Json::Value played = Item("outpai");
        played["sit"] = seat;
        // The turn hands this row on to the previous trick (see the header).
        played["pai"] = CardText(seat == state.turn ? state.previous[s] : state.played[s]);
        items.append(played);
    }
    for (int seat = 0; seat < 4; ++seat) {
        if (seat == own)
            continue;
        Json::Value hidden = SendPai(seat, -1, 0);
        hidden["pai"] = FaceDown(state.hands[static_cast<size_t>(seat)]);
        items.append(hidden);
    }
    // The turn is given only while the hand runs; otherwise nextsit stays -1.
    Json::Value hand = SendPai(own, state.playing ? state.turn : -1, 1);
    const CardRow27& ownRow = state.hands[static_cast<size_t>(own)];
    hand["pai"] = viewer.seatCardsShown ? CardText(ownRow) : FaceDown(ownRow);
    items.append(hand);

    Json::Value history = SendPai(own, -1, 5);
    history["pai"] = Json::Value(Json::arrayValue);
    for (uint8_t entry : state.history) {
        // Table seat becomes view seat: with own seat 1, byte 168 (seat 2, card 40) becomes view
        // 1, so 64 | 40 = 104.
        const int view = ViewOf(entry >> SEAT_SHIFT, own);
        history["pai"].append(static_cast<Json::UInt>(view << SEAT_SHIFT | (entry & CARD_BITS)));
    }
    items.append(history);
    return message;
}
