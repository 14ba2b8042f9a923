// The page dialog, the pages the lobby services show in it and the
// saved-game list, under the offscreen platform. Modal runs are driven from
// inside their loops (ModalScript.h). Pictures of each page in its dialog
// and of the saved-game list go to the test's output folder.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/TFormSaveListDlg.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/lobby/WebDialogLinks.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/util/temp_home.h"
#include "util/textconv.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "ModalScript.h"
#include "LobbyServicesFixture.h"

namespace {

const char* const OutputDir = TESSORAN_TEST_OUTPUT_DIR;

// Renders the widget off screen with grab() and saves it as a picture under the output folder. A
// failed save is a non-fatal expectation that carries the file name, so the test's other checks
// still run.
void SavePicture(QWidget& widget, const char* name)
{
    const QString path = QString::fromUtf8(OutputDir) + "/" + name;
    EXPECT_TRUE(widget.grab().save(path)) << name;
}

// Casts the top-level widget that a script step receives to the dialog class the step expects. A
// widget of another class is recorded as a failure.
template <typename Dialog>
Dialog& As(QWidget& top)
{
    auto* dialog = dynamic_cast<Dialog*>(&top);
    EXPECT_NE(dialog, nullptr);
    return *dialog;
}

// sendEvent delivers the key press synchronously, so the widget has handled it before this
// returns. Only the press is sent, with no release and no modifiers.
void PressKey(QWidget& widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

}  // namespace

// Table-driven check of the pure link classifier. The newWindow, web and local flags and the dpi
// go in with each address, and the expected action comes back. Sized nested links scale by dpi/96:
// 800x600 at 120 dpi gives 800*120/96 = 1000 by 600*120/96 = 750. A single number is used for both
// sides, so 640 gives 640x640. A zero side, an https form or a missing "://" is ignored.
TEST(PageDialogLinks, WhatEachLinkDoes)
{
    using A = WebDialogLinkAction;
    struct Case {
        const wchar_t* url;
        bool newWindow;
        bool web;
        bool local;
        int dpi;
        A action;
        std::wstring detail;  // the result, or the nested address and size
    };
    // The qnclose result is kept exactly as written, percent escapes and all. The qn prefix is
    // matched without regard to letter case. A path that climbs out of the folder, a javascript
    // link even in a new window, and a qndlg link are all ignored here.
    const Case cases[] = {
        {L"qn:about_dw", false, false, false, 96, A::Ignore, L""},
        {L"QN:about_dw", false, false, false, 96, A::Ignore, L""},
        {L"qnclose:", false, false, false, 96, A::Close, L""},
        {L"qnclose:about_dw", false, false, false, 96, A::Close, L"about_dw"},
        {L"qnclose:买%20入", false, false, false, 96, A::Close, L"买%20入"},
        {L"iwhttp800x600://server/page", false, false, false, 96, A::NestedDialog, L"http://server/page 800x600"},
        {L"iwhttp800x600://server/page", false, false, false, 120, A::NestedDialog, L"http://server/page 1000x750"},
        {L"iwhttp640://server/p", false, false, false, 96, A::NestedDialog, L"http://server/p 640x640"},
        {L"iwhttp0x300://server/p", false, false, false, 96, A::Ignore, L""},
        {L"iwhttps800x600://server/p", false, false, false, 96, A::Ignore, L""},
        {L"iwhttp800x600", false, false, false, 96, A::Ignore, L""},
        {L"https://example.org/", true, true, false, 96, A::DesktopBrowser, L""},
        {L"http://127.0.0.1/x", false, true, false, 96, A::Navigate, L""},
        {L"phb_s_1_1.html", false, false, true, 96, A::Navigate, L""},
        {L"../secret.html", false, false, false, 96, A::Ignore, L""},
        {L"javascript:alert(1)", true, false, false, 96, A::Ignore, L""},
        {L"qndlg700x550:page.html", false, false, false, 96, A::Ignore, L""},
    };
    // Only Close and NestedDialog cases check a detail, so for every other action the detail
    // string stays empty and is never compared.
    for (const Case& c : cases) {
        const WebDialogLink link = ClassifyWebDialogLink(c.url, c.newWindow, c.web, c.local, c.dpi);
        EXPECT_EQ(link.m_Action, c.action) << WideToUtf8(c.url);
        if (c.action == A::Close) {
            EXPECT_EQ(link.m_Result, c.detail) << WideToUtf8(c.url);
        }
        if (c.action == A::NestedDialog) {
            // The nested address and size are joined into one "url WxH" string, so a single
            // comparison covers all three fields.
            EXPECT_EQ(link.m_Url + L" " + std::to_wstring(link.m_Width) + L"x" + std::to_wstring(link.m_Height),
                      c.detail)
                << WideToUtf8(c.url);
        }
    }
}

// Covers three things: the Html text is shown rather than the Url, the page title becomes the
// window caption, and a qnclose link closes the dialog with the text after its colon as the
// result.
TEST(PageDialog, HtmlWinsTitleIsCaptionAndQncloseSetsResult)
{
    EnsureFonts();
    TFormWebDlg dialog(nullptr);
    // Before any page is shown, the caption is the dialog's default one.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("FormWebDlg"));
    dialog.Html = L"<html><head><title>等级说明</title></head><body><a href='qnclose:about_dw'>x</a></body></html>";
    // The Url names a file that does not exist, so any page text seen in the step can only have
    // come from Html.
    dialog.Url = L"/nonexistent/page.html";
    // A stale result is set first; the step then shows that opening the dialog empties it.
    dialog.Result = L"old";
    // Each lambda runs inside the modal loop of the next dialog to start, in order. The first step
    // therefore sees this dialog already shown.
    ModalScript script({[&](QWidget& top) {
        EXPECT_EQ(&top, &dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("等级说明"));
        EXPECT_TRUE(dialog.Result.empty());  // emptied at the show
        EXPECT_TRUE(dialog.cwbMain->toPlainText().contains(QStringLiteral("x")));
        // The browser reaches two pixels past every edge of the dialog. For a 400x300 dialog it
        // sits at (-2,-2) and measures 404x304.
        EXPECT_EQ(dialog.cwbMain->geometry(), QRect(-2, -2, dialog.width() + 4, dialog.height() + 4));
        dialog.cwbMain->Navigate(L"qn:about_dw");  // stays open
        EXPECT_TRUE(dialog.isVisible());
        dialog.cwbMain->Navigate(L"qnclose:about_dw");
    }});
    // A dialog closed by a qnclose link still reports Rejected from exec(); only Result carries
    // the outcome.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.Result, L"about_dw");
}

TEST(PageDialog, EscClosesWithAnEmptyResult)
{
    EnsureFonts();
    TFormWebDlg dialog(nullptr);
    // A single step presses Escape on whatever top-level widget is modal.
    ModalScript script({[&](QWidget& top) { PressKey(top, Qt::Key_Escape); }});
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Result.empty());
    // Done() confirms that every scripted step actually ran.
    EXPECT_TRUE(script.Done());
}

