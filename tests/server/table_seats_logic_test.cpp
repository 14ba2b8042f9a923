// Seats without a network: the seat holds on a driven clock, a row's card
// text, and the "kavrel_continue" snapshot restored the way the
// client applies it, after every play of seeded hands, from every seat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qnp/json_helpers.h"

#include "seeded_table_state.h"
#include "server/seat_holds.h"
#include "server/table_snapshot.h"

namespace {

using Cards = std::vector<uint8_t>;

// Sorting by byte value makes the comparisons independent of the order in which rows or messages
// list their cards.
Cards Sorted(Cards cards)
{
    std::sort(cards.begin(), cards.end());
    return cards;
}

// Collects every nonzero slot, including any that lie past an empty one, unlike CardText.
Cards RowCards(const CardRow27& row)
{
    Cards cards;
    for (uint8_t card : row)
        if (card != 0)
            cards.push_back(card);
    return Sorted(cards);
}

// Turns card text back into codes: 'A'–'Z' give 1–26, 'a'–'z' give 27–52 and '1'–'3' give 53–55,
// and any other character is skipped; for example, "A2" gives {1, 54}.
Cards Decode(const std::string& text)
{
    Cards cards;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            cards.push_back(static_cast<uint8_t>(c - 'A' + 1));
        else if (c >= 'a' && c <= 'z')
            cards.push_back(static_cast<uint8_t>(c - 'a' + 27));
        else if (c >= '1' && c <= '3')
            cards.push_back(static_cast<uint8_t>(c - '1' + 53));
    }
    return Sorted(cards);
}

// The rows a client holds after applying a snapshot as the client does:
// items in order, seats turned to view seats, and the turn given the way
// the table gives it (the seat's played row moves to its previous trick; a
// seat without cards is passed over).
struct ClientRows {
    // Each array is indexed by view seat, with the client's own seat at 0.
    std::array<Cards, 4> hands, played, previous;
    // Stays -1 unless a card list of status 1 is applied.
    int turn = -1;
    // Raw history bytes: the upper two bits hold a view seat and the lower six a card code.
    Cards history;
};

ClientRows Restore(const Json::Value& message, int ownSeat)
{
    ClientRows rows;
    // Maps a table seat to a view seat with the owner at 0; with own seat 2, table seat 1 becomes
    // (1 - 2 + 4) % 4 = 3. Values outside 0–3, such as -1, pass through unchanged.
    const auto view = [ownSeat](int seat) { return seat >= 0 && seat < 4 ? (seat - ownSeat + 4) % 4 : seat; };
    const bool playing = message["play"].asBool();
    for (const Json::Value& item : message["pl"]) {
        const std::string proto = item["proto"].asString();
        // Previous tricks are read only while a hand is being played.
        if (proto == "kavrelsingleadditionalinfo" && playing) {
            for (int seat = 0; seat < 4; ++seat)
                rows.previous[static_cast<size_t>(view(seat))] = Decode(item["prevpai"][seat].asString());
        } else if (proto == "outpai") {
            rows.played[static_cast<size_t>(view(item["sit"].asInt()))] = Decode(item["pai"].asString());
        } else if (proto == "sendpai" && item["status"].asInt() == 5) {
            for (const Json::Value& entry : item["pai"])
                rows.history.push_back(static_cast<uint8_t>(entry.asUInt()));
        } else if (proto == "sendpai") {
            rows.hands[static_cast<size_t>(view(item["sit"].asInt()))] = Decode(item["pai"].asString());
            if (item["status"].asInt() != 1)
                continue;
            // Starting at the next seat, each step clears that seat's played row, and the loop
            // stops at the first seat that still holds cards, which becomes the turn. A seat whose
            // hand arrives in a later item still looks empty at this point.
            int seat = view(item["nextsit"].asInt());
            // A negative next seat skips the loop and is kept as the turn.
            for (int step = 0; seat >= 0 && step < 4; ++step, seat = (seat + 1) % 4) {
                rows.previous[static_cast<size_t>(seat)] = rows.played[static_cast<size_t>(seat)];
                rows.played[static_cast<size_t>(seat)].clear();
                if (!rows.hands[static_cast<size_t>(seat)].empty())
                    break;
            }
            rows.turn = seat;
        }
    }
    return rows;
}

}  // namespace

