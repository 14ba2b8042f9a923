// The deal's display step: which hand and played slots show which card at a
// given dealt counter.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/DealStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

// One cell of a seat row: the view it belongs to, the slot index within that view, and the card
// value it holds.
struct Slot {
    int view;
    int slot;
    int card;  // 0: empty
};

// One deal row: the own seat, the deal's face-up flag, its index and its second seat, the dealt
// counter, and the expected result; hands lists only the slots to check, while played must match
// exactly.
struct DealCase {
    const char* name;
    int ownSeat;
    uint8_t faceUp;
    uint8_t faceUpIndex;
    uint8_t secondSeat;
    int dealt;
    std::vector<Slot> hands;   // slots that must hold these cards
    std::vector<Slot> played;  // every non-empty played slot
    bool sound;
};

// Scans view by view, then slot by slot, so the order of the result matches the expected played
// lists, which are written in the same order.
std::vector<Slot> NonEmpty(const CClientData::SeatRows& rows)
{
    std::vector<Slot> nonEmpty;
    for (int view = 0; view < CClientData::SEATS; ++view) {
        for (int slot = 0; slot < CClientData::SEAT_CARDS; ++slot) {
            if (rows[view][slot] != 0)
                nonEmpty.push_back({view, slot, rows[view][slot]});
        }
    }
    return nonEmpty;
}

// Needed by EXPECT_EQ on vectors of Slot and by std::remove; PrintTo makes gtest failures show the
// fields.
bool operator==(const Slot& a, const Slot& b)
{
    return a.view == b.view && a.slot == b.slot && a.card == b.card;
}

void PrintTo(const Slot& s, std::ostream* out)
{
    *out << "{view " << s.view << ", slot " << s.slot << ", card " << s.card << "}";
}

}  // namespace

TEST(DealStep, ShowsTheDealAsFarAsTheCounterHasCome)
{
    // The cards are filled as index plus one, so with faceUpIndex 50 the card 51 sits in played
    // row 2 from counter 50, a copy goes to second seat 1 from tick 109, and all played rows are
    // empty from tick 201.
    const DealCase cases[] = {
        {"first card of a plain deal, own seat 0", 0, 0, 0, 0, 1, {{0, 0, 1}}, {}, false},
        {"own seat 2: deal index 0 goes to the top hand", 2, 0, 0, 0, 1, {{2, 0, 1}, {0, 0, 0}}, {}, false},
        {"tick 12 sounds", 0, 0, 0, 0, 12, {{3, 2, 12}}, {}, true},
        {"face-up card not reached yet", 0, 1, 50, 1, 49, {{0, 12, 49}}, {}, false},
        {"face-up card shown from its index", 0, 1, 50, 1, 50, {{1, 12, 50}}, {{2, 0, 51}}, false},
        {"second copy from tick 109", 0, 1, 50, 1, 109, {}, {{1, 0, 51}, {2, 0, 51}}, false},
        {"second seat is the face-up seat: its second slot", 0, 1, 50, 2, 150, {}, {{2, 0, 51}, {2, 1, 51}},
         false},
        {"second seat 7 gets no copy", 0, 1, 50, 7, 150, {}, {{2, 0, 51}}, false},
        {"played rows cleared from tick 201", 0, 1, 50, 1, 201, {}, {}, false},
        {"face-up index 200 means no face-up card", 0, 1, 200, 1, 108, {{3, 26, 108}}, {}, true},
        {"a face-up flag of 2 counts as face up", 0, 2, 3, 3, 4, {}, {{3, 0, 4}}, false},
    };
    for (const DealCase& c : cases) {
        SCOPED_TRACE(c.name);
        CManualClock clock;
        CClientData data(clock, L"/nonexistent/");
        CPlayerList players;
        // The own seat rotates the views: with seat 2, deal index 0 lands in view 2, slot 0, and
        // view 0, slot 0 stays empty.
        players.m_Seat = c.ownSeat;
        for (int i = 0; i < CClientData::DEAL_CARDS; ++i)
            data.m_StartPai.cards[i] = static_cast<uint8_t>(i + 1);
        data.m_StartPai.faceUp = c.faceUp;
        data.m_StartPai.faceUpIndex = c.faceUpIndex;
        // The second seat is carried in the deal's reserved field.
        data.m_StartPai.reserved = c.secondSeat;
        // A leftover card that is filtered out of the comparison while the counter is at most 200
        // and must be gone after that.
        data.m_Played[0][5] = 99;  // left over from the last hand
        data.m_DealtCount = c.dealt;
        const bool sound = ShowDealProgress(data, players);
        EXPECT_EQ(sound, c.sound);
        for (const Slot& slot : c.hands)
            EXPECT_EQ(data.m_Hands[slot.view][slot.slot], slot.card) << "hand " << slot.view << "/" << slot.slot;
        std::vector<Slot> played = NonEmpty(data.m_Played);
        // The deal's own step leaves older played cards alone before the
        // face-up phase ends; they are cleared from tick 201.
        if (c.dealt <= 200)
            played.erase(std::remove(played.begin(), played.end(), Slot{0, 5, 99}), played.end());
        EXPECT_EQ(played, c.played);
    }
}

// With the default deal the count is 108; face up with faceUpIndex 107 it doubles to 216, while
// index 108 is treated as no face-up card and gives 108.
TEST(DealStep, TheDealLasts108Or216Ticks)
{
    qnp::CGameKavrelStartPai deal;
    EXPECT_EQ(DealTickCount(deal), 108);
    deal.faceUp = 1;
    deal.faceUpIndex = 107;
    EXPECT_EQ(DealTickCount(deal), 216);
    deal.faceUpIndex = 108;
    EXPECT_EQ(DealTickCount(deal), 108);

    CManualClock clock;
    CClientData data(clock, L"/nonexistent/");
    data.m_DealtCount = 106;
    // Starting at 106, the first call reaches 107 and returns false, and the second reaches 108,
    // the plain deal's length, and returns true.
    EXPECT_FALSE(AdvanceDealCounter(data));
    EXPECT_TRUE(AdvanceDealCounter(data));
    EXPECT_EQ(data.m_DealtCount, 108);
}