TEST(PageDialog, SizedLinkOpensANestedDialogAndNewWindowLinksTheDesktopBrowser)
{
    EnsureFonts();
    std::vector<std::wstring> opened;
    // Built at 120 dpi with an opener that records each address in place of a desktop browser.
    // Returning true lets the dialog go on.
    TFormWebDlg dialog(nullptr, 120, [&](const std::wstring& url) {
        opened.push_back(url);
        return true;
    });
    // Only link a carries target="_blank". Link b is never followed, so only a is expected among
    // the opened addresses.
    dialog.Html = L"<a href='https://example.org/a' target=\"_blank\">a</a><a href='https://example.org/b'>b</a>";
    QSize nestedSize;
    std::wstring nestedUrl;
    // The first step drives the outer dialog. The second step runs inside the nested dialog, which
    // the iwhttp link opens from within the first step.
    ModalScript script({[&](QWidget&) {
                            dialog.cwbMain->Navigate(L"https://example.org/a");
                            EXPECT_TRUE(dialog.isVisible());
                            // This call blocks in the nested modal run until the second step
                            // closes it. The iw prefix and size are stripped from the address, and
                            // 800x600 is scaled to 1000x750 at 120 dpi.
                            dialog.cwbMain->Navigate(L"iwhttp800x600://127.0.0.1:1/page");
                            // Back from the nested run: this dialog is still open.
                            EXPECT_TRUE(dialog.isVisible());
                            dialog.cwbMain->Navigate(L"qnclose:done");
                        },
                        [&](QWidget& top) {
                            auto& nested = As<TFormWebDlg>(top);
                            EXPECT_NE(&nested, &dialog);
                            nestedSize = nested.size();
                            nestedUrl = nested.Url;
                            // The nested dialog's own result ("inner") is not expected to reach
                            // the outer dialog, whose result is set later by its own qnclose.
                            nested.cwbMain->Navigate(L"qnclose:inner");
                        }});
    dialog.exec();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://example.org/a"}));
    EXPECT_EQ(nestedSize, QSize(1000, 750));
    EXPECT_EQ(nestedUrl, L"http://127.0.0.1:1/page");
    EXPECT_EQ(dialog.Result, L"done");
}