TEST(SeatHolds, ExpireAtTheirDeadlineOnTheDrivenClockAndNotBefore)
{
    CSeatHolds holds;
    // Each deadline is the start plus the hold: 1000 + 120000 = 121000 for uid 101 and 5000 +
    // 120000 = 125000 for uid 102, so at one millisecond earlier nothing expires.
    holds.Hold(101, 3, 2, 1000, 120000);
    holds.Hold(102, 3, 1, 5000, 120000);
    EXPECT_EQ(holds.NextDeadline(), 121000);
    EXPECT_TRUE(holds.TakeExpired(120999).empty());

    std::vector<SeatHold> expired = holds.TakeExpired(121000);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].uid, 101u);
    EXPECT_EQ(expired[0].tableId, 3);
    EXPECT_EQ(expired[0].seat, 2);
    EXPECT_FALSE(holds.Holds(101));
    EXPECT_EQ(holds.NextDeadline(), 125000);

    // Taken back before its deadline: nothing left to expire.
    ASSERT_TRUE(holds.Release(102).has_value());
    EXPECT_FALSE(holds.Release(102).has_value());
    EXPECT_TRUE(holds.TakeExpired(1000000).empty());
    EXPECT_FALSE(holds.NextDeadline().has_value());

    // A new drop of the same account starts its hold anew.
    holds.Hold(103, 1, 0, 0, 100);
    // Holding uid 103 again at 50 moves its deadline from 100 to 150, so nothing has expired at
    // 120.
    holds.Hold(103, 1, 0, 50, 100);
    EXPECT_TRUE(holds.TakeExpired(120).empty());
    EXPECT_EQ(holds.TakeExpired(150).size(), 1u);
}

TEST(SnapshotCards, ARowEndsAtItsFirstEmptySlot)
{
    CardRow27 row{};
    row[0] = 1;
    row[1] = 54;
    row[3] = 2;  // behind the first empty slot: not part of the row
    // Code 1 prints as 'A' and code 54 as '2', the same mapping that Decode reverses.
    EXPECT_EQ(CardText(row), "A2");
}

TEST(Snapshot, RestoredAfterTheDealAndEveryPlayOfSeededHandsEqualsTheTableFromEverySeat)
{
    // Each seed's hand is checked after its deal and after each play, so there is one more
    // snapshot than there are plays.
    for (uint32_t seed : {1u, 77u, 4242u}) {
        int snapshots = 0;
        const std::vector<SavedGamePlay> plays =
            PlaySeededHand(seed, [&](const TableState& state, const std::vector<SavedGamePlay>& sofar) -> bool {
                // The engine's rows themselves: the last play lies in its seat's
                // row, or in its previous trick once the turn came back to it.
                if (!sofar.empty() && state.playing) {
                    const SavedGamePlay& last = sofar.back();
                    const size_t s = last.seat;
                    EXPECT_EQ(RowCards(last.seat == state.turn ? state.previous[s] : state.played[s]),
                              Sorted(last.cards))
                        << "seed " << seed << " plays " << sofar.size();
                }
                // The snapshot is built for each of the four seats, so every view rotation is
                // tested.
                for (int own = 0; own < 4; ++own) {
                    ContinueViewer viewer;
                    viewer.tableIndex = 5;
                    viewer.seat = own;
                    const Json::Value message = KavrelContinueJson(state, viewer);
                    EXPECT_EQ(message["proto"].asString(), "kavrel_continue");
                    EXPECT_EQ(message["tableidx"].asInt(), 6);  // shown from 1, as "join_table" shows it
                    EXPECT_EQ(message["masteruid"].asUInt(), 0u);
                    EXPECT_EQ(message["play"].asBool(), state.playing);
                    const ClientRows rows = Restore(message, own);
                    const std::string where = "seed " + std::to_string(seed) + " plays " +
                                              std::to_string(sofar.size()) + " seat " + std::to_string(own);
                    for (int seat = 0; seat < 4; ++seat) {
                        const size_t s = static_cast<size_t>(seat);
                        const size_t v = static_cast<size_t>((seat - own + 4) % 4);
                        const Cards hand = RowCards(state.hands[s]);
                        // Every other seat shows as many 55s as it holds cards, so only the
                        // client's own seat is face up.
                        EXPECT_EQ(rows.hands[v], seat == own ? hand : Cards(hand.size(), 55)) << where;
                        EXPECT_EQ(rows.played[v], RowCards(state.played[s])) << where << " played " << seat;
                        if (state.playing)
                            EXPECT_EQ(rows.previous[v], RowCards(state.previous[s])) << where << " previous " << seat;
                    }
                    // The turn is rotated like the seats, and a negative turn shows as -1.
                    EXPECT_EQ(rows.turn, state.turn < 0 ? -1 : (state.turn - own + 4) % 4) << where;
                    EXPECT_EQ(rows.history.size(), state.history.size()) << where;
                    // Stops before indexing if the two lengths differ.
                    if (rows.history.size() != state.history.size())
                        return false;
                    for (size_t i = 0; i < rows.history.size(); ++i) {
                        // The seat in bits 6–7 must come out rotated while the card bits stay the
                        // same; for example, table seat 3 seen from own seat 1 is view seat 2.
                        const int seat = state.history[i] >> 6;
                        EXPECT_EQ(rows.history[i] >> 6, (seat - own + 4) % 4) << where;
                        EXPECT_EQ(rows.history[i] & 0x3F, state.history[i] & 0x3F) << where;
                    }
                }
                ++snapshots;
                // Returns false once any expectation in the test has failed.
                return !::testing::Test::HasFailure();
            });
        EXPECT_GT(snapshots, 50) << seed;
        // One snapshot after the deal plus one after each play.
        EXPECT_EQ(static_cast<int>(plays.size()) + 1, snapshots) << seed;
    }
}

