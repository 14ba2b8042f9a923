// CKavrelLogic: the end of a hand, its score and the challenge for the next
// level.

#include "rules/kavrel_logic.h"
#include "rules/kavrel_scoring.h"

#include <algorithm>

// The player's challenge start offline; refused like any refused start
// (nothing echoed or dealt) when the standing does not qualify. The top row
// has no row above it, so no challenge starts there.
bool CKavrelLogic::StartChallenge() {
    const PlayerStanding standing{m_Score, m_LevelIndex, m_ChallengeSelfLeft, m_ChallengeAdversaryLeft, m_InChallenge};
    const StartDecision decision = ApplyStartOption(m_Levels, standing, kStartChallengePoints, 0);
    if (!decision.Accepted()) {
        return false;
    }
    SetStanding(decision.standing);
    return true;
}

void CKavrelLogic::SetStanding(const PlayerStanding& standing) {
    m_Score = standing.score;
    m_LevelIndex = standing.levelIndex;
    m_ChallengeSelfLeft = standing.challengeSelfLeft;
    m_ChallengeAdversaryLeft = standing.challengeAdversaryLeft;
    m_InChallenge = standing.inChallenge;
}

void CKavrelLogic::EndHand() {
    m_Playing = false;
    const int outBefore = static_cast<int>(m_AllOut.size());
    for (int seat = 0; seat < 4; ++seat) {
        if (std::find(m_AllOut.begin(), m_AllOut.end(), seat) == m_AllOut.end()) {
            m_AllOut.push_back(seat);
            m_LastOutSeat = seat;
        }
    }
    if (m_AllOut.size() != 4) {
        ShowError("m_AllOut.size() != 4");
        return;
    }
    const bool won = m_AllOut[0] % 2 == 0;
    // 2 (za): the first two out are partners; 1 (单扣): the first and the
    // third out are partners; 0 (平扣): the first seat's partner is last.
    int multiplier = 0;
    if (outBefore == 2) {
        multiplier = 2;
        m_PartnersFirstTwo = true;
    } else if (outBefore == 3) {
        multiplier = m_AllOut[0] % 2 == m_AllOut[2] % 2 ? 1 : 0;
    } else {
        ShowError("oldsize != 2 && oldsize != 3");
        return;
    }
    // Every person sees the other three hands, in seat order.
    for (int viewer = 0; viewer < 4; ++viewer) {
        if (!IsPerson(viewer)) {
            continue;
        }
        for (int seat = 0; seat < 4; ++seat) {
            if (seat != viewer) {
                ShowHand(seat, viewer);
            }
        }
    }
    if (!m_TableEngine) {
        ScoreHand(won, multiplier);
    }
    if (m_HandEndSink) {
        HandEndReport report;
        std::copy(m_AllOut.begin(), m_AllOut.end(), report.finishOrder.begin());
        report.seatsOut = outBefore;
        report.resultKind = multiplier;
        report.winningSide = m_AllOut[0] % 2;
        m_HandEndSink(report);
    }
}

// The player's standing scored offline; the result goes to seat 0. The
// counters are cleared after the message, which reports them before that.
void CKavrelLogic::ScoreHand(bool won, int multiplier) {
    const PlayerStanding standing{m_Score, m_LevelIndex, m_ChallengeSelfLeft, m_ChallengeAdversaryLeft, m_InChallenge};
    const HandScore score = ScoreStanding(m_Levels, standing, won, multiplier);
    SetStanding(score.after);
    SendToSeat(0, MakeResultMessage(score));
    SetStanding(score.kept);
}
