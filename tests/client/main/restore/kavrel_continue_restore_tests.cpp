// A hand in progress restored from the server's own snapshot: seeded hands
// of the server's table, stopped after each play, sent through the server's
// snapshot builder, applied by the client's "kavrel_continue" on the real
// card table; every row the client shows must be the server's, seen from
// the own seat.

#include "client/main/CGameData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayStepCommands.h"
#include "rules/card_codes.h"
#include "server/table_snapshot.h"
#include "tests/client/table/table_fixture.h"
#include "tests/server/seeded_table_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OwnUid = 6001;

std::vector<uint8_t> Cards(const CardRow27& row)
{
    std::vector<uint8_t> cards;
    for (uint8_t card : row) {
        if (card != 0)
            cards.push_back(card);
    }
    std::sort(cards.begin(), cards.end());
    return cards;
}

int CountOf(const CardRow27& row)
{
    return static_cast<int>(Cards(row).size());
}

struct RestoreFixture : TableFixture {
    RestoreFixture() : commands(clientData, players, table, lobby)
    {
        players.m_Self = players.GetOrCreatePlayer(OwnUid);
        commands.RegisterWith(dispatcher);
    }

    // Joins table seat `seat` as "join_table" leaves the model, then applies
    // the snapshot as the dispatcher hands it over.
    void Restore(const Json::Value& snapshot, int seat)
    {
        players.m_Seat = seat;
        players.m_TableIndex = 0;
        clientData.m_MidGameJoin = true;
        dispatcher.DispatchJson("", snapshot, nullptr);
    }

    CPlayStepCommands commands;
    CJsonDispatcher dispatcher;
};

// Every row of the client's model against the server's table.
void ExpectTableRestored(const RestoreFixture& f, const TableState& state, int seat, const std::string& where)
{
    const CClientData& data = f.clientData;
    for (int tableSeat = 0; tableSeat < 4; ++tableSeat) {
        const int view = (tableSeat - seat + 4) % 4;
        const std::string at = where + ", table seat " + std::to_string(tableSeat);
        CardRow27 shownHand = data.m_Hands[view];
        if (tableSeat == seat) {
            EXPECT_EQ(Cards(shownHand), Cards(state.hands[tableSeat])) << at;
            // Sorted for the player, high to low, packed at the front.
            CardRow27 sorted = shownHand;
            SortCards(sorted.data(), 27, true);
            EXPECT_EQ(shownHand, sorted) << at;
        } else {
            // Face down, as many as the seat holds; no card is shown.
            EXPECT_EQ(CountOf(shownHand), CountOf(state.hands[tableSeat])) << at;
            for (uint8_t card : Cards(shownHand))
                EXPECT_EQ(card, kHiddenCard) << at;
        }
        EXPECT_EQ(Cards(data.m_Played[view]), Cards(state.played[tableSeat])) << at << " (current trick)";
        if (state.playing) {
            EXPECT_EQ(Cards(data.m_PrevPlayed[view]), Cards(state.previous[tableSeat])) << at << " (previous trick)";
        }
    }
    const int turnView = state.turn < 0 ? -1 : (state.turn - seat + 4) % 4;
    EXPECT_EQ(data.m_TurnSeat, turnView) << where;
    std::vector<uint8_t> history;
    for (uint8_t entry : state.history)
        history.push_back(static_cast<uint8_t>(((entry >> 6) - seat + 4) % 4 << 6 | (entry & 0x3F)));
    EXPECT_EQ(data.m_PlayHistory, history) << where;
    EXPECT_EQ(data.m_GameState, state.playing ? 2 : 0) << where;
    EXPECT_FALSE(data.m_MidGameJoin) << where;
}

TEST(KavrelContinueRestore, EveryPlayOfSeededHandsFromEverySeat)
{
    RestoreFixture f;
    int snapshots = 0;
    int withPreviousTricks = 0;  // the fixture is no empty table
    int withTurn = 0;
    for (uint32_t seed : {7u, 20261213u}) {
        PlaySeededHand(seed, [&](const TableState& state, const std::vector<SavedGamePlay>& plays) {
            withPreviousTricks += std::any_of(state.previous.begin(), state.previous.end(),
                                              [](const CardRow27& row) { return CountOf(row) > 0; });
            withTurn += state.turn >= 0;
            for (int seat = 0; seat < 4; ++seat) {
                ContinueViewer viewer;
                viewer.tableIndex = 4;
                viewer.seat = seat;
                viewer.levelOffset = 2;
                viewer.level = 15;
                viewer.score = 1234;
                const Json::Value snapshot = KavrelContinueJson(state, viewer);
                f.Restore(snapshot, seat);
                const std::string where =
                    "seed " + std::to_string(seed) + " after " + std::to_string(plays.size()) + " plays, seat " +
                    std::to_string(seat);
                ExpectTableRestored(f, state, seat, where);
                EXPECT_EQ(f.players.m_TableIndex, 5) << where;  // the table shown from 1
                EXPECT_EQ(f.players.m_MasterUid, 0u) << where;
                EXPECT_EQ(f.clientData.m_LevelOffset, 2) << where;
                EXPECT_EQ(f.players.m_Self->m_GameData.GetItem(GDI_JF), 1234) << where;
                ++snapshots;
                if (::testing::Test::HasFailure())
                    return false;
            }
            return true;
        });
    }
    EXPECT_GT(snapshots, 100);
    EXPECT_GT(withPreviousTricks, 10);
    EXPECT_GT(withTurn, 10);
}

}  // namespace