// The title callback fires while the outer load is still in progress and tries a second load from
// inside it. That re-entrant load is refused, while a load after the first one has finished
// succeeds.
TEST(PageDialog, ATextLoadIsRefusedWhileTheViewIsBusy)
{
    EnsureFonts();
    CWebView view(nullptr);
    // Starts true, so the later EXPECT_FALSE passes only if the callback really ran and the inner
    // load returned false.
    bool nested = true;
    view.SetTitleChange([&](const std::wstring& title) {
        if (title == L"outer")
            nested = LoadHtmlIntoBrowser(view, L"<title>inner</title>");
    });
    EXPECT_TRUE(LoadHtmlIntoBrowser(view, L"<title>outer</title><p>page</p>"));
    EXPECT_FALSE(nested);
    // The refused inner load leaves the outer page's title in place.
    EXPECT_EQ(view.GetTitle(), L"outer");
    EXPECT_TRUE(LoadHtmlIntoBrowser(view, L"<title>again</title>"));
}

TEST(PageView, WebPagesAreFetchedAndLocalFilesShownWhateverTheirName)
{
    EnsureFonts();
    // A one-page web server on loopback.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [client] {
            client->readAll();
            client->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><head><title>远程页面</title></head><body><a href='next.html'>下一页</a></body></html>");
            client->disconnectFromHost();
        });
    });
    CWebView view(nullptr);
    std::vector<std::wstring> titles;
    view.SetTitleChange([&](const std::wstring& title) { titles.push_back(title); });
    // The page sits under /a/, so relative links on it must resolve within /a/.
    const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(server.serverPort()) + L"/a/page.html";
    ASSERT_TRUE(view.Navigate(address));
    QElapsedTimer elapsed;
    elapsed.start();
    // Fetching is asynchronous, so events are pumped in 10 ms slices until the first title arrives
    // or 20 seconds pass.
    while (titles.empty() && elapsed.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Exactly one title change is expected for the fetched page.
    EXPECT_EQ(titles, std::vector<std::wstring>{L"远程页面"});
    EXPECT_EQ(view.GetLocation(), address);
    // Links of a web page resolve against it, never into the local folder.
    EXPECT_EQ(view.WebAddress(L"next.html"),
              L"http://127.0.0.1:" + std::to_wstring(server.serverPort()) + L"/a/next.html");
    EXPECT_TRUE(view.AllowedLocalPath(L"next.html").empty());
    // A non-http scheme resolves to no web address at all.
    EXPECT_TRUE(view.WebAddress(L"ftp://127.0.0.1/x").empty());

    TempHome home;
    const std::string page = home.root() + "/pages/details_u1";
    // The file has no extension and starts with a UTF-8 byte-order mark. The view is expected to
    // show it as HTML anyway.
    TempHome::WriteBytes(page, "\xEF\xBB\xBF<html><head><title>无扩展名</title></head><body>正文</body></html>");
    // The allowed folder is set, with a trailing slash, before navigating, because local paths are
    // checked against it.
    view.SetAllowedFolder(Utf8ToWide(home.root() + "/pages/"));
    ASSERT_TRUE(view.Navigate(Utf8ToWide(page)));
    EXPECT_EQ(view.GetTitle(), L"无扩展名");
    // The plain text holds only the body: no mark bytes and no title.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("正文"));
}

