/*
 * Implements the card-code helpers: conversions from a one-byte code to rank, rank index, rank
 * value and display sort key, plus in-place operations on zero-terminated card arrays.
 * CompactCards is the shared clean-up step; SortCards and RemoveCards call it so that holes and
 * invalid codes end up as trailing zeros. RemoveCards and ContainsCards share ClearFirstMatch,
 * where a face-down card in the hand takes the place of any searched card. IsGroupRun tests a run
 * on per-rank counts rather than on a sorted list, and the pattern classifier relies on it.
 */
#include "rules/card_codes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

bool IsFaceCard(CardCode code) { return code >= 1 && code <= 52; }
bool IsJoker(CardCode code) { return code == kSmallJoker || code == kBigJoker; }

// A card of a search list that may take a hand slot: a real card or a
// face-down one. 0 and invalid codes never match anything.
bool IsSearchableCard(CardCode code) { return code >= 1 && code <= kHiddenCard; }

// Clears, in hand[0 .. m-1], the first slot equal to card or holding a
// face-down card. Returns whether a slot was cleared.
bool ClearFirstMatch(CardCode* hand, int m, CardCode card) {
    // Codes 0 and 56..255 return at once, so they never take a slot.
    if (!IsSearchableCard(card)) {
        return false;
    }
    for (int i = 0; i < m; ++i) {
        // Whichever slot comes first wins: with hand {55, 5}, searching for 5 clears the face-down
        // 55 and leaves the 5.
        if (hand[i] == card || hand[i] == kHiddenCard) {
            hand[i] = kNoCard;
            return true;
        }
    }
    return false;
}

}  // namespace

int CardRank(CardCode code) {
    if (IsFaceCard(code)) {
        // Code 14 gives 13 % 13 + 1 = 1, the ace of suit 1.
        return (code - 1) % 13 + 1;
    }
    return code;
}

int CardToRankIndex(CardCode code) {
    if (IsFaceCard(code)) {
        const int rank = (code - 1) % 13 + 1;  // ace 1 .. king 13
        if (rank == 1) {
            return 12;
        }
        if (rank == 2) {
            return 13;
        }
        // Three..king (3..13) move down by 2 to 1..11, so code 5 is rank 5 and index 3.
        return rank - 2;
    }
    if (code == kSmallJoker) {
        return 14;
    }
    if (code == kBigJoker) {
        return 15;
    }
    return 0;
}

CardCode CardFromRankIndex(int index) {
    if (index >= 1 && index <= 11) {
        // This inverts CardToRankIndex for suit 0: index 1 gives code 3, 12 gives 1, 13 gives 2,
        // and 14 and 15 give 53 and 54.
        return static_cast<CardCode>(index + 2);
    }
    if (index == 12 || index == 13) {
        return static_cast<CardCode>(index - 11);
    }
    if (index == 14 || index == 15) {
        return static_cast<CardCode>(index + 39);
    }
    return kNoCard;
}

int CardRankValue(CardCode code) {
    if (IsFaceCard(code)) {
        const int rank = (code - 1) % 13 + 1;
        // The ace (1) and the two (2) are lifted to 14 and 15 so that they rank above the king.
        return rank <= 2 ? rank + 13 : rank;
    }
    if (IsJoker(code)) {
        return code;
    }
    return 0;
}

int CardSortKey(CardCode code) {
    if (IsFaceCard(code)) {
        const int suit = (code - 1) / 13;
        // Within a rank, suit 0 gets the highest key. The three of suit 0 (code 3) gives 4 * 0 + 4
        // = 4, while the three of suit 3 (code 42) gives 1, so face keys span 1..52.
        return 4 * (CardToRankIndex(code) - 1) + (4 - suit);
    }
    if (IsJoker(code)) {
        return code;
    }
    if (code == kHiddenCard) {
        return 0;
    }
    return -1;
}

int CompareCards(CardCode a, CardCode b) {
    // Order scale: 0 below all, rank index 1..15 for the cards, 55 above all.
    auto order = [](CardCode code) {
        if (code == kHiddenCard) {
            // A face-down card orders above the big joker's index 15. Codes 0 and 56..255 fall to
            // index 0 and compare equal to each other.
            return 16;
        }
        return CardToRankIndex(code);
    };
    const int oa = order(a);
    const int ob = order(b);
    return oa < ob ? -1 : (oa > ob ? 1 : 0);
}

bool IsSameRank(CardCode a, CardCode b) {
    if (a < 1 || a > 54 || b < 1 || b > 54) {
        return false;
    }
    if (IsJoker(a) || IsJoker(b)) {
        return a == b;
    }
    // Codes 13 apart share code % 13, as 1 and 14 (two aces) do. A joker matches only the
    // identical joker.
    return a % 13 == b % 13;
}

void CountRanks(const CardCode* cards, int n, uint8_t out[kRankIndexCount]) {
    std::memset(out, 0, kRankIndexCount);
    for (int i = 0; i < n; ++i) {
        const int index = CardToRankIndex(cards[i]);
        // Index 0 covers no card, face-down cards and invalid codes, so none of these are counted.
        if (index >= 1) {
            ++out[index - 1];
        }
    }
}

int CountCards(const CardCode* cards, int len) {
    int count = 0;
    // Counting stops at the first 0, so cards after a hole are missed; this is why SortCards
    // compacts before counting.
    while (count < len && cards[count] != kNoCard) {
        ++count;
    }
    return count;
}

