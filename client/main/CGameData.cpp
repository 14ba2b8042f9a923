/*
 * Maps each statistics flag to its slot in CGameData's storage order, and parses the server's
 * compact key-and-number text into those slots. FlagPosition finds a flag's place in flag order,
 * and StorageOfFlag turns that place into the storage position. SetItem, GetItem and GetItemKey
 * share this two-step lookup, and ParseText feeds its pairs through SetItem.
 */
#include "client/main/CGameData.h"

#include <limits>
#include <map>

namespace {

// Storage position of each item, in flag order.
constexpr std::array<int, GAME_DATA_ITEMS> StorageOfFlag = {
    CGameData::Dw,       CGameData::Jf,       CGameData::ChallengeSelf, CGameData::ChallengeAdversary,
    CGameData::Win,      CGameData::Lose,     CGameData::Draw,          CGameData::Escape,
    CGameData::Exp,      CGameData::Energy,   CGameData::OptTime,       CGameData::OptCount,
    CGameData::Active,   CGameData::ActiveMonth, CGameData::Referrer,   CGameData::ReferrerMonth,
    CGameData::JfMonth};

// Flag order position of flag, -1 when flag is not a single item flag.
int FlagPosition(uint32_t flag)
{
    // Whole values are compared, so zero or a combination such as GDI_DW | GDI_JF matches nothing
    // and gives -1.
    for (int k = 0; k < GAME_DATA_ITEMS; ++k)
        if (GameDataFlags[k] == flag)
            return k;
    return -1;
}

bool IsValueCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-';
}

// Base 10 with an optional leading '-', stopping at the first character that
// does not fit ("12-3" gives 12, "-" gives 0); a run beyond the 64-bit range
// saturates.
int64_t ParseDecimal(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Accumulate as a negative number so the minimum fits too.
    constexpr int64_t minimum = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (saturated)
            continue;
        // Before multiplying, this checks whether value * 10 - digit would pass the minimum; once
        // it would, the remaining digits are still consumed but ignored.
        if (value < (minimum + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? minimum : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    // A positive run of exactly 2^63 accumulates to the minimum, which has no positive
    // counterpart, so it saturates to the maximum just like a longer run.
    return value == minimum ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace

void CGameData::Clear()
{
    m_Items.fill(0);
}

bool CGameData::SetItem(uint32_t flag, int64_t value)
{
    int k = FlagPosition(flag);
    if (k < 0)
        return false;
    m_Items[StorageOfFlag[k]] = value;
    return true;
}

int64_t CGameData::GetItem(uint32_t flag) const
{
    int k = FlagPosition(flag);
    return k < 0 ? 0 : m_Items[StorageOfFlag[k]];
}

std::string CGameData::GetItemKey(uint32_t flag)
{
    int k = FlagPosition(flag);
    return k < 0 ? std::string() : std::string(GameDataShortCodes[k]);
}

uint32_t CGameData::ParseText(const std::string& text)
{
    if (text.empty())
        return 0;
    std::map<std::string, int64_t> pairs;
    std::string key;
    std::string value;
    // A pair is kept only when both parts are non-empty, and a repeated key keeps its last value.
    auto store = [&] {
        if (!key.empty() && !value.empty())
            pairs[key] = ParseDecimal(value);
        key.clear();
        value.clear();
    };
    bool previousWasValue = false;
    for (char c : text) {
        if (IsValueCharacter(c)) {
            value += c;
            previousWasValue = true;
            continue;
        }
        // A key ends only where a non-value character follows digits, so "dw12jf-30wi5" yields
        // dw=12, jf=-30 and wi=5. Letters without a number run into the next key: "xdw12" gives
        // key "xdw".
        if (previousWasValue)
            store();
        key += c;
        previousWasValue = false;
    }
    store();

    uint32_t result = 0;
    // Unknown keys are ignored and unnamed items keep their values; for "dw12jf-30wi5" the result
    // is GDI_DW | GDI_JF | GDI_WIN = 0x13.
    for (int k = 0; k < GAME_DATA_ITEMS; ++k) {
        auto found = pairs.find(GameDataShortCodes[k]);
        if (found == pairs.end())
            continue;
        SetItem(GameDataFlags[k], found->second);
        result |= GameDataFlags[k];
    }
    return result;
}