TEST(Snapshot, SharedFixtureStopsAfterTheAskedPlaysAndIsTheSameEachTime)
{
    // The same seed and play count must give the same hands and the same history.
    const TableState first = SeededTableState(4242, 10);
    const TableState again = SeededTableState(4242, 10);
    EXPECT_TRUE(first.playing);
    EXPECT_EQ(first.hands, again.hands);
    EXPECT_EQ(first.history, again.history);
    size_t cardsLeft = 0;
    for (const CardRow27& hand : first.hands)
        cardsLeft += RowCards(hand).size();
    size_t cardsPlayed = 0;
    for (uint8_t entry : first.history)
        cardsPlayed += (entry & 0x3F) != 0;
    // The cards still in hands plus the history entries with nonzero card bits add up to 108;
    // entries whose card bits are zero are not counted.
    EXPECT_EQ(cardsLeft + cardsPlayed, 108u);
}

namespace {

// Lists the card codes of a row, skipping every empty slot.
Json::Value CodesJson(const CardRow27& row)
{
    Json::Value codes(Json::arrayValue);
    for (uint8_t card : row)
        if (card != 0)
            codes.append(card);
    return codes;
}

// The snapshots of the client's restore test: the builder's message and the
// table it was built from, by table seat.
Json::Value SnapshotFixtures()
{
    struct Row {
        const char* name;
        int plays;
        int seat;
    };
    // Each row gives a fixture's name, the number of plays made before the snapshot and the
    // viewer's table seat.
    const Row rows[] = {
        {"after_0_plays_viewer_0", 0, 0},
        {"after_7_plays_viewer_2", 7, 2},
        {"after_21_plays_viewer_1", 21, 1},
        {"after_40_plays_viewer_3", 40, 3},
    };
    // The seed and the viewer values are fixed, so changing any of them changes the golden file.
    constexpr uint32_t SEED = 4242;
    constexpr uint32_t VIEWER_UID = 1234;
    Json::Value fixtures(Json::arrayValue);
    for (const Row& row : rows) {
        const TableState state = SeededTableState(SEED, row.plays);
        ContinueViewer viewer;
        viewer.tableIndex = 3;
        viewer.seat = row.seat;
        viewer.level = 2;
        viewer.score = 17;
        viewer.challengeSelf = 1;
        viewer.challengeAdversary = 4;
        Json::Value fixture(Json::objectValue);
        fixture["name"] = row.name;
        fixture["viewer_uid"] = VIEWER_UID;
        fixture["viewer_seat"] = row.seat;
        fixture["snapshot"] = KavrelContinueJson(state, viewer);
        Json::Value& table = fixture["table"];
        for (int seat = 0; seat < 4; ++seat) {
            const size_t s = static_cast<size_t>(seat);
            table["hands"].append(CodesJson(state.hands[s]));
            // The count comes from the same code list, so it always equals the length of the
            // seat's "hands" entry.
            table["hand_counts"].append(CodesJson(state.hands[s]).size());
            table["played"].append(CodesJson(state.played[s]));
            table["prev"].append(CodesJson(state.previous[s]));
        }
        table["history"] = Json::Value(Json::arrayValue);
        for (uint8_t entry : state.history)
            table["history"].append(entry);
        table["turn"] = state.turn;
        table["play"] = state.playing;
        fixtures.append(fixture);
    }
    return fixtures;
}

}  // namespace

// The client's restore test reads these snapshots; they must stay what the
// builder makes (TESSORAN_REGENERATE_GOLDEN=1 writes them anew).
TEST(Snapshot, GoldenFixturesOfTheClientsRestoreTestAreTheBuildersOutput)
{
    const std::string path =
        std::string(TESSORAN_SOURCE_DIR) + "/tests/client/main/golden/kavrel_continue_snapshots.json";
    const Json::Value made = SnapshotFixtures();
    if (std::getenv("TESSORAN_REGENERATE_GOLDEN")) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = " ";
        writer["emitUTF8"] = true;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read back below; a file written in this run then matches by construction.
        std::ofstream(path) << Json::writeString(writer, made) << "\n";
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    Json::Value golden;
    // A missing or unparsable file stops the test here.
    ASSERT_TRUE(qnp::ParseJson(text.str(), golden)) << path;
    // Compared as written: a number reads back as signed where it was made unsigned.
    EXPECT_EQ(qnp::WriteJson(golden), qnp::WriteJson(made));
}
