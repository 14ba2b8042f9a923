// The pages the program ships, in the panels and dialogs that show them at
// the design size: the whole text is on view, nothing to scroll to. The
// login page in the login dialog, the day's tasks (as the server sends them)
// in the match-info panel, and a task's help page in the dialog of the size
// its link names.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/TodayTaskPage.h"
#include "lobby_test_application.h"
#include "tests/util/temp_home.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTimer>

#include <json/reader.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::string ProgramFolder = TESSORAN_PROGRAM_DIR "/";

std::wstring ReadShipped(const std::string& name)
{
    const std::wstring text = ReadTextFile(Utf8ToWide(ProgramFolder + name), kTextDetect);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// Nothing of the page lies beyond the browser's view.
void ExpectWholeText(const CWebView& view, const char* what)
{
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0)
        << what << ": " << view.document()->size().height() << " of " << view.viewport()->height() << " shown";
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << what;
}

class ShippedPages : public ::testing::Test {
protected:
    ShippedPages()
    {
        EnsureFonts();
        std::filesystem::create_directories(m_Home.dataFolder() + "kavrelL");
    }
    TempHome m_Home;
};

TEST_F(ShippedPages, TheLoginPageFitsTheLoginDialog)
{
    std::filesystem::copy_file(ProgramFolder + "loginstart.html", m_Home.dataFolder() + "kavrelL/loginstart.html");
    TFormLoginDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(dialog.IsWebPanelShown());
    ExpectWholeText(*dialog.WebBrowserMain, "login page");
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/login-page.png")));
}

TEST_F(ShippedPages, TheDaysTasksFitTheMatchInfoPanel)
{
    QMainWindow window;
    auto* panel = new CRightPanel(&window);
    window.setCentralWidget(panel);
    window.resize(CRightPanel::DefaultWidth, 688);
    QTimer quitTimer;
    CLobbyServices lobby(window, *panel, quitTimer, [] {});
    window.show();
    panel->panelMatchInfo->show();

    // Two tasks, as the server's settings give them: the shortest list, with
    // a blank line above its heading.
    Json::Value tasks;
    Json::Reader().parse(R"({"proto":"todaytask","opt":"update","list":[
        {"name":"play","title":"今日对局5局","value":2,"round":5},
        {"name":"win","title":"今日胜利3局","value":3,"round":3}]})",
                         tasks);
    const std::optional<std::wstring> page = BuildTodayTaskPage(ReadShipped("templates/matchinfo.html"), tasks, 1.0f);
    ASSERT_TRUE(page.has_value());
    const std::wstring file = Utf8ToWide(m_Home.dataFolder() + "kavrelL/todaytask.html");
    ASSERT_TRUE(WriteTextFile(*page, file, kTextUtf8, true));
    lobby.NavigateMatchInfoBrowser(file);
    auto* browser = panel->panelMatchInfo->findChild<CWebView*>(QStringLiteral("cwbMatchInfo"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->toPlainText().contains(QStringLiteral("今日胜利3局")));
    ExpectWholeText(*browser, "today's tasks");
    EXPECT_TRUE(panel->panelMatchInfo->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/match-info.png")));
}

TEST_F(ShippedPages, ATasksHelpFitsTheDialogItsLinkNames)
{
    for (const char* name : {"todaytaskhelp_play.html", "todaytaskhelp_win.html"}) {
        // "qndlg400x250:todaytaskhelp_....html"
        TFormWebDlg dialog(nullptr, 96, [](const std::wstring&) { return true; });
        dialog.Url = Utf8ToWide(ProgramFolder + "server-pages/" + name);
        dialog.resize(400, 250);
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(400, 250)) << name;
        ExpectWholeText(*dialog.cwbMain, name);
        dialog.hide();
    }
}

}  // namespace
