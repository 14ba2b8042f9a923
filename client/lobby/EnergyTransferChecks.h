#pragma once
// The energy dialog's checks without a window. One dialog gives energy to a
// player (transfer mode: a target name) or exchanges it one for one into
// points (exchange mode: no target). When it closes with OK, the entered
// amount is checked against the maximum the caller gave; every refusal is a
// warning box, and all checks of one mode run, so several boxes may follow
// one another, except that an empty text gives its own message only. Then
// the player confirms.
//
// The words (the energy's name, its unit, the verb) come from the server
// and default to "内力", "点" and "传输".

#include <cstdint>
#include <string>
#include <vector>

struct EnergyWords {
    std::wstring m_Energy = L"内力";
    std::wstring m_Unit = L"点";
    std::wstring m_Transfer = L"传输";
};

// A broadcast of a transfer costs this much energy besides the amount; a
// transfer is at least this much.
inline constexpr int64_t EnergyBroadcastCost = 1000;
inline constexpr int64_t EnergyTransferMinimum = 1000;

// The text as a 64-bit integer; 0 when it is not one (empty, other
// characters, out of range).
int64_t ParseEnergyAmount(const std::wstring& text);

struct EnergyCheckInput {
    std::wstring m_Text;       // the amount as typed
    bool m_Exchange = false;   // no target name
    int64_t m_Maximum = 0;
    bool m_Broadcast = false;  // transfer mode only
};

// The refusal messages, in the order their boxes appear; empty when the
// amount passes.
std::vector<std::wstring> EnergyRefusals(const EnergyCheckInput& input, const EnergyWords& words);

struct EnergyConfirmation {
    std::wstring m_Text;
    std::wstring m_Caption;
};

// The question asked before the dialog closes. threshold: exchange mode
// only, the points still lacking to the challenge qualification score (an
// amount above it adds a warning in front).
EnergyConfirmation EnergyConfirmationText(const EnergyCheckInput& input, int64_t amount, int64_t threshold,
                                          const std::wstring& targetName, const EnergyWords& words);
