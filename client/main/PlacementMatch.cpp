/*
 * Decides whether the shown player is in a placement match, and derives that player's score,
 * rounds played and reached level from the match settings and the player's two challenge items.
 * Every function goes through ShownPlacement, so the own and the watched cases read their settings
 * the same way.
 */
#include "client/main/PlacementMatch.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"

#include <algorithm>

const CPlacementSettings& ShownPlacement(const CClientData& data, const CPlayerList& players)
{
    // Has an m_InitJf of 0, so a watched player whose watch brought no placement settings is never
    // in a placement match.
    static const CPlacementSettings none;
    if (players.m_MasterUid <= CPlayerList::WatchedUidAbove)
        return data.m_Placement;
    return players.m_MasterUid == data.m_WatchedPlacementUid ? data.m_WatchedPlacement : none;
}

bool InPlacementMatch(const CClientData& data, const CPlayerList& players)
{
    const int initJf = ShownPlacement(data, players).m_InitJf;
    if (initJf <= 0)
        return false;
    // Computed in 64 bits, so subtracting 50 cannot overflow. Example: with initJf 1000 and
    // challenge items 980 and 990, the floor is 950, which lies under both, so the match runs; the
    // score is 20 and the rounds are 10.
    const int64_t floor = static_cast<int64_t>(initJf) - 50;
    const CGameData& self = players.ShownPlayer().m_GameData;
    return floor < self.m_Items[CGameData::ChallengeAdversary] && floor < self.m_Items[CGameData::ChallengeSelf];
}

int PlacementScore(const CClientData& data, const CPlayerList& players)
{
    if (!InPlacementMatch(data, players))
        return -1;
    // Narrowed to int after subtracting, like PlacementRounds below.
    return static_cast<int>(ShownPlacement(data, players).m_InitJf -
                            players.ShownPlayer().m_GameData.m_Items[CGameData::ChallengeAdversary]);
}

int PlacementRounds(const CClientData& data, const CPlayerList& players)
{
    if (!InPlacementMatch(data, players))
        return -1;
    return static_cast<int>(ShownPlacement(data, players).m_InitJf -
                            players.ShownPlayer().m_GameData.m_Items[CGameData::ChallengeSelf]);
}

int PlacementDwForScore(const CPlacementSettings& match, int score)
{
    if (match.m_PlacementScores.empty() || score < 0)
        return -1;
    int level = -1;
    const size_t rows = std::min(match.m_PlacementScores.size(), match.m_PlacementDws.size());
    for (size_t i = 0; i < rows; ++i)
        if (match.m_PlacementScores[i] <= score)
            level = match.m_PlacementDws[i];
    return level;
}