void FillCards(CardCode* cards, int len, CardCode value) {
    if (len > 0) {
        std::memset(cards, value, static_cast<size_t>(len));
    }
}

void CopyCards(CardCode* dst, const CardCode* src, int n) {
    if (n > 0) {
        // memmove is used, so the source and destination may overlap.
        std::memmove(dst, src, static_cast<size_t>(n));
    }
}

void CompactCards(CardCode* cards, int len) {
    int write = 0;
    for (int read = 0; read < len; ++read) {
        // Codes above 55 are dropped like empty slots, and the kept cards stay in their order.
        const CardCode code = cards[read] > kHiddenCard ? kNoCard : cards[read];
        if (code != kNoCard) {
            cards[write++] = code;
        }
    }
    for (int i = write; i < len; ++i) {
        cards[i] = kNoCard;
    }
}

void SortCards(CardCode* cards, int len, bool descending) {
    CompactCards(cards, len);
    const int count = CountCards(cards, len);
    // An exchange sort over the counted cards, ascending by CardSortKey unless descending is set.
    for (int i = 0; i + 1 < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int ki = CardSortKey(cards[i]);
            const int kj = CardSortKey(cards[j]);
            if (descending ? ki < kj : ki > kj) {
                std::swap(cards[i], cards[j]);
            }
        }
    }
}

void RemoveCards(CardCode* hand, int len, const CardCode* cards, int n) {
    // The count is taken once, before any clearing, because each cleared slot becomes 0 and a
    // later CountCards would stop there.
    const int m = CountCards(hand, len);
    for (int i = 0; i < n; ++i) {
        // A card that is not found is skipped, and the compaction after the loop closes the holes.
        ClearFirstMatch(hand, m, cards[i]);
    }
    CompactCards(hand, len);
}

bool ContainsCards(const CardCode* cards, int n, const CardCode* hand, int len) {
    if (len <= 0) {
        return n == 0;
    }
    // A hand of up to two packs is copied on the stack; anything longer is
    // not a hand, but is still answered.
    std::array<CardCode, 2 * kDeckSize> local;
    std::vector<CardCode> heap;
    CardCode* copy = local.data();
    if (static_cast<size_t>(len) > local.size()) {
        heap.resize(static_cast<size_t>(len));
        copy = heap.data();
    }
    std::memcpy(copy, hand, static_cast<size_t>(len));
    const int m = CountCards(copy, len);
    for (int i = 0; i < n; ++i) {
        ClearFirstMatch(copy, m, cards[i]);
    }
    CompactCards(copy, len);
    // Returns true only if each of the n searched cards cleared its own slot. Searching {5, 5} in
    // {5, 55} clears both and succeeds, but a search list holding a 0 never can.
    return m - CountCards(copy, len) == n;
}

bool HasHiddenCard(const CardCode* cards, int len) {
    // Stops at the first empty slot, whereas HasJoker scans all len entries.
    for (int i = 0; i < len && cards[i] != kNoCard; ++i) {
        if (cards[i] == kHiddenCard) {
            return true;
        }
    }
    return false;
}

bool HasJoker(const CardCode* cards, int len) {
    for (int i = 0; i < len; ++i) {
        if (IsJoker(cards[i])) {
            return true;
        }
    }
    return false;
}

bool IsGroupRun(const CardCode* cards, int n, int groupSize, int minGroups, int lowestStart, int& out) {
    if (groupSize < 1 || groupSize > 12) {
        return false;
    }
    // n must split evenly into at least minGroups groups; with groupSize 2 and minGroups 2 that
    // means n = 4, 6, 8 and so on.
    if (n <= 0 || HasJoker(cards, n) || n < groupSize * minGroups || n % groupSize != 0) {
        return false;
    }
    // The sorted rank list is fixed by the count of each rank, so the test
    // works on the counts: every present rank exactly groupSize times, and
    // the present ranks consecutive.
    std::array<int, 14> perRank{};
    for (int i = 0; i < n; ++i) {
        if (!IsFaceCard(cards[i])) {
            return false;
        }
        ++perRank[static_cast<size_t>(CardRank(cards[i]))];
    }
    int lowest = 14;
    int highest = 0;
    for (int rank = 1; rank <= 13; ++rank) {
        const int count = perRank[static_cast<size_t>(rank)];
        if (count == 0) {
            continue;
        }
        if (count != groupSize) {
            return false;
        }
        lowest = std::min(lowest, rank);
        highest = rank;
    }

    out = 0;
    // With both king and ace present, the ace goes above the king. Q K A has counts at 1, 12 and
    // 13, giving out 14, and the gap check then runs from the lowest non-ace rank, 12, up to 13.
    // The while loop ends because rank 13 is present.
    if (highest == 13 && lowest == 1) {
        // The ace group counts directly above the king.
        out = 14;
        lowest = 2;
        while (perRank[static_cast<size_t>(lowest)] == 0) {
            ++lowest;
        }
    }
    if (out == 0) {
        out = highest;
    }
    // K A 2 fails here because 2..13 has gaps, so runs never wrap around.
    for (int rank = lowest; rank <= highest; ++rank) {
        if (perRank[static_cast<size_t>(rank)] == 0) {
            return false;
        }
    }
    // A 2 3 passes the gap check with lowest 1 and is turned away here when lowestStart is 3. out
    // may already hold a value when false is returned.
    return lowest >= lowestStart;
}
