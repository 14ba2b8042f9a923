// Which session not logged in gives way to a newcomer: the lowest rank
// first, within it the address holding the most and its oldest, never one
// the caller keeps (its password check runs) or ranks to stay (its
// registration is being hashed), and none for a newcomer whose address
// holds as many.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/unlogged_sessions.h"

namespace {

constexpr int STAYS = CUnloggedSessions::STAYS;

struct Held {
    uint64_t id;
    const char* address;
    int rank;
};

}  // namespace

TEST(UnloggedSessions, NewcomerTakesThePlaceOfTheLowestRankThenOfTheAddressHoldingTheMost)
{
    // 0: sent nothing, 1: in the handshake, 2: talks, 3: its login waits for
    // the check; STAYS: its registration is being hashed.
    struct Case {
        const char* name;
        std::vector<Held> held;
        std::set<uint64_t> running;  // the caller keeps these
        const char* newcomer;
        uint64_t evicted;            // 0: refused
    };
    const std::vector<Case> cases = {
        {"a login waiting outlives any number of idle ones older or newer",
         {{1, "p", 3}, {2, "x1", 0}, {3, "x2", 0}, {4, "x3", 0}}, {}, "x4", 2},
        {"in the handshake before talking, talking before the login",
         {{1, "p", 3}, {2, "q", 2}, {3, "r", 1}, {4, "s", 2}}, {}, "n", 3},
        {"within a rank, the address holding the most",
         {{1, "a", 0}, {2, "b", 0}, {3, "b", 0}, {4, "c", 3}}, {}, "n", 2},
        {"a running check is passed over",
         {{1, "a", 3}, {2, "b", 3}, {3, "c", 3}, {4, "d", 3}}, {1, 2}, "n", 3},
        {"with every check running, the newcomer is refused",
         {{1, "a", 3}, {2, "b", 3}, {3, "a", 3}, {4, "b", 3}}, {1, 2, 3, 4}, "n", 0},
        {"a newcomer whose address holds as many comes in: the oldest of them goes",
         {{1, "a", 0}, {2, "b", 0}, {3, "c", 0}, {4, "n", 3}}, {}, "n", 1},
        {"a newcomer whose address holds more is refused",
         {{1, "a", 0}, {2, "b", 0}, {3, "n", 3}, {4, "n", 3}}, {}, "n", 0},
        {"a session that stays is never asked, even when no other may go",
         {{1, "a", STAYS}, {2, "b", 3}, {3, "a", STAYS}, {4, "c", 3}}, {2, 4}, "n", 0},
        {"its address still counts it: the address holding the most gives way",
         {{1, "a", STAYS}, {2, "a", 0}, {3, "b", 0}, {4, "c", 0}}, {}, "n", 2},
        {"with every session staying, the newcomer is refused",
         {{1, "a", STAYS}, {2, "b", STAYS}, {3, "c", STAYS}, {4, "d", STAYS}}, {}, "n", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CUnloggedSessions sessions(4, 3);
        std::map<uint64_t, int> ranks;
        for (const Held& held : row.held) {
            sessions.Add(held.address, held.id);
            ranks[held.id] = held.rank;
        }
        std::vector<uint64_t> asked;
        uint64_t evicted = 0;
        const bool admitted = sessions.Admit(
            row.newcomer, [&](uint64_t id) { return ranks.at(id); },
            [&](uint64_t id) {
                asked.push_back(id);
                if (row.running.count(id))
                    return false;
                evicted = id;
                return true;
            });
        EXPECT_EQ(admitted, row.evicted != 0);
        EXPECT_EQ(evicted, row.evicted);
        for (uint64_t id : asked)
            EXPECT_TRUE(id == evicted || row.running.count(id)) << id;
    }
}

TEST(UnloggedSessions, BelowTheCapsNobodyGivesWayAndAnAddressIsHeldToItsShare)
{
    CUnloggedSessions sessions(3, 2);
    auto rank = [](uint64_t) { return 0; };
    auto never = [](uint64_t) -> bool {
        ADD_FAILURE() << "nobody is evicted below the cap";
        return false;
    };
    EXPECT_TRUE(sessions.Admit("a", rank, never));
    sessions.Add("a", 1);
    EXPECT_TRUE(sessions.Admit("a", rank, never));
    sessions.Add("a", 2);
    EXPECT_FALSE(sessions.Admit("a", rank, never)) << "the address's share";
    sessions.Remove("a", 1);
    sessions.Remove("a", 1);  // not held any more: nothing happens
    EXPECT_EQ(sessions.Count(), 1u);
    EXPECT_EQ(sessions.CountFrom("a"), 1u);
}
