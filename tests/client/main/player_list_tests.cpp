/*
 * Checks CPlayerList's seat-to-view rotation, its sorting of players by column with tie-breaks,
 * Clear, the admin and challenge tests, and CPlayer's cached show name. Fill makes each record
 * through GetOrCreatePlayer, sets name, serial, rank and three game-data items, and appends the
 * uid to m_Order, which SortPlayers then reorders in place. Each sort case builds a fresh list, so
 * no order carries over between cases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/main/CPlayerList.h"

namespace {

struct PlayerRow {
    uint32_t uid;
    const char* name;
    int serial;
    int rank;
    int64_t dw;
    int64_t jf;
    int64_t games;  // counted as wins
};

// Rows enter m_Order in the given order; column 0 follows the serial, as 11, 12, 10, 13, 14
// follows serials 1 to 5.
void Fill(CPlayerList& list, const std::vector<PlayerRow>& rows)
{
    for (const PlayerRow& row : rows) {
        CPlayer* player = list.GetOrCreatePlayer(row.uid);
        player->m_Info.username = row.name;
        player->m_Serial = row.serial;
        player->m_Rank = row.rank;
        player->m_GameData.SetItem(GDI_DW, row.dw);
        player->m_GameData.SetItem(GDI_JF, row.jf);
        player->m_GameData.SetItem(GDI_WIN, row.games);
        list.m_Order.push_back(row.uid);
    }
}

}  // namespace

TEST(CPlayerList, SeatMappingsTurnAroundTheOwnSeat)
{
    CPlayerList list;
    list.m_Seat = 2;
    // With own seat 2, view = (seat - 2) mod 4, so seat 0 is view 2; -1 and 4 are no seats and
    // pass through unchanged both ways.
    const int seats[] = {2, 3, 0, 1, -1, 4};
    const int views[] = {0, 1, 2, 3, -1, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.SeatToView(seats[i]), views[i]) << "seat " << seats[i];
        EXPECT_EQ(list.ViewToSeat(views[i]), seats[i]) << "view " << views[i];
    }
    for (int own = 0; own < 4; ++own) {
        list.m_Seat = own;
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(list.ViewToSeat(list.SeatToView(seat)), seat);
    }
}

TEST(CPlayerList, SortPlayersByEachColumnWithItsTieBreaks)
{
    // uid, name, serial, rank, dw, jf, games
    const std::vector<PlayerRow> rows = {
        {10, "bob", 3, 3, 5, 100, 7},
        {11, "amy", 1, 0, 5, 100, 4},
        {12, "bob", 2, 1, 5, 100, 7},
        {13, "cat", 4, 0, 9, 0, 0},
        {14, "amy", 5, 2, 5, 200, 9},
    };
    struct Case {
        int column;
        std::vector<uint32_t> order;
    };
    // Column 2 traced: uid 13's level 9 leads; among level 5, uid 14's 200 points lead; 11, 10 and
    // 12 tie on 100, and 11 has fewer games; 10 and 12 tie on games and on "bob", so uid 10 goes
    // first. Column 4 puts ranks 1, 2, 3 before rank 0.
    const Case cases[] = {
        {0, {11, 12, 10, 13, 14}},  // earliest arrival first
        {1, {11, 14, 10, 12, 13}},  // by name, then uid
        {2, {13, 14, 11, 10, 12}},  // level, points down; fewer games; name; uid
        {3, {13, 14, 11, 10, 12}},
        {4, {12, 14, 10, 11, 13}},  // rank up, unranked last by name then uid
    };
    for (const Case& c : cases) {
        CPlayerList list;
        Fill(list, rows);
        list.SortPlayers(c.column);
        EXPECT_EQ(list.m_Order, c.order) << "column " << c.column;
        EXPECT_EQ(list.m_SortColumn, c.column);
    }
    // Out-of-range columns leave both the order and the stored column as the column-0 sort left
    // them.
    for (int column : {5, -1}) {
        CPlayerList list;
        Fill(list, rows);
        list.SortPlayers(0);
        std::vector<uint32_t> before = list.m_Order;
        list.SortPlayers(column);
        EXPECT_EQ(list.m_Order, before);
        EXPECT_EQ(list.m_SortColumn, 0);
    }
}

TEST(CPlayerList, SortNamesCompareAsUtf16Units)
{
    // U+FF21 sorts after U+1F600 in code points but before it in UTF-16
    // units (0xFF21 > 0xD83D).
    CPlayerList list;
    CPlayer* a = list.GetOrCreatePlayer(1);
    a->m_Info.username = "\xEF\xBC\xA1";      // U+FF21
    CPlayer* b = list.GetOrCreatePlayer(2);
    b->m_Info.username = "\xF0\x9F\x98\x80";  // U+1F600
    list.m_Order = {1, 2};
    list.SortPlayers(1);
    EXPECT_EQ(list.m_Order, (std::vector<uint32_t>{2, 1}));
}

TEST(CPlayerList, SortMakesRecordsForUnknownIds)
{
    CPlayerList list;
    list.m_Order = {7, 7, 3};
    // Duplicate uid 7 is kept twice, and unknown uids get default records that sort by uid here.
    list.SortPlayers(4);
    EXPECT_EQ(list.m_Order, (std::vector<uint32_t>{3, 7, 7}));
    EXPECT_NE(list.FindPlayer(3), nullptr);
}

TEST(CPlayerList, ClearGivesBackTheDefaultSelfAndEmptyTableState)
{
    CPlayerList list;
    CPlayer* own = list.GetOrCreatePlayer(42);
    own->m_Info.right = 1;
    own->m_Info.adminright = 0xFF000000;
    list.m_Self = own;
    list.m_Guest = true;
    list.m_TableIndex = 3;
    list.m_Seat = 2;
    list.m_SortColumn = 1;
    list.m_MaxLevel = 9;
    list.m_SeatUid[1] = 5;
    list.m_PropCounts["redeal_gift"] = 2;
    list.m_ForumPassword = "secret";
    EXPECT_TRUE(list.IsSelfAdmin());
    EXPECT_TRUE(list.InTable());

    // Clear drops the own record too, so FindPlayer(42) gives null and m_Self falls back to
    // m_DefaultSelf.
    list.Clear();
    EXPECT_EQ(list.m_Self, list.m_DefaultSelf.get());
    EXPECT_EQ(list.m_Self->m_Uid, 0u);
    EXPECT_FALSE(list.IsSelfAdmin());
    EXPECT_FALSE(list.InTable());
    EXPECT_TRUE(list.m_Players.empty());
    EXPECT_EQ(list.FindPlayer(42), nullptr);
    EXPECT_EQ(list.m_Seat, 0);
    EXPECT_EQ(list.m_SortColumn, 4);
    EXPECT_EQ(list.m_MaxLevel, -1);
    EXPECT_EQ(list.m_SeatUid[1], 0u);
    EXPECT_TRUE(list.m_PropCounts.empty());
    EXPECT_TRUE(list.m_ForumPassword.empty());
    EXPECT_TRUE(list.m_Guest);  // the guest flag is the login's, not the list's
}

TEST(CPlayerList, AdminAndChallengePredicates)
{
    struct Case {
        uint32_t right;
        uint32_t adminright;
        bool admin;
    };
    // The cases fit a self whose right has bit 0 set (1 or 3) and whose adminright has bit 24 set
    // (0xFF000000, 0x01000000, 0x01FFFFFF); 0x02000000 and 0x00FFFFFF lack that bit.
    const Case cases[] = {
        {1, 0xFF000000, true}, {1, 0x01000000, true}, {0, 0xFF000000, false},
        {1, 0x02000000, false}, {3, 0x01FFFFFF, true}, {1, 0x00FFFFFF, false},
    };
    for (const Case& c : cases) {
        CPlayerList list;
        list.m_Self->m_Info.right = c.right;
        list.m_Self->m_Info.adminright = c.adminright;
        EXPECT_EQ(list.IsSelfAdmin(), c.admin) << c.right << " " << c.adminright;
    }
    CPlayerList list;
    // The self-challenge item alone is not enough; with the adversary item set as well it is.
    list.m_Self->m_GameData.SetItem(GDI_CHALLENGE_SELF, 1);
    EXPECT_FALSE(list.IsInChallenge());
    list.m_Self->m_GameData.SetItem(GDI_CHALLENGE_ADVERSARY, 2);
    EXPECT_TRUE(list.IsInChallenge());
}

TEST(CPlayer, ShowNameIsBuiltOnceAndAnEmptyNameAgain)
{
    CPlayer player;
    // An empty name builds an empty show name that is not kept, so the later name is read; once
    // built it stays until Reset, which clears it but keeps the uid.
    player.m_Info.username = "";
    EXPECT_EQ(player.ShowName(), L"");
    player.m_Info.username = "张三";
    EXPECT_EQ(player.ShowName(), L"张三");
    player.m_Info.username = "other";
    EXPECT_EQ(player.ShowName(), L"张三");  // cached
    player.m_Uid = 9;
    player.Reset();
    EXPECT_EQ(player.m_Uid, 9u);
    EXPECT_EQ(player.m_ShowName, L"");
}
