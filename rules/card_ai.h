#pragma once
// The per-seat memory of a computer player and the mapping of its decision
// onto real cards.
//
// The record keeps rank indexes (1..15), not cards, and stores seats with 1
// and 3 swapped ("record seats"). One hand has at most 107 plays and 107
// played cards, since it ends while the last seat still holds a card.

#include "rules/card_codes.h"

#include <array>
#include <cstdint>

namespace qnp {
class bostream;
class CPaiOutPai;
}  // namespace qnp

constexpr int kRecordCapacity = 107;

struct CardRecord {
    uint8_t isFirst = 0;  // 1 when there is a play to beat, 0 when the seat leads
    uint8_t cardNum = 0;  // plays recorded
    uint8_t sNum = 0;     // record seat being decided for
    uint8_t locCard[kRankIndexCount] = {};        // dealt cards per rank index - 1
    uint8_t cardPlayer[kRecordCapacity] = {};     // record seat of each play
    uint8_t cardOutLen[kRecordCapacity] = {};     // cards of each play
    uint8_t cardOut[kRecordCapacity] = {};        // rank indexes, play after play
};

// Value 0: 1 to play, anything else to pass. Values 1..27: rank indexes of the
// cards to play, ended by the first 0.
using CardDecision = std::array<int32_t, 28>;

class CCardAI {
public:
    CCardAI() = default;

    static int MaxLevel() { return 5; }
    static int MinLevel() { return 1; }
    static int RankIndex(CardCode code) { return CardToRankIndex(code); }
    // Seats 1 and 3 swap; 0 and 2 stay.
    static int MapSeat(int seat);

    void SetLevel(int level);
    int GetLevel() const { return ai_level; }

    void SetHand(const CardCode* cards, int n);
    // The dealt hand changed after the deal: removed left it, added came in
    // (a card exchanged by a prop); the plays recorded stay.
    void ExchangeCard(CardCode removed, CardCode added);
    // Records a non-empty play in every seat's record; a pass, or a play that
    // would overflow the record, is not recorded.
    void AddPlay(const qnp::CPaiOutPai& play);
    const CardRecord* GetRecord() const { return &record; }

    static CardDecision Decide(CardRecord record, int aiLevel);

    // Maps the decision onto the 27-slot hand; out receives the chosen cards
    // (27 bytes). Returns decision value 0 (1 = play), or 2 without asking
    // when the level is 0 or below.
    int ChoosePlay(const CardCode* hand, CardCode* out, int seat, bool leading);

    void Save(qnp::bostream& stream) const;

private:
    [[maybe_unused]] uint8_t flag = 1;  // set by construction; read by nothing and not saved
    CardRecord record;
    int32_t ai_level = 1;
};
