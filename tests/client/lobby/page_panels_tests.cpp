// The right column's page panels and account buttons: the links of cwbAD and
// cwbMatchInfo, what they run or request, the placement of the
// match-information browser, the three buttons and their pictures, and a
// screenshot of both panels with the server's page and the task page.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CPagePanels.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/PanelLinks.h"
#include "client/main/CClientData.h"
#include "client/main/CMatchInfoPanel.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_files.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"
#include "tests/util/temp_home.h"
#include "util/files.h"
#include "util/paths.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The program folder as a wide string with a trailing slash, used as the root that the panel parts
// are built on.
std::wstring ProgramFolder()
{
    return QString::fromUtf8(TESSORAN_PROGRAM_DIR "/").toStdWString();
}

}  // namespace

// Table-driven check of the panel link classifier. A command word works only in its own panel,
// must match whole and is case sensitive. The qn prefix must be lowercase and at the very start,
// or the link simply navigates.
TEST(PanelLinks, EachPanelTakesItsOwnCommandsAndDialogPages)
{
    // cancel means the navigation is stopped. path and kind describe the file request that a qndlg
    // link asks for.
    struct Case {
        const char* name;
        PagePanel panel;
        std::wstring url;
        bool cancel;
        PanelCommand command;
        std::string path;
        std::string kind;
    };
    const PagePanel Ad = PagePanel::Ad;
    const PagePanel Match = PagePanel::MatchInfo;
    // In qndlg links the part before the first colon becomes the kind, and the rest is prefixed
    // with html/ to form the path. Non-ASCII names go out as UTF-8. A qndlg link without a colon
    // is cancelled but requests nothing.
    const Case cases[] = {
        {"ad_level_list", Ad, L"qn:about_dw", true, PanelCommand::LevelList, "", ""},
        {"ad_energy_market", Ad, L"qn:energy_market", true, PanelCommand::EnergyMarket, "", ""},
        {"ad_match_word_does_nothing", Ad, L"qn:MATCHINFO", true, PanelCommand::None, "", ""},
        {"match_info_match_list", Match, L"qn:MATCHINFO", true, PanelCommand::MatchList, "", ""},
        {"match_info_ad_words_do_nothing", Match, L"qn:about_dw", true, PanelCommand::None, "", ""},
        {"match_info_market_does_nothing", Match, L"qn:energy_market", true, PanelCommand::None, "", ""},
        {"unknown_command", Ad, L"qn:lottery", true, PanelCommand::None, "", ""},
        {"command_word_must_match_whole", Ad, L"qn:about_dwx", true, PanelCommand::None, "", ""},
        {"command_word_is_case_sensitive", Match, L"qn:matchinfo", true, PanelCommand::None, "", ""},
        {"other_letter_case_navigates", Ad, L"QN:about_dw", false, PanelCommand::None, "", ""},
        {"not_at_the_start_navigates", Ad, L" qn:about_dw", false, PanelCommand::None, "", ""},
        {"sized_dialog_page", Ad, L"qndlg800x600:rules.html", true, PanelCommand::None, "html/rules.html",
         "qndlg800x600"},
        {"unsized_dialog_page", Match, L"qndlg:help.html", true, PanelCommand::None, "html/help.html", "qndlg"},
        {"small_dialog_page", Ad, L"qndlg30x20:x.html", true, PanelCommand::None, "html/x.html", "qndlg30x20"},
        {"first_colon_splits", Ad, L"qndlg1x2:a:b.html", true, PanelCommand::None, "html/a:b.html", "qndlg1x2"},
        {"non_ascii_path_as_utf8", Match, L"qndlg400x250:任务.html", true, PanelCommand::None,
         "html/\xE4\xBB\xBB\xE5\x8A\xA1.html", "qndlg400x250"},
        {"dialog_without_colon_requests_nothing", Ad, L"qndlg640x480", true, PanelCommand::None, "", ""},
        {"web_page_navigates", Ad, L"https://example.org/news.html", false, PanelCommand::None, "", ""},
        {"local_page_navigates", Match, L"/tmp/kavrelL/todaytask.html", false, PanelCommand::None, "", ""},
    };
    for (const Case& c : cases) {
        const PanelLinkAction action = ClassifyPanelLink(c.panel, c.url);
        EXPECT_EQ(action.m_Cancel, c.cancel) << c.name;
        EXPECT_EQ(action.m_Command, c.command) << c.name;
        EXPECT_EQ(action.m_FilePath, c.path) << c.name;
        EXPECT_EQ(action.m_FileKind, c.kind) << c.name;
    }
}

