#pragma once
// Which lobby user a selected row of listviewUser stands for. The row is the
// list view's selected item index (-1 when nothing is selected); row i shows
// the player list's lobby order entry i.
//
// UI thread only (reads the player list).

#include <cstdint>

class CPlayerList;
class QAbstractItemView;

// The lobby order's uid at itemIndex; 0 when itemIndex is negative or not
// below the order's size. The uid need not be known to the player list.
uint32_t LobbyOrderUid(const CPlayerList& players, int itemIndex);

// The uid of the selected row when itemIndex lies in the lobby order and the
// player list knows that uid; 0 in every other case.
uint32_t SelectedLobbyUid(const CPlayerList& players, int itemIndex);

// The selected row of a single-selection list view (its item index); -1 when
// no row is selected.
int SelectedItemIndex(const QAbstractItemView& list);
