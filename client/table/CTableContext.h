#pragma once
// What the card table's families work on: the main window's model and
// drawing data, the lobby services, the clock, and the few things of the
// main window itself that the table touches (its handle for the table's
// timers, the left panel that hosts the engine window, the full-screen state,
// the right panel's visibility and the pointer's left button).
//
// Everything referenced belongs to the main window and outlives the table.
// UI thread only.

#include "platform/core/win32.h"

#include <functional>

class CClientData;
class CHgeData;
class CKeyValueDB;
class CPlayerList;
class IClock;
class ILobbyServices;

struct CTableWindow {
    // The main form's handle: timer 1104 (the previous-trick view) runs on it.
    HWND mainWindow = nullptr;
    // Its left panel, whose widget hosts the engine window.
    HWND panelLeft = nullptr;
    // The form is in full-screen mode (no border); empty: never.
    std::function<bool()> isFullScreen;
    // Shows or hides panelRight and the splitter bar beside it; empty: nothing.
    std::function<void(bool)> setRightPanelVisible;
    // The left pointer button is down now (the asynchronous state, not the
    // flags of a message); empty: the Qt application's button state.
    std::function<bool()> isLeftButtonDown;
};

struct CTableContext {
    CHgeData& hgeData;
    CClientData& clientData;
    CPlayerList& players;
    ILobbyServices& lobby;
    IClock& clock;
    CTableWindow window;
    // The per-user settings store (kvdb.json); null: nothing is stored.
    CKeyValueDB* keyValueDB = nullptr;
};
