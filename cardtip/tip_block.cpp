/*
 * Collects every proposed beat of toBeat from the hand and orders it by sense. It then packs the
 * proposals after a leading count byte, each one as its rank indexes closed by a 0 byte.
 */
#include "tip_block.h"

#include "rules/card_ai_hand_plan.h"

#include <vector>

TipBlock BuildTipBlock(const RankCounts& hand, const RankCounts& toBeat) {
    TipBlock block{};
    std::vector<PlayProposal> proposals;
    ProposeBeats(hand, toBeat, proposals);
    OrderBySense(hand, proposals);

    constexpr int kMaxSuggestions = 255;
    // Byte 0 is kept for the count: a first suggestion of 3 indexes fills bytes 1 to 3 and its 0
    // byte 4, so the next one starts at 5.
    size_t at = 1;
    int count = 0;
    for (const PlayProposal& proposal : proposals) {
        uint8_t indexes[kHandSlots];
        const int length = RankIndexesOf(proposal, indexes);
        // The suggestion and its 0 byte must fit inside the block.
        if (count == kMaxSuggestions || at + static_cast<size_t>(length) + 1 > block.size()) {
            break;
        }
        for (int i = 0; i < length; ++i) {
            block[at++] = indexes[i];
        }
        block[at++] = 0;
        ++count;
    }
    // The cap of 255 suggestions keeps this cast exact.
    block[0] = static_cast<uint8_t>(count);
    return block;
}
