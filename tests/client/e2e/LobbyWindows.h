#pragma once
// Several main windows logged in to one server for the end-to-end tests of
// the lobby column: opened from a start-up login file, found in each other's
// lobby lists, closed through the close query.

#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormInviteDlg.h"
#include "client/main/ILobbyServices.h"
#include "client/main/CPlayerList.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "scene/CHgeData.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QSize>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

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

// Lets the window settle, then draws a few engine frames of its table.
inline void DrawTableFrames(TFormMainFrame& window)
{
    ProcessUntil([] { return false; }, 200);
    HGE& engine = *window.GetHgeData()->m_Engine;
    for (int frame = 0; frame < 3; ++frame) {
        engine.System_Start();
        ProcessUntil([] { return false; }, 30);
    }
}

// The window's table as its scene draws it, with the window at size (the
// table's screenshots' by default), saved under name in the test program's
// output folder.
inline bool ShootTable(TFormMainFrame& window, const char* name, QSize size = QSize(1600, 900))
{
    window.setWindowState(Qt::WindowNoState);
    window.resize(size);
    DrawTableFrames(window);
    HGE& engine = *window.GetHgeData()->m_Engine;
    const QString path = QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/") + QString::fromUtf8(name);
    return engine.System_Snapshot(path.toStdWString().c_str());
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

// The window's start button pressed, as the table sends it.
inline bool SendStart(TFormMainFrame& window)
{
    qnp::CGameClientStart start;
    start.uid = OwnUid(window);
    return window.SendGameMsg(&start);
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

// inviter selects invitee in its lobby list and invites it with the player
// button to play together; invitee agrees in its invitation dialog. True
// once both sit at the new table and no dialog is open.
inline bool InviteTogether(TFormMainFrame& inviter, TFormMainFrame& invitee)
{
    const uint32_t uid = OwnUid(invitee);
    if (!ProcessUntil([&] { return LobbyRowOf(inviter, uid) >= 0; }))
        return false;
    // All windows share one thread, so their modal dialogs nest: the
    // invitation must run inside the inviter's waiting notice, or the answer
    // could not leave before the notice had closed. The invitee reads
    // nothing until the notice shows; then it agrees.
    IClientSocket& inviteeConnection = *invitee.GetGameSocket();
    inviteeConnection.PauseDispatch();
    ModalScript answers({[&](QWidget& top) {
                             EXPECT_TRUE(inviter.GetLobby()->IsWaitInviteDialogOpen());
                             EXPECT_FALSE(dynamic_cast<TFormInviteDlg*>(&top));
                             inviteeConnection.ResumeDispatch();
                         },
                         [](QWidget& top) {
                             auto* invite = dynamic_cast<TFormInviteDlg*>(&top);
                             ASSERT_NE(invite, nullptr);
                             invite->btOK->click();
                         }});
    inviter.panelRight->listviewUser->selectRow(LobbyRowOf(inviter, uid));
    QToolButton& together = *inviter.panelRight->sbRequestTogether;
    if (!together.isEnabled())
        return false;
    together.click();
    return ProcessUntil([&] {
        return inviter.GetPlayerList()->InTable() && invitee.GetPlayerList()->InTable() && answers.Done() &&
               !QApplication::activeModalWidget();
    });
}
