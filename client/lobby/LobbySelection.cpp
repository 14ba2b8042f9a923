/*
 * Maps a selected row of the lobby list to a player uid through the player list's lobby order, and
 * reads the selected row from a list view's selection model.
 */
#include "client/lobby/LobbySelection.h"

#include "client/main/CPlayerList.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

uint32_t LobbyOrderUid(const CPlayerList& players, int itemIndex)
{
    // The negative check comes first, so the size_t cast never turns -1 into a huge index.
    if (itemIndex < 0 || static_cast<size_t>(itemIndex) >= players.m_Order.size())
        return 0;
    return players.m_Order[static_cast<size_t>(itemIndex)];
}

uint32_t SelectedLobbyUid(const CPlayerList& players, int itemIndex)
{
    const uint32_t uid = LobbyOrderUid(players, itemIndex);
    // A uid still in the order but no longer found by the player list gives 0.
    return uid != 0 && players.FindPlayer(uid) ? uid : 0;
}

int SelectedItemIndex(const QAbstractItemView& list)
{
    const QItemSelectionModel* selection = list.selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    // Only the first selected row counts, which is the only one in a single-selection view.
    return rows.isEmpty() ? -1 : rows.front().row();
}
