/*
 * A hand is packed into a fixed header followed by one byte per card played, with the seat in the
 * top two bits and the card code in the low six. ReadSavedGamePlays splits those bytes back into
 * plays. SavedGameResult scores the finish order for the even seats.
 */
#include "server/saved_game_record.h"

#include <algorithm>

namespace {

constexpr size_t DEAL_OFFSET = 30;
constexpr uint8_t SEAT_SHIFT = 6;
constexpr uint8_t CARD_MASK = 0x3F;

void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The seat of the n-th finisher (0 first).
int FinisherSeat(uint8_t finishOrder, int n)
{
    // The finish order packs four seats of two bits each, with the first finisher in the top bits:
    // 0x1B gives the seats 0, 1, 2, 3.
    return (finishOrder >> (6 - 2 * n)) & 3;
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildSavedGameRecord(const SavedGameHand& hand)
{
    // Byte 0 stays zero, byte 1 holds the finish order, bytes 2 to 5 the start time, 6 to 9 the
    // time, 10 to 13 the levels and 14 to 29 the uids, and the deal starts at byte 30.
    std::vector<uint8_t> record(SAVED_RECORD_FIXED_SIZE, 0);
    record[1] = hand.finishOrder;
    PutU32(record, 2, hand.startTime);
    PutU32(record, 6, hand.time);
    for (size_t seat = 0; seat < 4; ++seat) {
        record[10 + seat] = hand.levels[seat];
        PutU32(record, 14 + 4 * seat, hand.uids[seat]);
    }
    record[DEAL_OFFSET] = hand.deal.firstSeat;
    record[DEAL_OFFSET + 1] = hand.deal.faceUp;
    record[DEAL_OFFSET + 2] = hand.deal.faceUpIndex;
    record[DEAL_OFFSET + 3] = hand.deal.reserved;
    std::copy(hand.deal.cards.begin(), hand.deal.cards.end(), record.begin() + DEAL_OFFSET + 4);

    for (const SavedGamePlay& play : hand.plays) {
        if (play.seat > 3)
            return std::nullopt;
        const uint8_t seatBits = static_cast<uint8_t>(play.seat << SEAT_SHIFT);
        // A pass is one byte holding its seat and card 0.
        if (play.cards.empty())
            record.push_back(seatBits);
        for (uint8_t card : play.cards) {
            // A card code above 63 would run into the seat bits, so the hand is refused.
            if (card > CARD_MASK)
                return std::nullopt;
            record.push_back(seatBits | card);
        }
        // The size is checked after each play, and any hand whose record grows beyond the maximum
        // is refused.
        if (record.size() > SAVED_RECORD_MAX_SIZE)
            return std::nullopt;
    }
    return record;
}

std::vector<SavedGamePlay> ReadSavedGamePlays(const std::vector<uint8_t>& record)
{
    std::vector<SavedGamePlay> plays;
    for (size_t i = SAVED_RECORD_FIXED_SIZE; i < record.size(); ++i) {
        const uint8_t seat = record[i] >> SEAT_SHIFT;
        const uint8_t card = record[i] & CARD_MASK;
        // A pass is a play of its own: a seat that passes and then leads (its
        // partner's trick came back to it) writes both one after the other.
        const bool startsPlay = plays.empty() || plays.back().seat != seat || card == 0 || plays.back().cards.empty();
        if (startsPlay)
            plays.push_back(SavedGamePlay{seat, {}});
        if (card != 0)
            plays.back().cards.push_back(card);
    }
    return plays;
}

int SavedGameResult(uint8_t finishOrder)
{
    const int first = FinisherSeat(finishOrder, 0) & 1;
    // When the first and the last finisher are on the same side the result is 0; the seats 0, 1,
    // 3, 2 give 0.
    if (first == (FinisherSeat(finishOrder, 3) & 1))
        return 0;
    // The margin is 2 when the second finisher shares the first's side and 1 otherwise, positive
    // when an even seat finished first: 0, 2, 1, 3 gives 2, and 0, 1, 2, 3 gives 1.
    const int margin = first == (FinisherSeat(finishOrder, 1) & 1) ? 2 : 1;
    return first == 0 ? margin : -margin;
}
