/*
 * Builds a SeatPosition from a CardRecord. It first caps the seat's recorded cards at what two
 * packs hold. It then walks the recorded plays in order, each play taking the next entries of
 * cardOut, and uses them to take the seat's own plays out of its hand, count the cards the other
 * seats have laid and lower every seat's cards-left count. Unless the seat leads, the latest play
 * becomes the play to beat. The unseen cards are the two packs less the recorded hand and the
 * others' plays.
 */
#include "rules/card_ai_position.h"

#include <algorithm>

namespace {

// Cards of one rank index in the two packs.
int CardsInDeck(int index) { return index >= 14 ? 2 : 8; }

}  // namespace

int SeatPosition::FewestAdversaryCards() const {
    // The adversaries sit one and three places after the seat. Starting at kHandSlots is why a
    // seat whose adversaries are both out gets 27.
    int fewest = kHandSlots;
    for (const int adversary : {(seat + 1) % 4, (seat + 3) % 4}) {
        if (!IsOut(adversary)) {
            fewest = std::min(fewest, cardsLeft[static_cast<size_t>(adversary)]);
        }
    }
    return fewest;
}

SeatPosition ReadPosition(const CardRecord& record) {
    SeatPosition position;
    position.seat = CCardAI::MapSeat(record.sNum % 4);
    position.leading = record.isFirst == 0;
    position.cardsLeft.fill(kHandSlots);

    RankCounts playedByOthers{};
    // A record from outside may claim more of a rank than two packs hold.
    for (int index = 1; index <= kRankIndexCount; ++index) {
        const size_t i = static_cast<size_t>(index - 1);
        // A record claiming ten threes keeps 8, and one claiming three small jokers keeps 2.
        position.hand[i] = static_cast<uint8_t>(std::min<int>(record.locCard[i], CardsInDeck(index)));
    }
    const int plays = std::min<int>(record.cardNum, kRecordCapacity);
    int offset = 0;
    // Plays lie back to back in cardOut, so lengths 5 then 3 occupy entries 0..4 and 5..7. Each
    // length is cut to the room left, so no read goes past kRecordCapacity.
    for (int p = 0; p < plays && offset < kRecordCapacity; ++p) {
        const int player = CCardAI::MapSeat(record.cardPlayer[p] % 4);
        const int length = std::min<int>(record.cardOutLen[p], kRecordCapacity - offset);
        int& left = position.cardsLeft[static_cast<size_t>(player)];
        left = std::max(0, left - length);
        for (int i = offset; i < offset + length; ++i) {
            const int index = record.cardOut[i];
            if (index < 1 || index > kRankIndexCount) {
                continue;
            }
            // locCard holds the seat's cards before its own recorded plays, so each of its plays
            // lowers hand, never below 0. Other seats' cards go to playedByOthers instead.
            uint8_t& count = (player == position.seat ? position.hand : playedByOthers)[static_cast<size_t>(index - 1)];
            if (player != position.seat) {
                ++count;
            } else if (count > 0) {
                --count;
            }
        }
        const int start = offset;
        offset += length;
        if (p == plays - 1 && !position.leading) {
            // A play whose length was cut to 0 leaves no play to beat, though its seat is still
            // recorded as toBeatSeat.
            position.hasPlayToBeat = length > 0;
            position.toBeatSeat = player;
            for (int i = start; i < offset; ++i) {
                const int index = record.cardOut[i];
                if (index >= 1 && index <= kRankIndexCount) {
                    ++position.toBeat[static_cast<size_t>(index - 1)];
                }
            }
        }
    }
    // The seat's own count comes from its cards, which the record knows best.
    position.cardsLeft[static_cast<size_t>(position.seat)] = TotalCards(position.hand);

    RankCounts unseen{};
    for (int index = 1; index <= kRankIndexCount; ++index) {
        const size_t i = static_cast<size_t>(index - 1);
        // This uses the uncapped locCard, which still includes the seat's own laid cards. For
        // example, threes give 8 - 3 held - 2 laid by others = 3 unseen, and a negative result
        // becomes 0.
        const int left = CardsInDeck(index) - record.locCard[i] - playedByOthers[i];
        unseen[i] = static_cast<uint8_t>(std::max(0, left));
    }
    position.unseen = UnseenCards::From(unseen);
    return position;
}
