#pragma once
// CGameData: a player's 17 statistics as signed 64-bit items, named by
// single-bit flags, and the parser of the server's compact text form
// ("dw12jf-30wi5": letter keys each followed by a signed decimal number).
//
// The flag, constant, short-code and JSON-name tables below are in flag
// order (k = 0..16, flag 1 << k). The items are stored in a different order
// (StorageIndex); code that reads an item directly uses those positions.

#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t GDI_DW = 0x1;
constexpr uint32_t GDI_JF = 0x2;
constexpr uint32_t GDI_CHALLENGE_SELF = 0x4;
constexpr uint32_t GDI_CHALLENGE_ADVERSARY = 0x8;
constexpr uint32_t GDI_WIN = 0x10;
constexpr uint32_t GDI_LOSE = 0x20;
constexpr uint32_t GDI_DRAW = 0x40;
constexpr uint32_t GDI_ESCAPE = 0x80;
constexpr uint32_t GDI_EXP = 0x100;
constexpr uint32_t GDI_ENERGY = 0x200;
constexpr uint32_t GDI_OPTTIME = 0x400;
constexpr uint32_t GDI_OPTCOUNT = 0x800;
constexpr uint32_t GDI_ACTIVE = 0x1000;
constexpr uint32_t GDI_ACTIVE_MONTH = 0x2000;
constexpr uint32_t GDI_REFERRER = 0x4000;
constexpr uint32_t GDI_REFERRER_MONTH = 0x8000;
constexpr uint32_t GDI_JF_MONTH = 0x10000;

constexpr int GAME_DATA_ITEMS = 17;

// In flag order.
inline constexpr std::array<uint32_t, GAME_DATA_ITEMS> GameDataFlags = {
    GDI_DW,     GDI_JF,       GDI_CHALLENGE_SELF, GDI_CHALLENGE_ADVERSARY, GDI_WIN,          GDI_LOSE,
    GDI_DRAW,   GDI_ESCAPE,   GDI_EXP,            GDI_ENERGY,              GDI_OPTTIME,      GDI_OPTCOUNT,
    GDI_ACTIVE, GDI_ACTIVE_MONTH, GDI_REFERRER,   GDI_REFERRER_MONTH,      GDI_JF_MONTH};
inline constexpr std::array<const char*, GAME_DATA_ITEMS> GameDataConstantNames = {
    "GDI_DW",     "GDI_JF",           "GDI_CHALLENGE_SELF", "GDI_CHALLENGE_ADVERSARY", "GDI_WIN",
    "GDI_LOSE",   "GDI_DRAW",         "GDI_ESCAPE",         "GDI_EXP",                 "GDI_ENERGY",
    "GDI_OPTTIME", "GDI_OPTCOUNT",    "GDI_ACTIVE",         "GDI_ACTIVE_MONTH",        "GDI_REFERRER",
    "GDI_REFERRER_MONTH", "GDI_JF_MONTH"};
inline constexpr std::array<const char*, GAME_DATA_ITEMS> GameDataShortCodes = {
    "dw", "jf", "cs", "ca", "wi", "lo", "dr", "es", "ex", "en", "ot", "oc", "ac", "am", "re", "rm", "jm"};
inline constexpr std::array<const char*, GAME_DATA_ITEMS> GameDataJsonNames = {
    "dw",      "jf",       "challenge_self", "challenge_adversary", "win",      "lose",
    "draw",    "escape",   "exp",            "energy",              "opttime",  "optcount",
    "active",  "active_month", "referrer",   "referrer_month",      "jf_month"};

class CGameData {
public:
    // Storage positions of the items.
    enum StorageIndex {
        Dw,
        Jf,
        ChallengeSelf,
        ChallengeAdversary,
        Exp,
        Win,
        Lose,
        Draw,
        Escape,
        OptTime,
        OptCount,
        Energy,
        Active,
        ActiveMonth,
        Referrer,
        ReferrerMonth,
        JfMonth,
    };

    CGameData() = default;

    void Clear();
    // Stores value in the item of flag; false and no change when flag is not
    // one of the 17 flags.
    bool SetItem(uint32_t flag, int64_t value);
    // The item of flag; 0 for any other value.
    int64_t GetItem(uint32_t flag) const;
    // The short code of flag; empty for any other value.
    static std::string GetItemKey(uint32_t flag);
    // Sets every item the text names and returns the OR of their flags. A
    // digit run beyond the 64-bit range saturates.
    uint32_t ParseText(const std::string& text);

    // By StorageIndex.
    std::array<int64_t, GAME_DATA_ITEMS> m_Items{};

    bool operator==(const CGameData&) const = default;
};
