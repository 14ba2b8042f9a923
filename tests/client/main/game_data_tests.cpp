/*
 * Checks CGameData's three ways to set and name items. ParseText reads lower-case code and value
 * pairs and returns the OR of the flags it set. SetItem takes a single flag bit and a value, and
 * GetItemKey maps a single flag bit back to its code. Flag order and storage order differ, so the
 * tests read m_Items by storage position.
 */
#include <gtest/gtest.h>

#include <limits>

#include "client/main/CGameData.h"

TEST(CGameData, ParseTextSetsTheNamedItemsAndReturnsTheirFlags)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* text;
        uint32_t flags;
        int64_t dw;
        int64_t jf;
    };
    // Digits stop at the first non-digit, and a lone minus gives 0 with the flag still set. Any
    // value past the int64 range, from max + 1 on, clamps to the nearer end.
    const Case cases[] = {
        {"dw12jf-30", 0x3, 12, -30},
        {"dw1dw2", 0x1, 2, 0},                       // the later pair wins
        {"xx5dw3", 0x1, 3, 0},                       // unknown key ignored
        {"dw", 0, 0, 0},                             // key without value
        {"12", 0, 0, 0},                             // value without key
        {"DW5", 0, 0, 0},                            // codes are lower case
        {"", 0, 0, 0},
        {"dw12-3", 0x1, 12, 0},                      // conversion stops at the '-'
        {"dw-", 0x1, 0, 0},
        {"dw99999999999999999999", 0x1, max, 0},     // beyond 64 bits: saturates
        {"dw-99999999999999999999", 0x1, min, 0},
        {"dw9223372036854775807", 0x1, max, 0},
        {"dw-9223372036854775808", 0x1, min, 0},
        {"dw9223372036854775808", 0x1, max, 0},
    };
    for (const Case& c : cases) {
        CGameData data;
        EXPECT_EQ(data.ParseText(c.text), c.flags) << c.text;
        EXPECT_EQ(data.m_Items[CGameData::Dw], c.dw) << c.text;
        EXPECT_EQ(data.m_Items[CGameData::Jf], c.jf) << c.text;
    }
}

TEST(CGameData, EveryShortCodeReachesItsStoragePosition)
{
    // Flag order differs from storage order (exp and energy in particular).
    CGameData data;
    EXPECT_EQ(data.ParseText("dw1jf2cs3ca4wi5lo6dr7es8ex9en10ot11oc12ac13am14re15rm16jm17"), 0x1FFFFu);
    // Position 4 holds ex's 9 and position 11 holds en's 10, so wi through es, and also ot and oc,
    // each sit one place off their flag order.
    const int64_t expected[GAME_DATA_ITEMS] = {1, 2, 3, 4, 9, 5, 6, 7, 8, 11, 12, 10, 13, 14, 15, 16, 17};
    for (int i = 0; i < GAME_DATA_ITEMS; ++i)
        EXPECT_EQ(data.m_Items[i], expected[i]) << "storage position " << i;
    data.Clear();
    EXPECT_EQ(data, CGameData());
}

TEST(CGameData, SetItemAndGetItemKeyAcceptOnlySingleItemFlags)
{
    CGameData data;
    // 0x3 names two items and 0x20000 lies past the seventeenth flag; both fail and change
    // nothing.
    EXPECT_FALSE(data.SetItem(0x3, 5));
    EXPECT_FALSE(data.SetItem(0x20000, 5));
    EXPECT_EQ(data, CGameData());
    EXPECT_TRUE(data.SetItem(GDI_ENERGY, 5));
    EXPECT_EQ(data.m_Items[CGameData::Energy], 5);
    EXPECT_EQ(CGameData::GetItemKey(0x10000), "jm");
    EXPECT_EQ(CGameData::GetItemKey(0x20000), "");
    EXPECT_EQ(CGameData::GetItemKey(0x3), "");
}
