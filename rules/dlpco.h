#pragma once
// CDLPco: the binding of the card-hint library, which proposes plays for the
// player's hint button.
//
// The library is the shared object "CardTipKavrel.so" in the program folder.
// It is opened by its full path there and nowhere else (no search path, no
// current folder), once, and its entry "_pco@12" is looked up. The entry
// takes three pointers, in this order:
//   out     256 bytes, the answer block
//   hand    15 rank counts of the player's hand (CountRanks)
//   toBeat  15 rank counts of the play to beat, all zero when the player leads
// Answer block: byte 0 = n, the number of suggestions (0 = none); from byte 1
// on, the n suggestions one after another, each a run of rank indexes
// (1..15), one byte per card to lay, ended by a 0 byte.
//
// A missing library or entry leaves the binding unusable for the whole run;
// nothing is reported and nothing else depends on it.

#include "rules/card_codes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kCardTipFileName[] = "CardTipKavrel.so";
constexpr char kCardTipEntryName[] = "_pco@12";
constexpr size_t kTipBlockSize = 256;

using TipBlock = std::array<uint8_t, kTipBlockSize>;
using CardTipEntry = void(uint8_t* out, const uint8_t* hand, const uint8_t* toBeat);

class CDLPco {
public:
    // Opens the library in the program folder.
    CDLPco();
    // Opens the library in the given folder.
    explicit CDLPco(const std::string& folder);
    ~CDLPco();

    CDLPco(const CDLPco&) = delete;
    CDLPco& operator=(const CDLPco&) = delete;

    bool IsLoaded() const { return m_Module != nullptr && m_Entry != nullptr; }

    // The library's answer for the two count arrays. The block is zeroed
    // before the call, so an entry that writes less leaves no stale bytes;
    // without the library the answer is all zeros (no suggestion).
    TipBlock GetTips(const uint8_t hand[kRankIndexCount], const uint8_t toBeat[kRankIndexCount]) const;

private:
    void Load(const std::string& folder);

    void* m_Module = nullptr;            // dlopen handle, closed by the destructor
    CardTipEntry* m_Entry = nullptr;     // inside m_Module
};

// Suggestion number `index` (1..n) of an answer block: its rank indexes up
// to the next 0 byte, at most 27 of them, never read beyond byte 255. Empty
// when the block holds no such suggestion.
std::vector<uint8_t> TipSuggestion(const TipBlock& block, int index);