TEST(PageDialog, ALocalPageSpelledWithBackslashesOpensAndLeadsOnlyBesideIt)
{
    EnsureFonts();
    TempHome home;
    TempHome::WriteBytes(home.root() + "/templates/help.html",
                         "<html><head><title>游戏说明</title></head><body>规则</body></html>");
    TempHome::WriteBytes(home.root() + "/templates/more.html", "<title>更多</title>");
    TempHome::WriteBytes(home.root() + "/secret.html", "<title>外面</title>");
    TFormWebDlg dialog(nullptr);
    // The path mixes a forward slash and a backslash, and it is expected to open all the same.
    dialog.Url = Utf8ToWide(home.root()) + L"/templates\\help.html";
    std::vector<QString> captions;
    ModalScript script({[&](QWidget&) {
        captions.push_back(dialog.windowTitle());
        // Climbing out of the templates folder is refused, so the caption stays on the first page.
        // The sibling more.html is then allowed and changes the caption.
        dialog.cwbMain->Navigate(L"../secret.html");
        captions.push_back(dialog.windowTitle());
        dialog.cwbMain->Navigate(L"more.html");
        captions.push_back(dialog.windowTitle());
        // Ends the modal run so that exec() returns and the captions can be compared.
        dialog.reject();
    }});
    dialog.exec();
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("游戏说明"), QStringLiteral("游戏说明"),
                                              QStringLiteral("更多")}));
}

namespace {

// The temporary home is made before the window and the model.
struct PagesHome {
    // The comma expression runs EnsureFonts while this member is being initialised. Because
    // PagesHome is listed before LobbyServicesParts, the fonts and the temporary home exist before
    // those parts are built.
    bool application = (EnsureFonts(), true);
    TempHome home;
};

// A fixture with a lobby built over the shipped assets, a player list with six levels, and message
// boxes answered automatically. Replays and message texts are captured in vectors.
class LobbyPages : public ::testing::Test, protected PagesHome, protected LobbyServicesParts {
protected:
    // The empty wide literal is concatenated with the narrow macro, which makes the whole assets
    // path one wide string.
    LobbyPages() : LobbyServicesParts(L"" TESSORAN_SOURCE_DIR "/assets/")
    {
        // The model passes data and players along with a replay callback. The callback records
        // each path it gets and reports success.
        MakeLobby({&data, &players, [this](const std::wstring& path) {
                       replays.push_back(path);
                       return true;
                   }});
        // Player 4242 is the own player, and its number shows up in the temporary and saved file
        // names the tests look for.
        players.m_Self = players.GetOrCreatePlayer(4242);
        data.m_EnergyWord = L"内力";
        // Worked example for level 2: score 200 to 300, base 3 for both self and adversary,
        // expense 20 and energy expense 40. Level 3 alone has an adversary base (5) that differs
        // from its own base (4).
        for (int n : {0, 1, 2, 3, 4, 5}) {
            qnp::CGameKavrelSingleLevel& level = players.m_Levels[n];
            static const char* const Titles[] = {"新手", "学徒", "棋士", "高手", "大师", "宗师"};
            level.title = Titles[n];
            level.score_init = n * 100;
            level.score_up = (n + 1) * 100;
            level.basejf_self = n + 1;
            level.basejf_adversary = n == 3 ? 5 : n + 1;
            level.challenge_expense = n * 10;
            level.challenge_expense_energy = n * 20;
        }
        players.m_MaxLevel = 5;
        data.m_AiPower = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
        // Each box is answered at once with 1, and its text is recorded. The destructor clears the
        // handler so that later tests see real boxes.
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            boxes.push_back(request.m_Text);
            return 1;
        });
    }
    ~LobbyPages() override { SetMessageBoxAutoAnswer({}); }

    std::string Kavrel(const std::string& name) const { return home.dataFolder() + "kavrelL/" + name; }
    // Finds a counter by its name's position in UsageCounterNames and returns -1 for a name that
    // is not in the list.
    int Usage(const char* name) const
    {
        for (size_t i = 0; i < UsageCounterNames.size(); ++i) {
            if (std::string(UsageCounterNames[i]) == name)
                return data.m_Usage.m_Counters[i];
        }
        return -1;
    }

    std::vector<std::wstring> replays;
    std::vector<std::wstring> boxes;
};

