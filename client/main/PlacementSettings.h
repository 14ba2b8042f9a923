#pragma once
// The placement match's settings as a "dingduansai_info" tells them: the
// score thresholds of "scoredw" and the levels they reach, the computers'
// levels, the number of hands, the initial points ("initjf", above 0 while
// a match can run), the start option ("statusid") and its price in energy.

#include <string>
#include <vector>

struct CPlacementSettings {
    std::string m_ScoreDw;
    std::vector<int> m_PlacementScores;
    std::vector<int> m_PlacementDws;
    int m_AiSelf = 0;
    int m_AiAdversary = 0;
    int m_RoundCount = 0;
    int m_InitJf = 0;
    int m_StatusId = 0;
    int m_PlacementEnergy = 0;

    bool operator==(const CPlacementSettings&) const = default;
};
