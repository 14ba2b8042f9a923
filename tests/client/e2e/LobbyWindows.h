#pragma once
// Several main windows logged in to one server for the end-to-end tests of
// the lobby column: opened from a start-up login file, found in each other's
// lobby lists, closed through the close query.

#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CRightPanel.h"
#include "client/main/CPlayerList.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A main window logging in as name (password "pw-" + name), shown.
inline std::unique_ptr<TFormMainFrame> OpenLobbyWindow(CServerProcess& server, const std::string& name)
{
    auto window = std::make_unique<TFormMainFrame>(LoginOptions(server.WriteLoginFile(name, "pw-" + name)));
    window->resize(1100, 720);
    window->show();
    return window;
}

// Closes each open window and waits for its teardown.
inline void CloseLobbyWindows(std::initializer_list<std::unique_ptr<TFormMainFrame>*> windows)
{
    for (std::unique_ptr<TFormMainFrame>* window : windows) {
        if (*window) {
            (*window)->close();
            ProcessUntil([&] { return (*window)->IsTornDown(); }, 10000);
            window->reset();
        }
    }
}

inline uint32_t OwnUid(TFormMainFrame& window)
{
    return window.GetPlayerList()->m_Self->m_Uid;
}

// The row of uid in window's lobby list; -1 while it is not listed.
inline int LobbyRowOf(TFormMainFrame& window, uint32_t uid)
{
    const std::vector<uint32_t>& order = window.GetPlayerList()->m_Order;
    const auto found = std::find(order.begin(), order.end(), uid);
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// A right click on a row of the window's lobby list: the press selects it,
// the context-menu event asks for the menu.
inline void RightClickRow(TFormMainFrame& window, int row)
{
    QTableView& list = *window.panelRight->listviewUser;
    QWidget& viewport = *list.viewport();
    const QPoint position = list.visualRect(list.model()->index(row, 1)).center();
    const QPoint global = viewport.mapToGlobal(position);
    QMouseEvent press(QEvent::MouseButtonPress, position, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, position, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&viewport, &release);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, position, global);
    QApplication::sendEvent(&viewport, &menu);
}