namespace {

// The right panel fills a default-width window, and the page panels are wired to recording lobby
// and table services. The panels are created after those services, and being declared after them,
// they are destroyed first.
struct PanelsFixture : LobbyPanelParts {
    PanelsFixture() : LobbyPanelParts(ProgramFolder())
    {
        window.resize(CRightPanel::DefaultWidth, 700);
        window.setCentralWidget(panel);
        panels = std::make_unique<CPagePanels>(*panel, data, players, lobby, table);
    }
    void MakeSelfAdmin()
    {
        players.m_Self->m_Info.right = 1;
        players.m_Self->m_Info.adminright = 0xFF000000u;
    }
    // The path and serial of each file data request sent.
    std::vector<std::pair<std::string, uint32_t>> Requests() const
    {
        std::vector<std::pair<std::string, uint32_t>> requests;
        for (const std::vector<uint8_t>& sent : socket.m_SentPackages) {
            // Every package sent is read as a file data request, starting past its first two
            // bytes.
            qnp::bistream in(sent.data() + 2, sent.size() - 2);
            qnp::CReqFileData request;
            request.read(in);
            requests.emplace_back(request.path, request.requestId);
        }
        return requests;
    }

    CRecordingLobbyServices lobby;
    CRecordingTableServices table;
    std::unique_ptr<CPagePanels> panels;
};

}  // namespace

TEST(PagePanels, LinksRunTheirCommandsAndDialogLinksRequestTheirPages)
{
    PanelsFixture f;
    // The match-information view is a Qt child of its panel, which owns it.
    auto* matchInfo = new CWebView(f.panel->panelMatchInfo);
    f.panels->AttachMatchInfo(*matchInfo);

    // All three links return false from the ad browser. Only the first one runs a command, because
    // the capitalised QN link is not a command.
    for (const wchar_t* link : {L"qn:about_dw", L"qn:MATCHINFO", L"QN:about_dw"})
        EXPECT_FALSE(f.panel->cwbAD->Navigate(link)) << link;
    EXPECT_FALSE(f.panel->cwbAD->Navigate(L"qn:energy_market"));
    EXPECT_FALSE(matchInfo->Navigate(L"qn:MATCHINFO"));
    EXPECT_FALSE(matchInfo->Navigate(L"qn:about_dw"));
    // Of the six links, only the ones that belong to their panel reach the services: one level
    // list, one match list and one energy market.
    EXPECT_EQ(f.lobby.m_Calls, (Lines{"ShowLevelList()", "ShowMatchList()"}));
    EXPECT_EQ(f.table.CallsOf("ShowEnergyMarket"), (Lines{"ShowEnergyMarket()"}));

    // Each dialog link goes out under the next serial and remembers its kind.
    const int serial = f.data.NextRequestSerial();
    EXPECT_FALSE(f.panel->cwbAD->Navigate(L"qndlg560x420:rules.html"));
    EXPECT_FALSE(matchInfo->Navigate(L"qndlg:todaytaskhelp_win.html"));
    // A dialog link with no colon sends nothing, so only two packages go out.
    EXPECT_FALSE(matchInfo->Navigate(L"qndlg640x480"));
    const auto first = static_cast<uint32_t>(serial + 1);
    const auto second = static_cast<uint32_t>(serial + 2);
    EXPECT_EQ(f.socket.SentIds(), (std::vector<uint16_t>{qnp::PID_REQFILEDATA, qnp::PID_REQFILEDATA}));
    EXPECT_EQ(f.Requests(), (std::vector<std::pair<std::string, uint32_t>>{{"html/rules.html", first},
                                                                          {"html/todaytaskhelp_win.html", second}}));
    // Each serial keeps the kind of link that asked for it, size and all, so the page can be
    // opened correctly when it arrives.
    EXPECT_EQ(f.data.m_FileRequests[first], "qndlg560x420");
    EXPECT_EQ(f.data.m_FileRequests[second], "qndlg");

    // Without a connection nothing goes out, and the link still stays put.
    f.socket.m_Connected = false;
    EXPECT_FALSE(f.panel->cwbAD->Navigate(L"qndlg560x420:rules.html"));
    // Still the two earlier packages: the disconnected link sent nothing.
    EXPECT_EQ(f.socket.m_SentPackages.size(), 2u);
}