// The width and height (760x480) set the dialog size. Each of the two lists becomes its own tab
// page file, phb_s_1_0 and phb_s_1_1. The second row of the first list carries <b> tags, which are
// expected to show as literal text.
const char* const RankingJson = R"({"time":"2026-12-13 08:00:00","width":760,"height":480,"list":[
    {"title":"积分","header":"$UID,$USERNAME,$DW,$JF,$WIN,$LOSE,$DRAW","width":",,,,,,","align":",left","count":4,
     "d0":"1001,岳不群,5,98000,420,130,12","d1":"1002,<b>令狐冲</b>,4,76500,390,150,20",
     "d2":"1003,任盈盈,3,51200,300,160,9","d3":"1004,林平之,2,30100,210,170,4"},
    {"title":"经验","header":"$USERNAME,$EXP,$PLAYSPEED","count":2,"d0":"东方不败,90000,1.2s","d1":"风清扬,60000,1.5s"}]})";

}  // namespace

TEST_F(LobbyPages, RankingTabsNavigateBetweenTheirFilesWhichGoWithTheDialog)
{
    std::vector<QString> captions;
    bool sawBothFiles = false;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = As<TFormWebDlg>(top);
        EXPECT_TRUE(lobby->IsWebDialogOpen());
        EXPECT_EQ(dialog.size(), QSize(760, 480));
        captions.push_back(dialog.windowTitle());
        // Both tab files must exist while the dialog is open, because the tabs navigate between
        // them.
        sawBothFiles = std::filesystem::exists(Kavrel("phb_s_1_0.html")) &&
                       std::filesystem::exists(Kavrel("phb_s_1_1.html"));
        EXPECT_TRUE(dialog.cwbMain->toPlainText().contains(QStringLiteral("<b>令狐冲</b>")));
        SavePicture(dialog, "h29-ranking.png");
        // A second page request while this one is open is refused.
        lobby->ShowLevelList();
        // After the refused second request, the ranking dialog is still the active modal widget.
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        // Tab links are plain file names, resolved beside the current tab file. Switching tabs
        // changes the caption each way.
        dialog.cwbMain->Navigate(L"phb_s_1_1.html");
        captions.push_back(dialog.windowTitle());
        dialog.cwbMain->Navigate(L"phb_s_1_0.html");
        captions.push_back(dialog.windowTitle());
        // A path climbing two folders up is refused, so the caption stays on the first list.
        dialog.cwbMain->Navigate(L"../../secret.html");
        captions.push_back(dialog.windowTitle());
        dialog.reject();
    }});
    lobby->ShowRankingLists(RankingJson);
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("za积分排行榜"), QStringLiteral("za经验排行榜"),
                                              QStringLiteral("za积分排行榜"), QStringLiteral("za积分排行榜")}));
    EXPECT_TRUE(sawBothFiles);
    // Both tab files are gone once the dialog has closed.
    EXPECT_FALSE(std::filesystem::exists(Kavrel("phb_s_1_0.html")));
    EXPECT_FALSE(std::filesystem::exists(Kavrel("phb_s_1_1.html")));
    EXPECT_FALSE(lobby->IsWebDialogOpen());
    EXPECT_EQ(Usage("dlg_rankinglist"), 1);
    // The refused level-list request is not counted as an opened level dialog.
    EXPECT_EQ(Usage("dlg_dw"), 0);

    // No lists: nothing shown, still counted.
    lobby->ShowRankingLists(R"({"list":[]})");
    EXPECT_EQ(Usage("dlg_rankinglist"), 2);
}

