// CKavrelLogic: the end of a hand, its score and the challenge for the next
// level.

#include "rules/kavrel_logic.h"

#include <algorithm>

// A challenge lifts the player to the next row, so the top row has none: a
// challenge there is refused like any refused start (nothing echoed or dealt).
bool CKavrelLogic::StartChallenge() {
    if (m_LevelIndex < 0 || m_LevelIndex + 1 >= static_cast<int>(m_Levels.size())) {
        return false;
    }
    const qnp::CGameKavrelSingleLevel& row = m_Levels[static_cast<size_t>(m_LevelIndex)];
    if (m_Score < row.score_up || m_InChallenge) {
        return false;
    }
    m_InChallenge = true;
    m_ChallengeAdversaryLeft = row.challenge_jf_adversary;
    m_ChallengeSelfLeft = row.challenge_jf_self;
    m_Score -= row.challenge_expense;
    return true;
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
    for (int seat = 1; seat <= 3; ++seat) {
        ShowHand(seat);
    }
    ScoreHand(won, multiplier);
}

void CKavrelLogic::ScoreHand(bool won, int multiplier) {
    const int32_t before[4] = {m_Score, m_LevelIndex, m_ChallengeSelfLeft, m_ChallengeAdversaryLeft};
    const bool challengeBefore = m_InChallenge;
    int32_t base = 1;
    const qnp::CGameKavrelSingleLevel row = m_Levels[static_cast<size_t>(m_LevelIndex)];

    if (!m_InChallenge) {
        base = won ? row.basejf_self : row.basejf_adversary;
        m_Score += (won ? 1 : -1) * base * multiplier;
        if (m_Score < 0) {
            if (m_LevelIndex == 0) {
                m_Score = 0;
            } else {
                --m_LevelIndex;
                m_Score = m_Levels[static_cast<size_t>(m_LevelIndex)].score_up;
            }
        }
    } else if (won) {
        m_ChallengeAdversaryLeft -= multiplier;
        if (m_ChallengeAdversaryLeft <= 0) {
            m_ChallengeAdversaryLeft = 0;
            m_InChallenge = false;
            m_Score += row.challenge_expense - row.score_up;
            ++m_LevelIndex;
            const qnp::CGameKavrelSingleLevel& next = m_Levels[static_cast<size_t>(m_LevelIndex)];
            if (m_Score < next.score_init) {
                m_Score = next.score_init;
            } else if (m_Score > next.score_up / 2) {
                m_Score = next.score_up / 2;
            }
        }
    } else {
        m_ChallengeSelfLeft -= multiplier;
        if (m_ChallengeSelfLeft <= 0) {
            m_ChallengeSelfLeft = 0;
            m_InChallenge = false;  // the expense is not returned
        }
    }

    const int32_t after[4] = {m_Score, m_LevelIndex, m_ChallengeSelfLeft, m_ChallengeAdversaryLeft};
    qnp::CGameKavrelResult result;
    result.resultKind = static_cast<uint8_t>(multiplier);
    result.won = won ? 1 : 0;
    result.challenge = (challengeBefore ? 256u : 0u) + (m_InChallenge ? 1u : 0u);
    result.scoreChange = base;
    result.extra = 0;
    for (size_t i = 0; i < 4; ++i) {
        result.info[i] = static_cast<uint32_t>(before[i]);
        result.seatValue[i] = after[i];
    }
    SendToWindow(result);

    if (!m_InChallenge) {
        m_ChallengeSelfLeft = 0;
        m_ChallengeAdversaryLeft = 0;
    }
}
