/*
 * Keeps one computer seat's record: SetHand resets it to the dealt counts, ExchangeCard moves one
 * dealt card, and AddPlay appends each play as record seats and rank indexes. ChoosePlay fills in
 * the seat and whether it leads, asks Decide, then maps the chosen rank indexes back onto cards of
 * the hand.
 */
#include "rules/card_ai.h"

#include "qnp/messages_game.h"
#include "qnp/streams.h"

#include <algorithm>
#include <cstring>

int CCardAI::MapSeat(int seat) {
    if (seat == 1) {
        return 3;
    }
    if (seat == 3) {
        return 1;
    }
    return seat;
}

void CCardAI::SetLevel(int level) { ai_level = std::clamp(level, MinLevel(), MaxLevel()); }

void CCardAI::SetHand(const CardCode* cards, int n) {
    // Resetting the whole record also drops every recorded play and the seat fields; cards whose
    // rank index is below 1 are not counted.
    record = CardRecord{};
    for (int i = 0; i < n; ++i) {
        const int index = RankIndex(cards[i]);
        if (index >= 1) {
            ++record.locCard[index - 1];
        }
    }
}

void CCardAI::ExchangeCard(CardCode removed, CardCode added) {
    const int out = RankIndex(removed);
    const int in = RankIndex(added);
    if (out >= 1 && record.locCard[out - 1] > 0) {
        --record.locCard[out - 1];
    }
    if (in >= 1) {
        ++record.locCard[in - 1];
    }
}

void CCardAI::AddPlay(const qnp::CPaiOutPai& play) {
    const int count = play.count;
    if (count == 0) {
        return;
    }
    const int c = record.cardNum;
    int start = 0;
    // The next play starts after the sum of the earlier plays' lengths; for example, plays of 1
    // and 3 cards put the next one at offset 4.
    for (int i = 0; i < c; ++i) {
        start += record.cardOutLen[i];
    }
    // Replays feed records from files: a play that does not fit is dropped
    // rather than written past the record.
    if (c >= kRecordCapacity || start + count > kRecordCapacity) {
        return;
    }
    record.cardPlayer[c] = static_cast<uint8_t>(MapSeat(play.seat));
    record.cardOutLen[c] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        record.cardOut[start + i] = static_cast<uint8_t>(RankIndex(play.cards[i]));
    }
    record.cardNum = static_cast<uint8_t>(c + 1);
}

int CCardAI::ChoosePlay(const CardCode* hand, CardCode* out, int seat, bool leading) {
    if (ai_level <= 0) {
        return 2;
    }
    // All 27 output slots are cleared first, so unused slots read 0 even on a pass.
    std::memset(out, 0, kHandSlots);
    bool used[kHandSlots] = {};
    record.isFirst = leading ? 0 : 1;
    record.sNum = static_cast<uint8_t>(MapSeat(seat));
    const CardDecision decision = Decide(record, ai_level);
    if (decision[0] == 1) {
        int chosen = 0;
        // Each rank index takes the first unused hand slot of that rank; an index with no free
        // slot left is skipped, so out can hold fewer cards than the decision names.
        for (size_t v = 1; v < decision.size() && decision[v] != 0; ++v) {
            for (int slot = 0; slot < kHandSlots; ++slot) {
                if (!used[slot] && RankIndex(hand[slot]) == decision[v]) {
                    used[slot] = true;
                    out[chosen++] = hand[slot];
                    break;
                }
            }
        }
    }
    return decision[0];
}

void CCardAI::Save(qnp::bostream& stream) const {
    // A leading 1 opens the saved data, followed by the record fields in declaration order and
    // then the level.
    stream << int32_t{1};
    stream << record.isFirst << record.cardNum << record.sNum;
    stream.write(record.locCard, sizeof record.locCard);
    stream.write(record.cardPlayer, sizeof record.cardPlayer);
    stream.write(record.cardOutLen, sizeof record.cardOutLen);
    stream.write(record.cardOut, sizeof record.cardOut);
    stream << ai_level;
}
