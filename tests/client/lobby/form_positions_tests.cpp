// Where Kavrel's forms open: the server-information and command windows
// centred on the main form and wholly on the screen, a dialog centred on
// its owner; nothing reaches past the screen's work area.

#include "client/lobby/TFormCmdWnd.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormUserSet.h"
#include "lobby_test_application.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The main form on the left of the screen, so that centring on it and on
// the screen differ.
struct MainForm {
    MainForm()
    {
        const QRect work = WorkArea();
        window.setGeometry(work.left(), work.top(), work.width() * 3 / 4, work.height() * 3 / 4);
        window.show();
    }
    bool application = (EnsureFonts(), true);  // before any widget
    QMainWindow window;
};

TEST(FormPositions, ToolWindowsOpenCentredOnTheMainFormAndOnTheScreen)
{
    MainForm main;
    const QRect work = WorkArea();
    const QPoint mainCentre = main.window.frameGeometry().center();

    auto* info = new TFormSInfo(&main.window);
    info->resize(200, 100);
    info->show();
    EXPECT_LE(std::abs(info->frameGeometry().center().x() - mainCentre.x()), 1);
    EXPECT_LE(std::abs(info->frameGeometry().center().y() - mainCentre.y()), 1);

    // The command window is larger than the screen here: it lies wholly on
    // it, shrunk to the work area.
    auto* command = new TFormCmdWnd(&main.window, [] { return nullptr; });
    ASSERT_GT(command->width(), work.width());
    command->show();
    EXPECT_TRUE(work.contains(command->frameGeometry())) << command->frameGeometry().x() << ","
                                                         << command->frameGeometry().y() << " "
                                                         << command->frameGeometry().width() << "x"
                                                         << command->frameGeometry().height();

    // A dialog opens centred on its owner.
    TFormUserSet dialog(&main.window);
    dialog.show();
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - mainCentre.x()), 1);
    EXPECT_TRUE(work.contains(dialog.frameGeometry()));
}

}  // namespace
