#pragma once
// Chat, pop-up and lobby messages: chat lines and the beep, server message
// boxes and their answers, presence, online lists, rankings and player data.

#include <array>
#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"
#include "qnp/records.h"

namespace qnp {

class CChatMsg : public CMessage<CChatMsg, PID_CHATMSG> {
public:
    static constexpr size_t MAX_NAME = 60;
    static constexpr size_t MAX_TEXT = 45000;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t channel = 0;  // set by the server when it relays; 7 the command window
    uint8_t flagB = 0;
    uint8_t flagC = 0;
    uint8_t scope = 0;    // 2 table page, 3 lobby, 0 private line
    uint64_t stamp = 0;
    uint32_t value = 0;
    uint32_t fromUid = 0;
    uint32_t toUid = 0;   // addressee of a private line, else 0
    std::string fromName;
    std::string toName;
    std::string text;     // UTF-8
};

// An attention beep to one player.
class CBeepMsg : public CMessage<CBeepMsg, PID_BEEPMSG> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t scope = 0;  // sent: 2 table, 3 lobby; received: the caller's user id
    uint32_t uid = 0;    // the addressed player
};

// A message box the server asks the client to show.
class CPopupMsgBox : public CMessage<CPopupMsgBox, PID_POPUPMSGBOX> {
public:
    static constexpr size_t MAX_TITLE = 150;
    static constexpr size_t MAX_TEXT = 750;
    static constexpr uint32_t FLAG_CLOSE_MASK = 0x3;  // bit 0 or 1: close the connection
    static constexpr uint32_t FLAG_ANSWER = 0x4;      // answer with CReplyMsgBox

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t boxId = 0;  // identifies the box in the answer
    std::string title;
    std::string text;
    uint32_t style = 0;    // message-box style (buttons and icon)
    uint32_t flags = 0;
    uint32_t timeout = 0;  // ms until the box closes itself; 0 none
};

class CReplyMsgBox : public CMessage<CReplyMsgBox, PID_REPLYMSGBOX> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t boxId = 0;  // CPopupMsgBox::boxId of the box answered
    int32_t button = 0;  // the message box's result
};

// A player entered or left; option 0 is recorded, others are ignored.
template <class Derived, uint16_t Id>
class CUserPresence : public CMessage<Derived, Id> {
public:
    void read(bistream& in) override { in >> option >> uid; }
    void write(bostream& out) const override { out << option << uid; }

    uint8_t option = 0;
    uint32_t uid = 0;
};

class CGameUserLeave : public CUserPresence<CGameUserLeave, PID_GAME_USERLEAVE> {};
class CGameUserEnter : public CUserPresence<CGameUserEnter, PID_GAME_USERENTER> {};

// Three parallel lists, each complete before the next begins.
class CGameUserOnline : public CMessage<CGameUserOnline, PID_GAME_USERONLINE> {
public:
    static constexpr size_t MAX_COUNT = 1000;
    static constexpr uint8_t OPTION_REPLACE = 0x80;
    static constexpr uint8_t OPTION_REFRESH = 0x40;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t option = 0;
    uint16_t count = 0;
    std::array<uint32_t, MAX_COUNT> uids{};
    std::array<uint32_t, MAX_COUNT> values{};  // each player's rank, 0 none
    std::array<uint8_t, MAX_COUNT> states{};   // each player's status byte
};

// Pairs of player and new rank, interleaved on the wire.
class CGameSingleRanking : public CMessage<CGameSingleRanking, PID_GAME_SINGLE_RANKING> {
public:
    static constexpr size_t MAX_COUNT = 1000;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t refresh = 0;
    uint16_t count = 0;
    std::array<uint32_t, MAX_COUNT> uids{};
    std::array<uint32_t, MAX_COUNT> values{};
};

// Pairs of player and new status byte, interleaved on the wire.
class CGameSingleUserStatus : public CMessage<CGameSingleUserStatus, PID_GAME_SINGLE_USERSTATUS> {
public:
    static constexpr size_t MAX_COUNT = 1000;

    void read(bistream& in) override;
    // Writes refresh before it compares the count with its limit.
    void write(bostream& out) const override;

    uint8_t refresh = 0;
    uint16_t count = 0;
    std::array<uint32_t, MAX_COUNT> uids{};
    std::array<uint8_t, MAX_COUNT> states{};
};

class CGameGlobalData : public CMessage<CGameGlobalData, PID_GAME_GLOBALDATA> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t uid = 0;
    UserRecord user;
};

// A player's game-data items as compact text of short codes and numbers
// ("dw12jf-30").
class CGameUserDataV2 : public CMessage<CGameUserDataV2, PID_GAME_USERDATA_V2> {
public:
    static constexpr size_t MAX_TEXT = 1023;

    std::string dataName() const override { return "gameData"; }
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t refresh = 0;  // 1: refresh the lobby list and the table view
    uint32_t uid = 0;
    std::string jsonText;
};

// One ranking list; the client keeps the last list of each kind.
class CGameRespRankingList : public CMessage<CGameRespRankingList, PID_GAME_RESPRANKINGLIST> {
public:
    static constexpr size_t MAX_TITLE = 30;
    static constexpr size_t MAX_COUNT = 255;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t kind = 0;
    uint16_t value = 0;
    std::string title;
    uint8_t count = 0;
    std::array<RankingEntry, MAX_COUNT> entries{};
};

}  // namespace qnp
