#include "client/main/PlacementMatch.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"

bool InPlacementMatch(const CClientData& data, const CPlayerList& players)
{
    if (data.m_InitJf <= 0)
        return false;
    const int64_t floor = static_cast<int64_t>(data.m_InitJf) - 50;
    const CGameData& self = players.m_Self->m_GameData;
    return floor < self.m_Items[CGameData::ChallengeAdversary] && floor < self.m_Items[CGameData::ChallengeSelf];
}
