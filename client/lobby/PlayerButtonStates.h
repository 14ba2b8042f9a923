#pragma once
// The enabled states and hints of the six player buttons under the lobby
// list, from the selected lobby user. Window-free.

#include <cstdint>
#include <string>

class CPlayerList;

struct PlayerButtonState {
    bool enabled = false;
    std::wstring hint;
};

struct PlayerButtonStates {
    PlayerButtonState look;
    PlayerButtonState transferEnergy;
    PlayerButtonState joinTable;
    PlayerButtonState requestHuaShanLunJian;
    PlayerButtonState requestTogether;
    PlayerButtonState requestFight;
};

// selectedUid is the selected lobby user (0: none); energyWord and
// transferWord are the server's words (by default "内力" and "传输").
// The join-table button is enabled while the own user sits at no table; the
// look and transfer buttons need another user; the three invitation buttons
// are always enabled and offer automatic pairing unless another user is
// selected.
PlayerButtonStates ComputePlayerButtonStates(const CPlayerList& players, uint32_t selectedUid,
                                             const std::wstring& energyWord, const std::wstring& transferWord);
