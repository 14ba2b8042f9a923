#pragma once
// The table's controls (TFormMainFrame::GetPlayToBeat, GetSelectedCards,
// CanPlaySelection, HasPlayToBeat, CanSwapCard, UpdateButtons,
// LayoutTableButtons and ShowRightPanel): which play the seat to move must
// beat, whether the selection beats it (the rules' CKavrelLogic::CanBeat),
// and the visibility, enabled state and places of every table button after
// any change of the table's state.
//
// A turn seat outside 0..3 reads as "no turn". Operations on windows do
// nothing while the scene does not stand.
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>

class CTableServices;

class CTableControls {
public:
    CTableControls(CTableContext& context, CTableServices& table);

    // The cards the turn seat must beat, copied to cards (27 slots) when
    // given; their count, 0 when the turn seat leads or there is no turn.
    int GetPlayToBeat(uint8_t* cards) const;
    // The turn seat's selected cards in slot order (up to its first empty
    // slot), copied to cards when given; their count.
    int GetSelectedCards(uint8_t* cards) const;
    bool CanPlaySelection() const;
    bool HasPlayToBeat() const;
    bool CanSwapCard() const;

    void UpdateButtons();
    void LayoutTableButtons();
    void ShowRightPanel(bool show);

private:
    int TurnSeat() const;
    bool IsOwnTurn() const;
    void SetButtonsForReplay();
    void SetButtonsOutsideReplay();
    void SetPlayButtons();
    void SetStartButtons();
    void SetBars();
    void PlaceStartButtons();

    CTableContext& m_Context;
    CTableServices& m_Table;
};
