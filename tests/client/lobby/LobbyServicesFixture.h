#pragma once
// The parts most lobby tests build: the main window with the lobby column,
// the client's model on a manual clock with a recording connection, and the
// lobby services over them.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <string>

#include "lobby_test_application.h"

// The window with the lobby column and the model it shows; what is sent is
// recorded by the socket.
struct LobbyPanelParts {
    explicit LobbyPanelParts(const std::wstring& programFolder = L"./") : data{clock, programFolder}
    {
        data.m_GameSocket = &socket;
    }

    bool application = (EnsureFonts(), true);  // before any widget
    QMainWindow window;
    CRightPanel* panel = new CRightPanel(&window);  // owned by the window
    CManualClock clock{0, 1800000000};
    CClientData data;
    CPlayerList players;
    CRecordingClientSocket socket;
};

// The same with the lobby services, made by MakeLobby where the test's own
// steps need them.
struct LobbyServicesParts : LobbyPanelParts {
    using LobbyPanelParts::LobbyPanelParts;

    // Makes the services and gives them the model.
    void MakeLobby(CLobbyServices::PageModel model)
    {
        lobby = std::make_unique<CLobbyServices>(window, *panel, *quitTimer, [] {});
        lobby->SetPageModel(std::move(model));
    }
    void MakeLobby() { MakeLobby({&data, &players, {}}); }

    QTimer* quitTimer = new QTimer(&window);  // owned by the window
    std::unique_ptr<CLobbyServices> lobby;
};
