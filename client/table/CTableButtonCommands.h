#pragma once
// The table button dispatcher (TFormMainFrame::OnTableButton) and the
// commands that are only a line or two long (ShowPreviousTrick, CloseWindow,
// MinimizeWindow, ShowRightPanelButton, HideRightPanelButton).
//
// A button's tag is its command number, 151..201; every command re-checks its
// own conditions, because timers, menus and gestures call them too. The
// dispatcher does nothing while a self-update runs and for any window that is
// not a button; any button click ends a run of F12 presses.
//
// UI thread only.

#include "client/table/CTableContext.h"

class CHgeWindow;
class CTableServices;

class CTableButtonCommands {
public:
    static constexpr unsigned PreviousTrickMs = 3000;
    static constexpr int PreviousTrickAlpha = 64;

    CTableButtonCommands(CTableContext& context, CTableServices& table);

    void OnTableButton(CHgeWindow* window);
    void RunCommand(int command);

    void ShowPreviousTrick();
    void CloseWindow();
    void MinimizeWindow();
    void ShowRightPanelButton();
    void HideRightPanelButton();

private:
    CTableContext& m_Context;
    CTableServices& m_Table;
};
