#pragma once
// CPlayer: one player the client knows: user id, the 156-byte user record,
// the display name built from it on first use, the statistics, rank, status
// and arrival serial. Created only by CPlayerList.

#include <cstdint>
#include <string>

#include "client/main/CGameData.h"
#include "qnp/records.h"

class CPlayer {
public:
    // Everything but m_Uid back to its empty value.
    void Reset();
    // The display name; built from m_Info's UTF-8 name when still empty (an
    // empty name is built again on the next call).
    std::wstring ShowName();

    uint32_t m_Uid = 0;
    qnp::UserRecord m_Info;
    std::wstring m_ShowName;
    CGameData m_GameData;
    int m_Rank = 0;        // place in the lobby ranking; 0 = none
    uint8_t m_Status = 0;  // low 6 bits the state, 0x40 a login from a phone
    int m_Serial = 0;      // order in which the lobby learnt of the player
};

// The sort record the lobby order is rebuilt with: four signed 64-bit keys,
// then the name (UTF-16 order), then the user id.
struct CUserSortNode {
    CUserSortNode() = default;

    int64_t m_Keys[4] = {0, 0, 0, 0};
    std::wstring m_Name;
    uint32_t m_Uid = 0;
};