TEST_F(LobbyPages, LevelTableAndMatchListInTheirDialogs)
{
    data.m_PlayType = 1;
    data.m_MatchList = Json::Value(Json::objectValue);
    Json::Value match(Json::objectValue);
    match["matchid"] = 3;
    match["name"] = "华山论剑";
    match["sponsor"] = "五岳剑派";
    match["url"] = "iwhttp800x600://127.0.0.1:1/match";
    match["sponsorurl"] = "https://example.org/";
    match["playbegin"] = "2026-12-13 09:00";
    match["playend"] = "2026-12-13 21:00";
    // Two matches are listed. The second keeps the first's sponsor and times but has an empty url.
    data.m_MatchList["list"].append(match);
    match["matchid"] = 4;
    match["name"] = "周末擂台";
    match["url"] = "";
    data.m_MatchList["list"].append(match);
    players.m_MatchId = 3;
    QSize levelSize, matchSize;
    // The first step handles the level dialog and the second the match dialog, in the order the
    // calls below open them.
    ModalScript script({[&](QWidget& top) {
                            auto& dialog = As<TFormWebDlg>(top);
                            levelSize = dialog.size();
                            // The shipped template's own text reads as written.
                            EXPECT_TRUE(dialog.cwbMain->toPlainText().contains(QStringLiteral("等级列表")));
                            EXPECT_TRUE(dialog.cwbMain->toPlainText().contains(QStringLiteral("可以用内力消耗代替积分消耗")));
                            SavePicture(dialog, "h29-levels.png");
                            dialog.reject();
                        },
                        [&](QWidget& top) {
                            auto& dialog = As<TFormWebDlg>(top);
                            matchSize = dialog.size();
                            EXPECT_TRUE(dialog.cwbMain->toPlainText().contains(QStringLiteral("[进行中]")));
                            SavePicture(dialog, "h29-matches.png");
                            dialog.reject();
                        }});
    // Each Show call returns only after its step has rejected the dialog, so the second dialog
    // opens after the first has closed.
    lobby->ShowLevelList();
    lobby->ShowMatchList();
    // Each dialog has its own fixed size: 650x490 for the levels and 900x600 for the matches.
    EXPECT_EQ(levelSize, QSize(650, 490));
    EXPECT_EQ(matchSize, QSize(900, 600));
    EXPECT_EQ(Usage("dlg_dw"), 1);
    EXPECT_EQ(Usage("dlg_matchinfo"), 1);
}

