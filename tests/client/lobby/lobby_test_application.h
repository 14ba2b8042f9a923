#pragma once
// The one QApplication of the lobby test program, made offscreen by the
// first test that needs widgets and kept until the process ends.

#include "scene/FontFaces.h"

#include <QApplication>

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "client_lobby_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);  // lives until the process ends
    }
}

// The application with the program's font substitutions, so widgets render
// as they do in Kavrel; the substitutions are installed once per process.
inline void EnsureFonts()
{
    EnsureApplication();
    static const bool fonts = (InstallFontSubstitutions(), true);
    (void)fonts;
}
