#pragma once
// The texts of the lobby list's player menu and of the energy transfer it
// opens, without a window: the record's rates, the status names, every
// caption and enable of the menu for one player, and the transfer dialog's
// wording. Names and server words are plain text in menu captions: each
// "&" in them is doubled, so only the fixed mnemonic markers ("(&T)",
// "(&B)") act as mnemonics.

#include "client/lobby/EnergyTransferChecks.h"

#include <cstdint>
#include <string>

// The win rate of a record as per mille text ("60.0%"): draws count half
// (halved, rounded down, before adding), escapes are not games. 0.0% when
// win + lose + draw (a 32-bit sum) is 0 or less.
std::wstring WinRateText(int32_t win, int32_t lose, int32_t draw);
// The share of escapes in the games, the same way.
std::wstring EscapeRateText(int32_t win, int32_t lose, int32_t draw, int32_t escape);
// A per mille value as a percentage with one decimal: 567 → "56.7%",
// 5 → "0.5%", 1000 → "100.0%".
std::wstring PerMilleText(int64_t perMille);

// The name of a status code (the status byte without its phone bit 0x40);
// empty for a code without one.
std::wstring PlayerStatusText(int code);

// The text with every "&" doubled, for a menu caption.
std::wstring MenuPlainText(const std::wstring& text);

// What the menu is made from: the chosen player and the own user.
struct PlayerMenuInput {
    uint32_t m_Uid = 0;
    std::wstring m_Name;       // the chosen player's display name
    uint8_t m_Status = 0;      // status byte, 0x40 a login from a phone
    int32_t m_Win = 0;         // the record's low 32 bits
    int32_t m_Lose = 0;
    int32_t m_Draw = 0;
    int32_t m_Escape = 0;
    std::wstring m_LevelTitle; // empty when the level table lacks the level
    int32_t m_Points = 0;
    uint32_t m_OwnUid = 0;
    bool m_SelfAdmin = false;
    int64_t m_OwnEnergy = 0;
    EnergyWords m_Words;
    int m_PlayType = 1;
};

// Captions, the status picture and the enables of the menu's items; the
// invitation items are always enabled and keep their fixed captions.
struct PlayerMenuItems {
    std::wstring m_UserName;
    std::wstring m_Status;
    int m_StatusImage = -1;  // code − 1; below 0 no picture
    std::wstring m_LevelPoints;
    std::wstring m_WinLoseDraw;
    std::wstring m_TransferEnergy;
    bool m_TransferEnergyEnabled = false;
    std::wstring m_Beep;
    bool m_BeepEnabled = false;
    bool m_PrivateChatEnabled = false;
    bool m_SaveListEnabled = false;
    bool m_LookEnabled = false;
};

// The own user can give energy from this much on.
inline constexpr int64_t EnergyTransferMenuMinimum = 1000;

PlayerMenuItems PlayerMenuFor(const PlayerMenuInput& input);

// The transfer dialog's wording for a target and the own energy (the
// maximum).
struct EnergyTransferTexts {
    std::wstring m_Caption;         // E followed by T
    std::wstring m_Info;            // LabelInfo
    std::wstring m_EnergyLabel;     // leEnergy's label
    std::wstring m_Tips;            // LabelTips
    std::wstring m_BroadcastLabel;  // cbBroadcast
};
EnergyTransferTexts EnergyTransferTextsFor(const std::wstring& targetName, int64_t ownEnergy,
                                           const EnergyWords& words, int playType);