TEST_F(LobbyPages, UserDetailsFileIsTemporaryAndTheOpenDialogIsPutBack)
{
    Json::Value details(Json::objectValue);
    details["proto"] = "resp_user_details";
    details["uid"] = 2002;
    details["username"] = "令狐冲";
    details["ranking"] = 12;
    details["bestdw"] = 5;
    details["bestjf"] = 99000;
    details["gamedata"] = "dw4jf76500wi390lo150dr20ex125000en3200ac88am12jm4100";
    details["playspeed"] = 1234;
    details["tpc"] = 7;
    const std::string file = Kavrel("userdetails_u4242");
    bool insideOuter = false;
    // The first step runs inside the outer page dialog opened at the bottom of the test. The
    // details arrive there, and their nested dialog is handled by the second step.
    ModalScript script({[&](QWidget& top) {
                            // A page dialog is open when the details arrive.
                            insideOuter = true;
                            lobby->ShowUserDetails(details);
                            EXPECT_TRUE(lobby->IsWebDialogOpen());
                            // Once the nested details dialog has closed, the open page dialog is
                            // the outer one again.
                            EXPECT_EQ(lobby->GetWebDlg(), &top);
                            As<TFormWebDlg>(top).reject();
                        },
                        [&](QWidget& top) {
                            auto& dialog = As<TFormWebDlg>(top);
                            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("用户详情"));
                            EXPECT_EQ(dialog.size(), QSize(800, 350));
                            EXPECT_TRUE(std::filesystem::exists(file));
                            const QString text = dialog.cwbMain->toPlainText();
                            EXPECT_TRUE(text.contains(QStringLiteral("大师76500分"))) << text.toStdString();
                            EXPECT_TRUE(text.contains(QStringLiteral("今日对局：7")));
                            SavePicture(dialog, "h29-user-details.png");
                            dialog.reject();
                        }});
    // The outer dialog shows plain HTML at 300x200 and blocks until the first step rejects it.
    lobby->RunWebDialog(ILobbyServices::WebContent::Html, L"<title>outer</title>", 300, 200);
    EXPECT_TRUE(insideOuter);
    EXPECT_FALSE(lobby->IsWebDialogOpen());
    // The details file is registered exactly once as a temporary file, and it starts with the
    // byte-order mark.
    EXPECT_EQ(data.m_TempFiles.count(Utf8ToWide(file)), 1u);
    EXPECT_EQ(TempHome::ReadBytes(file).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(LobbyPages, SavedGameListPagesReplaysAndRequests)
{
    // No list cached: the timed box, no dialog.
    lobby->ShowSaveList(77);
    // Both entry points fall back to the same timed box when nothing is cached for the player.
    lobby->ShowSaveListJson(77);
    EXPECT_EQ(boxes, (std::vector<std::wstring>(2, L"该玩家没有可复盘的对局。")));

    const int64_t now = std::time(nullptr);
    const int64_t today = now - now % 86400 + 43200;  // noon UTC
    const int64_t yesterday = today - 86400;
    // Three games: one yesterday and two today, ten minutes apart. Each has a result and a record
    // type, and "sit" holds one character per game.
    data.m_SaveListJson[2002] =
        R"({"uid":2002,"saveid":[31,32,33],"time":[)" + std::to_string(yesterday) + "," +
        std::to_string(today - 600) + "," + std::to_string(today) +
        R"(],"result":[1,-2,0],"recordtype":[10,5,12],"sit":"013"})";
    data.m_AskedUid = 2002;
    data.m_AskedName = L"令狐冲";
    // The second game is on disk; an odd file in the folder is pruned.
    const std::string saved =
        Kavrel("save/sr32-" + std::to_string(today - 600) + "-1--2-4242.sjs");
    TempHome::WriteBytes(saved, "{}");
    TempHome::WriteBytes(Kavrel("save/odd.sjs"), "{}");

    ModalScript script({[&](QWidget& top) {
        auto& dialog = As<TFormSaveListDlg>(top);
        EXPECT_TRUE(lobby->IsSaveListDialogOpen());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("对局列表 - 令狐冲 - 总计: 3 - 双击复盘"));
        EXPECT_FALSE(std::filesystem::exists(Kavrel("save/odd.sjs")));
        // The own player is not an administrator here, so the number field stays hidden.
        EXPECT_TRUE(dialog.editIdx->isHidden());
        // Three games make two pages: two rows on the first and one on the second.
        ASSERT_EQ(dialog.GetPages().GetPageCount(), 2);
        EXPECT_FALSE(dialog.sbFirst->isEnabled());
        EXPECT_FALSE(dialog.sbPrev->isEnabled());
        EXPECT_TRUE(dialog.sbLast->isEnabled());
        ASSERT_EQ(dialog.ListViewMain->topLevelItemCount(), 2);
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(0)->text(0), QStringLiteral("2."));
        // Rows from the last of the list's games to the first, the one
        // appended last (the earlier game of the day) on top.
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(0)->text(2), QStringLiteral("胜AI"));
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(0)->text(3), QStringLiteral("za"));
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(1)->text(0), QStringLiteral("1."));
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(1)->text(2), QStringLiteral("和"));
        EXPECT_TRUE(dialog.LabelInfo->text().endsWith(QStringLiteral("  1/2")));
        SavePicture(dialog, "h29-save-list.png");

        // The game on disk starts a replay copy on its path; the one that is
        // not asks the server, and only while connected.
        dialog.ListViewMain->setCurrentItem(dialog.ListViewMain->topLevelItem(0));
        // Row 0 is game 32, which is on disk, so a double-click passes its path to the replay
        // callback.
        dialog.ListViewMainDblClick();
        dialog.ListViewMain->setCurrentItem(dialog.ListViewMain->topLevelItem(1));
        // Row 1 is game 33, which is not on disk, so a double-click sends one reqsave while
        // connected. Repeating it while disconnected sends nothing, and the chosen recording stays
        // 33.
        dialog.ListViewMainDblClick();
        socket.m_Connected = false;
        dialog.ListViewMainDblClick();
        socket.m_Connected = true;
        EXPECT_EQ(dialog.GetChosenRecording(), 33);

        // The second page holds only game 31. On it, Next turns off and First turns back on.
        dialog.sbNext->click();
        EXPECT_EQ(dialog.GetPageIndex(), 1);
        EXPECT_FALSE(dialog.sbNext->isEnabled());
        EXPECT_TRUE(dialog.sbFirst->isEnabled());
        EXPECT_EQ(dialog.ListViewMain->topLevelItemCount(), 1);
        EXPECT_TRUE(dialog.LabelInfo->text().endsWith(QStringLiteral("  2/2")));
        dialog.sbFirst->click();
        EXPECT_EQ(dialog.GetPageIndex(), 0);
        // A second list while this one is open is not shown.
        lobby->ShowSaveListJson(2002);
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        PressKey(dialog, Qt::Key_Escape);
    }});
    // Returns once the Escape key has closed the list, after which only the replay and the single
    // request remain.
    lobby->ShowSaveListJson(2002);
    EXPECT_FALSE(lobby->IsSaveListDialogOpen());
    EXPECT_EQ(replays, (std::vector<std::wstring>{Utf8ToWide(saved)}));
    EXPECT_EQ(socket.m_SentJson, (std::vector<std::string>{"{\"idx\":33,\"proto\":\"reqsave\"}\n"}));
}

