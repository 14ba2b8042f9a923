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
#include "client/main/CPlayerList.h"
#include "client/main/RankingPage.h"
#include "client/main/ScreenScale.h"
#include "client/main/TodayTaskPage.h"
#include "lobby_test_application.h"
#include "tests/util/temp_home.h"
#include "util/strings.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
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

// Where a block's first line of text lies, in the view's viewport.
QRectF LineBox(const CWebView& view, const QTextBlock& block)
{
    const QRectF box = view.document()->documentLayout()->blockBoundingRect(block);
    if (!block.layout() || block.layout()->lineCount() == 0)
        return {};
    return block.layout()->lineAt(0).naturalTextRect().translated(box.topLeft() -
                                                                   QPointF(view.horizontalScrollBar()->value(), 0));
}

// The left and right edges of every line of text outside tables, in the
// coordinates of the dialog the view fills.
std::pair<double, double> TextEdges(const CWebView& view, const QWidget& dialog)
{
    const double origin = view.viewport()->mapTo(&dialog, QPoint(0, 0)).x();
    double left = 1e9;
    double right = -1e9;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty() || QTextCursor(block).currentTable())
            continue;
        const QRectF box = view.document()->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QRectF line = block.layout()->lineAt(i).naturalTextRect().translated(box.topLeft());
            left = std::min(left, origin + line.left());
            right = std::max(right, origin + line.right());
        }
    }
    return {left, right};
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

// The side margin of the shipped text pages: their text never runs along
// the dialog's border.
constexpr double PageSideMargin = 10;

TEST_F(ShippedPages, TextPagesKeepAMarginOnEitherSide)
{
    struct Case {
        const char* name;
        std::wstring page;  // an HTML text; empty: the file name
        QSize size;
    };
    // The market's footnote, as the server's settings give it.
    std::wstring market = ReadShipped("templates/convenergy.html");
    ReplaceAllInPlaceW(market, L"<!-- EXPLAIN -->",
                       L"道具只能在单人游戏中、出第一手牌之前使用。重新发牌：重新发一副牌，本局不计分。换牌："
                       L"用选中的一张牌换对手手中最大的一张牌。");
    ReplaceAllInPlaceW(market, L"<!-- WEBFONTSIZE -->", L"14");
    const Case cases[] = {
        {"help.html", L"", QSize(900, 550)},
        {"server-pages/todaytaskhelp_play.html", L"", QSize(400, 250)},
        {"server-pages/todaytaskhelp_win.html", L"", QSize(400, 250)},
        {"market footnote", market, QSize(900, 650)},
    };
    for (const Case& c : cases) {
        TFormWebDlg dialog(nullptr, 96, [](const std::wstring&) { return true; });
        if (c.page.empty())
            dialog.Url = Utf8ToWide(ProgramFolder + c.name);
        else
            dialog.Html = c.page;
        dialog.resize(c.size);
        dialog.show();
        QApplication::processEvents();
        const auto [left, right] = TextEdges(*dialog.cwbMain, dialog);
        EXPECT_GE(left, PageSideMargin) << c.name;
        EXPECT_LE(right, c.size.width() - PageSideMargin) << c.name;
        if (c.name == std::string("help.html"))
            EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/help-page.png")));
        dialog.hide();
    }
}

TEST_F(ShippedPages, TheRankingsHeaderCellsLineUpWithTheirColumns)
{
    // The server's list: names left, the level centred, numbers right.
    Json::Value list;
    Json::Reader().parse(R"({"title":"积分","header":"$UID,$USERNAME,$DW,$JF,$WIN,$LOSE,$DRAW",
        "width":",,80,80,60,60,60","align":",left,center,right,right,right,right","count":2,
        "d0":"1001,岳不群,5,98000,420,130,12","d1":"1002,林平之,2,300,21,17,4","time":"2026-12-13 08:00:00"})",
                         list);
    CPlayerList players;
    players.m_Levels[5].title = "段位五";
    players.m_Levels[2].title = "段位二";
    const std::wstring page = BuildRankingPage(
        list, RankingPageContext{players, L"内力", false, CScreenScale(96), ReadShipped("templates/phb.html")});
    TFormWebDlg dialog(nullptr, 96, [](const std::wstring&) { return true; });
    dialog.Html = page;
    dialog.resize(760, 480);
    dialog.show();
    QApplication::processEvents();

    const CWebView& view = *dialog.cwbMain;
    QTextTable* table = nullptr;
    for (QTextBlock block = view.document()->begin(); block.isValid() && !table; block = block.next()) {
        QTextTable* found = QTextCursor(block).currentTable();
        if (found && found->columns() == 7)
            table = found;
    }
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 3);
    // A header's caption and its column's data line up on the same edge or
    // around the same middle.
    for (int column = 0; column < table->columns(); ++column) {
        const QRectF caption = LineBox(view, table->cellAt(0, column).firstCursorPosition().block());
        for (int row = 1; row < table->rows(); ++row) {
            const QRectF data = LineBox(view, table->cellAt(row, column).firstCursorPosition().block());
            const bool left = std::abs(caption.left() - data.left()) < 1.5;
            const bool right = std::abs(caption.right() - data.right()) < 1.5;
            const bool middle = std::abs(caption.center().x() - data.center().x()) < 1.5;
            EXPECT_TRUE(left || right || middle) << "column " << column << " row " << row << ": caption "
                                                 << caption.left() << "-" << caption.right() << ", data "
                                                 << data.left() << "-" << data.right();
        }
    }
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/ranking-page.png")));
}

}  // namespace
