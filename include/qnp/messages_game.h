#pragma once
// Game messages: start and readiness, the caption, the deal, hands and plays,
// the hand result, the placement-ladder level record, the extra per-game
// data, the client text list and saved games. Cards are one-byte card codes
// (0 none, 1 to 54 cards, 55 face down); seats are table seats 0 to 3.

#include <array>
#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"

namespace qnp {

class CGameClientStart : public CMessage<CGameClientStart, PID_GAME_CLIENT_START> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t uid = 0;    // sent: the own user id; received: whose start (0 clears)
    uint8_t option = 0;  // sent: 0 start, 1/2 challenge, 9 resign, or a match value;
                         // received: the ready seat
};

class CGameClientCaption : public CMessage<CGameClientCaption, PID_GAME_CLIENT_CAPTION> {
public:
    static constexpr size_t MAX_CAPTION = 540;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    std::string caption;  // UTF-8
};

// The deal record, always 112 bytes.
class CGameKavrelStartPai : public CMessage<CGameKavrelStartPai, PID_GAME_KAVREL_STARTPAI> {
public:
    static constexpr size_t CARD_COUNT = 108;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t firstSeat = 0;
    uint8_t faceUp = 0;       // non-zero: one card is dealt face up
    uint8_t faceUpIndex = 0;  // its index in cards
    uint8_t reserved = 0;
    // Dealing order: card i goes to seat i mod 4, slot i div 4; unseen cards are 55.
    std::array<uint8_t, CARD_COUNT> cards{};
};

// A seat's cards or the play history.
class CPaiSendPai : public CMessage<CPaiSendPai, PID_PAI_SENDPAI> {
public:
    static constexpr size_t MAX_COUNT = 108;
    static constexpr uint8_t FACE_DOWN = 55;

    // Without card bytes (hasCards 0) the first count slots read as face down.
    void read(bistream& in) override;
    // Writes the card bytes only when hasCards is non-zero.
    void write(bostream& out) const override;

    uint8_t option = 0;
    uint8_t kind = 0;  // 0/1/2/3 a seat's cards (1 also gives the turn, 3 ends the hand), 5 history
    int16_t seat = 0;
    int16_t turnSeat = 0;  // the seat to play (kind 1), -1 none
    uint8_t count = 0;
    uint8_t hasCards = 0;
    std::array<uint8_t, MAX_COUNT> cards{};
};

// One play; count 0 is a pass.
class CPaiOutPai : public CMessage<CPaiOutPai, PID_PAI_OUTPAI> {
public:
    static constexpr size_t MAX_COUNT = 54;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    int16_t seat = 0;
    int16_t nextSeat = 0;  // -1 when the hand is over and in the copy the client sends
    uint8_t count = 0;
    std::array<uint8_t, MAX_COUNT> cards{};
};

// The result of a hand, always 70 bytes. On the wire info[i] and seatValue[i]
// are interleaved.
class CGameKavrelResult : public CMessage<CGameKavrelResult, PID_GAME_KAVREL_RESULT> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t resultKind = 0;  // the multiplier: 0 平扣 (a draw), 1 单扣, 2 za
    uint8_t won = 0;         // non-zero when the receiving player's side won
    uint32_t challenge = 0;  // 256 * (running before) + (running after)
    int64_t scoreChange = 0; // base points; won or lost: scoreChange * resultKind
    int64_t extra = 0;       // energy * 256 + training points
    // The receiving player's points, level, challenge_self and
    // challenge_adversary: before the hand in info, after it in seatValue.
    std::array<uint32_t, 4> info{};
    std::array<int64_t, 4> seatValue{};
};

// One row of the placement ladder; also the level record of the level tables.
// The numeric members are named after their keys in the level-table JSON.
class CGameKavrelSingleLevel : public CMessage<CGameKavrelSingleLevel, PID_GAME_KAVREL_SINGLE_LEVEL> {
public:
    static constexpr size_t MAX_TITLE = 60;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t level = 0;
    std::string title;  // UTF-8
    int32_t score_init = 0;
    int32_t score_up = 0;
    int32_t ai_adversary = 0;
    int32_t ai_self = 0;
    int32_t basejf_self = 0;
    int32_t basejf_adversary = 0;
    int32_t challenge_jf_self = 0;
    int32_t challenge_jf_adversary = 0;
    int32_t challenge_ai_self = 0;
    int32_t challenge_ai_adversary = 0;
    int32_t challenge_expense = 0;
    int32_t challenge_expense_energy = 0;
    uint32_t color = 0;
};

// Extra per-game data of the placement game.
class CGameKavrelSingleAdditionalInfo
    : public CMessage<CGameKavrelSingleAdditionalInfo, PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO> {
public:
    static constexpr size_t SEAT_SLOTS = 27;
    static constexpr size_t MAX_TEXT = 1500;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    // The own player's "jf", "dw", "challenge_self" and "challenge_adversary".
    std::array<int32_t, 4> values{};
    uint8_t flag = 0;
    std::array<std::array<uint8_t, SEAT_SLOTS>, 4> cards{};  // seat 0 first
    std::string text;
};

class CGameKavrelSingleClientList
    : public CMessage<CGameKavrelSingleClientList, PID_GAME_KAVREL_SINGLE_CLIENTLIST> {
public:
    static constexpr size_t MAX_TEXT = 1023;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    int32_t value = 0;
    std::string text;  // texts separated by ","
};

// The saved games of one player: 9-byte entries kept as raw bytes.
class CGameKavrelSaveList : public CMessage<CGameKavrelSaveList, PID_GAME_KAVREL_SAVELIST> {
public:
    static constexpr size_t MAX_COUNT = 3000;
    static constexpr size_t ENTRY_SIZE = 9;
    using Entry = std::array<uint8_t, ENTRY_SIZE>;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t uid = 0;
    uint16_t count = 0;
    std::array<Entry, MAX_COUNT> entries{};
};

// One saved game.
class CGameKavrelSave : public CMessage<CGameKavrelSave, PID_GAME_KAVREL_SAVE> {
public:
    static constexpr size_t MAX_NAME = 60;
    static constexpr size_t MAX_RECORD = 4096;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t saveId = 0;
    std::array<uint32_t, 4> uids{};  // seat 0 first; 9 or below: a computer seat
    std::array<std::string, 4> names;
    uint16_t length = 0;
    std::array<uint8_t, MAX_RECORD> record{};
};

}  // namespace qnp
