#pragma once
// Card codes and the free functions over fixed-capacity card arrays.
//
// A card is one byte, the CardCode:
//   0        no card; an empty slot of a card array
//   1..52    suit s (0..3) and rank r (0..12): code = s * 13 + r + 1, with
//            r = 0 the ace, 1 the two, ..., 9 the ten, 10 jack, 11 queen, 12 king
//   53       small joker
//   54       big joker
//   55       a face-down card; in RemoveCards and ContainsCards a 55 in the
//            hand stands for any card
//   56..255  invalid; CompactCards clears them to 0
//
// A card array holds its cards packed at the front, followed only by zeros.
// Every function takes the array's capacity (len) or a card count (n), never
// allocates and never reads past what it is given.

#include <cstddef>
#include <cstdint>

using CardCode = uint8_t;

constexpr CardCode kNoCard = 0;
constexpr CardCode kSmallJoker = 53;
constexpr CardCode kBigJoker = 54;
constexpr CardCode kHiddenCard = 55;

constexpr int kDeckSize = 108;       // two packs of 54
constexpr int kHandSlots = 27;       // 108 / 4 seats
constexpr int kRankIndexCount = 15;  // entries of a rank-count array

// Rank 1..13 of a code 1..52 (ace 1, two 2, ..., king 13); every other code
// (the jokers 53 and 54 included) is returned unchanged.
int CardRank(CardCode code);
// Rank index 1..15: three..king 1..11, ace 12, two 13, small joker 14,
// big joker 15; 0 for every code outside 1..54.
int CardToRankIndex(CardCode code);
// A card of suit 0 with the given rank index 1..15; 0 outside that range.
CardCode CardFromRankIndex(int index);
// Rank value: three..king 3..13, ace 14, two 15, small joker 53, big joker 54.
int CardRankValue(CardCode code);
// Display sort key: 4 * (rank index - 1) + (4 - suit) for 1..52, 53 and 54 for
// the jokers, 0 for a face-down card and -1 for no card.
int CardSortKey(CardCode code);

// -1, 0 or 1: three < ... < king < ace < two < small joker < big joker, suits
// ignored; 0 lies below every card and 55 above every card.
int CompareCards(CardCode a, CardCode b);
bool IsSameRank(CardCode a, CardCode b);

// Zeroes the 15 entries, then counts each card of rank index 1..15.
void CountRanks(const CardCode* cards, int n, uint8_t out[kRankIndexCount]);
int CountCards(const CardCode* cards, int len);
void FillCards(CardCode* cards, int len, CardCode value);
void CopyCards(CardCode* dst, const CardCode* src, int n);
void CompactCards(CardCode* cards, int len);
void SortCards(CardCode* cards, int len, bool descending);
void RemoveCards(CardCode* hand, int len, const CardCode* cards, int n);
bool ContainsCards(const CardCode* cards, int n, const CardCode* hand, int len);
bool HasHiddenCard(const CardCode* cards, int len);
bool HasJoker(const CardCode* cards, int len);

// The consecutive-group test: n cards forming at least minGroups groups of
// groupSize cards of one rank each, on consecutive ranks from lowestStart up,
// the ace only directly above the king, no jokers, no wrap-around. On
// success out is the rank value of the top group.
bool IsGroupRun(const CardCode* cards, int n, int groupSize, int minGroups, int lowestStart, int& out);