TEST_F(LobbyPages, AdministratorsRequestAnyRecordingByNumber)
{
    // With these rights the own player gets the number field for asking for any recording.
    players.m_Self->m_Info.right = 1;
    players.m_Self->m_Info.adminright = 0xFF000000u;
    auto list = std::make_unique<qnp::CGameKavrelSaveList>();
    list->uid = 2002;
    list->count = 1;
    list->entries[0] = {77, 0, 0, 0, 0x00, 0xF1, 0x53, 0x65, 0x1B};
    // A binary list is cached for player 2002, with a single entry whose game number is 77.
    data.m_SaveLists[2002] = *list;
    data.m_AskedUid = 2002;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = As<TFormSaveListDlg>(top);
        EXPECT_FALSE(dialog.editIdx->isHidden());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("对局列表 - uid:2002 - 总计: 1 - 双击复盘"));
        EXPECT_EQ(dialog.sbFirst->x(), 250);  // moved right for the number field
        EXPECT_EQ(dialog.ListViewMain->topLevelItem(0)->text(3), QStringLiteral("单扣"));
        // Zero, empty and 123 are each entered with Return. Each entry leaves the field's text
        // selected, and only 123 is expected to send a request.
        for (const char* text : {"0", "", "123"}) {
            dialog.editIdx->setText(QString::fromUtf8(text));
            PressKey(*dialog.editIdx, Qt::Key_Return);
            EXPECT_EQ(dialog.editIdx->selectedText(), dialog.editIdx->text());
        }
        EXPECT_TRUE(dialog.isVisible());  // Enter does not close the dialog
        dialog.reject();
    }});
    lobby->ShowSaveList(2002);
    EXPECT_EQ(socket.m_SentJson, (std::vector<std::string>{"{\"idx\":123,\"proto\":\"reqsave\"}\n"}));
}
