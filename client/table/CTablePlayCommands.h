#pragma once
// The commands by which the own seat acts on its turn
// (TFormMainFrame::PlayCards, PassTurn and AutoPass): the selected cards or a
// pass are shown at once as the pending own play and then sent, to the game
// server online and to the local rules engine offline; the automatic pass at
// the end of a seated countdown is sent without being shown.
//
// A play that cannot go out (no connection, or the local engine refuses it)
// is undone: the rows, the selection and the count of plays go back to what
// they were, nothing is pending and the own seat keeps the turn.
//
// UI thread only.

#include "client/main/CClientData.h"
#include "client/table/CTableContext.h"

#include "qnp/messages_game.h"

class CTableServices;

class CTablePlayCommands {
public:
    // The next-seat value of an automatic pass on time-out.
    static constexpr int16_t TimeOutMarker = -9;

    CTablePlayCommands(CTableContext& context, CTableServices& table);

    void PlayCards();
    void PassTurn();
    void AutoPass();

private:
    // The buttons' and the turn's conditions for the own seat to act.
    bool CanAct(int buttonIndex) const;
    // Applies the own play, then sends its table-seat copy; undoes it when
    // the send fails, with the own selection as it was before the command.
    void PlayAndSend(qnp::CPaiOutPai play, CClientData::CardRow selection);

    CTableContext& m_Context;
    CTableServices& m_Table;
};
