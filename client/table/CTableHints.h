#pragma once
// The two helps of the own turn (TFormMainFrame::ShowHint, ApplyHint and
// AnalyseCards).
//
// The hint asks the card-hint library once per turn for the plays that beat
// the play to beat, keeps its answer in the client data (m_HintResult; a play
// applied by any seat, a new hand and a game end empty it) and selects the
// cards of one suggestion after another: the hint index steps 1, 2, ..., n,
// 0 (nothing selected), 1, ...; stepping back from 0 goes to n. When the
// library knows no play that beats, the hint passes for the player (when the
// pass button is usable) and asks again next time.
//
// The analysis sends {"proto":"req_pai_analyse","ai":11} on the game
// connection while no answer is kept; with an answer kept it applies that
// answer again (CTableAnalysis).
//
// UI thread only.

#include "client/table/CTableContext.h"

class CTableServices;

class CTableHints {
public:
    CTableHints(CTableContext& context, CTableServices& table);

    void ShowHint();
    void ApplyHint();
    void AnalyseCards();

private:
    void PlaySelectEffect();

    CTableContext& m_Context;
    CTableServices& m_Table;
};
