// Kavrel's entry: the application, the main window, the run loop.

#include "client/kavrel/CCloseSignals.h"
#include "client/kavrel/TFormMainFrame.h"
#include "platform/core/messagebox.h"
#include "platform/core/qt_translation.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "scene/FontFaces.h"
#include "util/textconv.h"

#include <QApplication>

#include <exception>
#include <memory>

namespace {

void ShowStartFailure(const std::string& text)
{
    Log(2, "Kavrel cannot start: %s", text);
    MessageBox(nullptr, Utf8ToWide(text), L"Tessoran", MB_ICONHAND);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessoran"));
    InstallQtChineseTranslation(application);
    InstallFontSubstitutions();

    TFormMainFrameOptions options;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        options.arguments.push_back(FromQString(arguments[i]));

    // Watched from the start, so a signal that comes while the window is
    // being made closes it as soon as the loop runs.
    TFormMainFrame* window = nullptr;
    CCloseSignals closeSignals([&window] {
        if (window)
            window->Close();
    });
    try {
        auto mainWindow = std::make_unique<TFormMainFrame>(std::move(options));
        window = mainWindow.get();
        mainWindow->show();
        Log(6, "The main window is open");
        application.exec();
        window = nullptr;
    } catch (const std::exception& error) {
        window = nullptr;
        ShowStartFailure(error.what());
    } catch (...) {
        window = nullptr;
        ShowStartFailure("");
    }
    return 0;
}
