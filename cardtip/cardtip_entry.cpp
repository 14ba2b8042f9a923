// The library's one exported entry, "_pco@12": the name is fixed by the
// program that loads it, so it is given with an assembler label (quoted for
// the assembler; the linker turns it into "_pco" of version "12", see
// CMakeLists.txt). Arguments and answer block as in rules/dlpco.h.

#include "tip_block.h"

#include <algorithm>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) void CardTipPco(uint8_t* out, const uint8_t* hand,
                                                                   const uint8_t* toBeat) __asm__("\"_pco@12\"");

static_assert(std::is_same_v<decltype(CardTipPco), CardTipEntry>, "the entry must match the binding's type");

void CardTipPco(uint8_t* out, const uint8_t* hand, const uint8_t* toBeat) {
    if (out == nullptr) {
        return;
    }
    TipBlock block{};
    if (hand != nullptr && toBeat != nullptr) {
        RankCounts handCounts{};
        RankCounts toBeatCounts{};
        std::copy_n(hand, kRankIndexCount, handCounts.begin());
        std::copy_n(toBeat, kRankIndexCount, toBeatCounts.begin());
        block = BuildTipBlock(handCounts, toBeatCounts);
    }
    std::copy(block.begin(), block.end(), out);
}