TEST(PagePanels, AccountButtonsOpenTheirDialogsAndHelpFollowsTheOwnRights)
{
    struct Case {
        const char* name;
        bool admin;
        // A pointer to the button member, so one loop can click a different button in each case.
        QToolButton* CRightPanel::*button;
        Lines table;
        Lines lobby;
    };
    const Case cases[] = {
        {"relogin", false, &CRightPanel::sbLogin, {"Relogin(1)"}, {}},
        {"change_password", false, &CRightPanel::sbChgPwd, {"ChangePassword()"}, {}},
        {"help_for_players", false, &CRightPanel::sbHelp, {"ShowHelp()"}, {}},
        {"command_window_for_administrators", true, &CRightPanel::sbHelp, {}, {"ShowCmdWnd()"}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so the call logs start empty and the admin rights do not
        // carry over.
        PanelsFixture f;
        if (c.admin)
            f.MakeSelfAdmin();
        (f.panel->*c.button)->click();
        EXPECT_EQ(f.table.m_Calls, c.table) << c.name;
        EXPECT_EQ(f.lobby.m_Calls, c.lobby) << c.name;
    }
}

TEST(PagePanels, ButtonsShowTheirPicturesBesideTheCaptions)
{
    PanelsFixture f;
    for (QToolButton* button : {f.panel->sbLogin, f.panel->sbChgPwd, f.panel->sbHelp}) {
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // All three buttons are expected to share one fixed size of 110x39.
        EXPECT_EQ(button->size(), QSize(110, 39));
    }
}

TEST(PagePanels, MatchInfoBrowserReachesTwoPixelsPastEverySideOfItsPanel)
{
    PanelsFixture f;
    TempHome home;
    CRightPanel& panel = *f.panel;
    // Made by the services on first use, after they were given the model.
    QTimer quitTimer;
    // The quit timer and the empty callback are only there to build the services. The page model
    // is given before the first navigation.
    CLobbyServices services(f.window, panel, quitTimer, [] {});
    services.SetPageModel({&f.data, &f.players, {}, &f.table});
    f.window.show();
    panel.panelMatchInfo->show();
    const std::string page = NativePath(GetAppDataFolder() + L"kavrelL/todaytask.html");
    CreateFolders(NativePath(GetAppDataFolder() + L"kavrelL"));
    WriteFileReplacing(page, "<p>task</p>");
    // The first navigation creates the cwbMatchInfo browser inside the panel, which the test then
    // finds by its object name.
    services.NavigateMatchInfoBrowser(QString::fromStdString(page).toStdWString());
    auto* browser = panel.panelMatchInfo->findChild<CWebView*>(QStringLiteral("cwbMatchInfo"));
    ASSERT_NE(browser, nullptr);
    // Processing events lets the pending layout settle before any geometry is read.
    QApplication::processEvents();
    // Recomputed on each call because the panel changes size. At a width of 420 the browser is 424
    // wide, starting at x = -2.
    const auto expected = [&] {
        return QRect(-2, -2, panel.panelMatchInfo->width() + 4, panel.panelMatchInfo->height() + 4);
    };
    EXPECT_EQ(browser->geometry(), expected());
    EXPECT_EQ(panel.panelMatchInfo->height(), CRightPanel::MatchInfoHeight);
    // After the window resize the panel follows the new width, and the browser still overhangs it
    // by two pixels on every side.
    f.window.resize(420, 600);
    QApplication::processEvents();
    EXPECT_EQ(panel.panelMatchInfo->width(), 420);
    EXPECT_EQ(browser->geometry(), expected());

    // The browser made there takes the panel's links.
    const int serial = f.data.NextRequestSerial();
    // A dialog link in the services' browser goes out as a file request just like one in the
    // fixture's own view.
    EXPECT_FALSE(browser->Navigate(L"qndlg400x250:todaytaskhelp_play.html"));
    EXPECT_EQ(f.Requests(), (std::vector<std::pair<std::string, uint32_t>>{
                                {"html/todaytaskhelp_play.html", static_cast<uint32_t>(serial + 1)}}));
}

TEST(PagePanels, ScreenshotOfTheButtonsTheServersPageAndTheTaskPanel)
{
    EnsureFonts();
    TempHome home;
    CRecordingTableServices table;  // outlives the services
    LobbyServicesParts f(ProgramFolder());
    f.data.m_GameSocket = nullptr;  // the pictures are taken without a connection
    f.window.setCentralWidget(f.panel);
    f.window.resize(CRightPanel::DefaultWidth, 720);
    f.MakeLobby({&f.data, &f.players, {}, &table});
    f.window.show();
    CRightPanel* panel = f.panel;
    CLobbyServices& services = *f.lobby;

    // The server's page as the download writes it into the data folder.
    const std::wstring folder = GetAppDataFolder() + L"kavrelL/";
    CreateFolders(NativePath(folder));
    const std::string ad = NativePath(folder + L"u1_ad.html");
    // The server page is placed where the download would write it, and then shown in the ad
    // browser from there.
    std::filesystem::copy_file(TESSORAN_SOURCE_DIR "/assets/server-pages/ad.html", ad);
    services.NavigateAdBrowser(QString::fromStdString(ad).toStdWString());
    EXPECT_EQ(panel->cwbAD->GetLocation(), QString::fromStdString(ad).toStdWString());
    EXPECT_TRUE(panel->cwbAD->toPlainText().contains(QStringLiteral("内力市场")));

    // Two daily tasks, one at 6 of 10 and one complete at 5 of 5, are parsed into the data that
    // the task panel reads.
    ASSERT_TRUE(qnp::ParseJson(R"({"opt":"update","list":[
        {"name":"play","title":"完成10局游戏","value":6,"round":10},
        {"name":"win","title":"赢得5局","value":5,"round":5}]})",
                               f.data.m_TodayTask));
    // A temporary match-info panel shows the task page. The test then expects the panel to be
    // visible and its page to carry a qn:MATCHINFO link.
    CMatchInfoPanel(f.data, services).ShowTodayTask();
    ASSERT_FALSE(panel->panelMatchInfo->isHidden());
    auto* matchInfo = panel->panelMatchInfo->findChild<CWebView*>(QStringLiteral("cwbMatchInfo"));
    ASSERT_NE(matchInfo, nullptr);
    EXPECT_TRUE(matchInfo->toHtml().contains(QStringLiteral("qn:MATCHINFO")));
    services.AppendRichText(RichEdit::reChatLobby, 0x000000, L"欢迎您来到本地服务器游戏分区.\n", false, false, false,
                            false);
    // Pending layout and painting are processed before the three pictures are taken.
    QApplication::processEvents();

    EXPECT_TRUE(panel->panelPlayerInfo->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h43-account-panel.png")));
    EXPECT_TRUE(panel->panelChat->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h43-match-info.png")));
    EXPECT_TRUE(f.window.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h43-right-column.png")));
}
