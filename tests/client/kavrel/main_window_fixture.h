#pragma once
// The real main window under the offscreen platform, in a temporary home,
// drawing from the build's program folder.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "scene/FontFaces.h"
#include "tests/util/temp_home.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>

// One widget application for the whole test program.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "kavrel_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);  // lives until the process ends
        InstallFontSubstitutions();      // as the program does
    }
}

inline std::wstring BuiltProgramFolder()
{
    return QString::fromUtf8(TESSORAN_BIN_DIR "/").toStdWString();
}

// Handles events until done() holds; false when it never does (the bound is
// only there so a broken build fails instead of hanging).
inline bool ProcessUntil(const std::function<bool()>& done, int boundMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The window is logged in: its game connection stands logged in and is the
// connection the login went over.
inline bool IsLoggedIn(TFormMainFrame& window)
{
    IClientSocket* game = window.GetGameSocket();
    return game && game->GetState() == SOCKSTATE_LOGIN && window.GetClientData()->m_LoginSocket == game;
}

inline TFormMainFrameOptions OfflineOptions()
{
    TFormMainFrameOptions options;
    options.programFolder = BuiltProgramFolder();
    options.workArea = [] { return PlacementRect{0, 0, 1280, 800}; };
    options.startupLogin = false;
    return options;
}

// Options of a window that logs in at start with the login file at path.
inline TFormMainFrameOptions LoginOptions(const std::string& loginFile)
{
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.startupLogin = true;
    options.arguments.push_back(QString::fromStdString(loginFile).toStdWString());
    return options;
}
