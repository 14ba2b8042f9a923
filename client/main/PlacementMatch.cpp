#include "client/main/PlacementMatch.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"

#include <algorithm>

bool InPlacementMatch(const CClientData& data, const CPlayerList& players)
{
    if (data.m_InitJf <= 0)
        return false;
    const int64_t floor = static_cast<int64_t>(data.m_InitJf) - 50;
    const CGameData& self = players.ShownPlayer().m_GameData;
    return floor < self.m_Items[CGameData::ChallengeAdversary] && floor < self.m_Items[CGameData::ChallengeSelf];
}

int PlacementScore(const CClientData& data, const CPlayerList& players)
{
    if (!InPlacementMatch(data, players))
        return -1;
    return static_cast<int>(data.m_InitJf - players.ShownPlayer().m_GameData.m_Items[CGameData::ChallengeAdversary]);
}

int PlacementRounds(const CClientData& data, const CPlayerList& players)
{
    if (!InPlacementMatch(data, players))
        return -1;
    return static_cast<int>(data.m_InitJf - players.ShownPlayer().m_GameData.m_Items[CGameData::ChallengeSelf]);
}

int PlacementDwForScore(const CClientData& data, int score)
{
    if (data.m_PlacementScores.empty() || score < 0)
        return -1;
    int level = -1;
    const size_t rows = std::min(data.m_PlacementScores.size(), data.m_PlacementDws.size());
    for (size_t i = 0; i < rows; ++i)
        if (data.m_PlacementScores[i] <= score)
            level = data.m_PlacementDws[i];
    return level;
}
