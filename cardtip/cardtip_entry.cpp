// The library's one exported entry, "_pco@12": the name is fixed by the
// program that loads it. ELF has no '@' in a symbol name; it reads "_pco@12"
// as the symbol "_pco" of version "12". The function is defined as the plain
// C symbol _pco and the linker's version script (cardtip.map) gives it that
// version, so every compiler builds it alike. Arguments and answer block as
// in rules/dlpco.h.

#include "tip_block.h"

#include <algorithm>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) void _pco(uint8_t* out, const uint8_t* hand, const uint8_t* toBeat);

static_assert(std::is_same_v<decltype(_pco), CardTipEntry>, "the entry must match the binding's type");

void _pco(uint8_t* out, const uint8_t* hand, const uint8_t* toBeat) {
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
