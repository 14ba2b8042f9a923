#pragma once
// A finished hand as the tables hand it over, and the record a replay reads.
//
// Record layout (little-endian, offsets from its start), at most 4096 bytes:
//   0    u8       0 (kept by the replay, not read)
//   1    u8       finish order: the first finisher's seat in bits 7-6, then
//                 bits 5-4, 3-2, the last finisher in bits 1-0
//   2    u32      start time, seconds since 1970
//   6    u32      time of the hand's end, seconds since 1970
//   10   u8 x 4   the seats' levels (a person's level, a computer's AI level)
//   14   u32 x 4  the seats' user ids
//   30   112      the deal as in CGameKavrelStartPai: first seat, face-up
//                 flag, face-up index, reserved, the 108 cards
//   142  ...      the plays: one byte per card, the seat in the top two bits
//                 and the card code in the low six; a pass is one byte with
//                 card 0. Consecutive bytes of one seat form one play.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qnp/messages_game.h"

constexpr size_t SAVED_RECORD_FIXED_SIZE = 142;
constexpr size_t SAVED_RECORD_MAX_SIZE = 4096;
// User ids up to this one are computer seats and special users.
constexpr uint32_t LAST_COMPUTER_UID = 100;

struct SavedGamePlay {
    uint8_t seat = 0;            // 0..3
    std::vector<uint8_t> cards;  // card codes 1..55; empty for a pass
};

struct SavedGameHand {
    uint32_t startTime = 0;  // seconds since 1970: the deal
    uint32_t time = 0;       // seconds since 1970: the hand's end
    uint8_t finishOrder = 0;
    std::array<uint32_t, 4> uids{};    // seat 0 first; up to LAST_COMPUTER_UID a computer seat
    std::array<std::string, 4> names;  // UTF-8, at most 60 bytes; empty for a computer seat
    std::array<uint8_t, 4> levels{};   // a person's level, a computer seat's AI level
    std::array<int64_t, 4> points{};   // a person's points after the hand; 0 for a computer seat
    qnp::CGameKavrelStartPai deal;
    std::vector<SavedGamePlay> plays;  // in game order, passes included
};

// The record of hand; empty when a seat is not 0..3, a card code is above
// 63 (it would not fit its six bits), or the record would pass 4096 bytes.
std::optional<std::vector<uint8_t>> BuildSavedGameRecord(const SavedGameHand& hand);

// The plays of a record as a replay reads them back: consecutive card bytes
// of one seat form one play, a card 0 is a pass, a play of its own.
std::vector<SavedGamePlay> ReadSavedGamePlays(const std::vector<uint8_t>& record);

// The result seen from the even seats' side: 0 a draw (the first and the
// last finisher play together), 1 when the winners finished first and
// third, 2 when they finished first and second; negative when the odd
// seats won.
int SavedGameResult(uint8_t finishOrder);
