// Kavrel's page dialog against tessoran-server: another account's details
// with its stored numbers, the ranking lists (their files gone once the
// dialog closes), and a saved-game list whose double click either starts a
// second copy of the program on a game already on disk or asks the server
// for the recording.

#include "BoxLog.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/TFormSaveListDlg.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/lobby/CWebView.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/FileRequests.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/SaveListPages.h"
#include "platform/net/IClientSocket.h"
#include "server/account_store.h"
#include "server/saved_game_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// The empty wide literal joined to the narrow build-dir macro makes the whole path a wide string,
// so it can be compared directly with the recorded program of each start.
const wchar_t* const KavrelProgram = L"" TESSORAN_BIN_DIR "/kavrel";

// One captured StartProgram call: the program path and its arguments, in call order.
struct ProgramStart {
    std::wstring program;
    std::vector<std::wstring> arguments;
};

// Records the program starts instead of running them.
class CRecordedLauncher final : public IProgramLauncher {
public:
    // Holds a reference to the fixture's vector, so that vector must outlive every launcher the
    // window makes.
    explicit CRecordedLauncher(std::vector<ProgramStart>& starts) : m_Starts(starts) {}
    // Nothing is run; returning true makes the client treat every start as successful.
    bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) override
    {
        m_Starts.push_back({program, arguments});
        return true;
    }

private:
    std::vector<ProgramStart>& m_Starts;
};

// Casts the modal top widget to the expected dialog type; on a mismatch it records a non-fatal
// failure naming the real class and returns null, so each caller follows it with ASSERT_NE to end
// that script step.
template <typename Dialog>
Dialog* As(QWidget& top)
{
    auto* dialog = dynamic_cast<Dialog*>(&top);
    EXPECT_NE(dialog, nullptr) << top.metaObject()->className();
    return dialog;
}

class PagesEndToEnd : public ::testing::Test {
protected:
    // The comma operator runs EnsureApplication before m_Server is built from m_Home.root();
    // m_Home is declared first, so it is already constructed here.
    PagesEndToEnd() : m_Server((EnsureApplication(), m_Home.root())), m_ServerData(m_Home.root() + "/server") {}

    // Writes accounts directly into the server's database before the server is started in LogIn.
    // Bob gets the numbers that the details test reads back. Five more accounts, each with one win
    // and points 1000 to 1004, fill the ranking.
    void SetUp() override
    {
        std::filesystem::create_directories(m_ServerData);
        std::string error;
        CAccountStore accounts;
        ASSERT_TRUE(accounts.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        ASSERT_EQ(accounts.AddAccount("ann", "pw-ann", 1000, &m_Ann), AccountChange::Done);
        ASSERT_EQ(accounts.AddAccount("令狐冲", "pw-bob", 1000, &m_Bob), AccountChange::Done);
        for (const auto& [code, value] : std::vector<std::pair<std::string, int64_t>>{
                 {"dw", 3}, {"jf", 4321}, {"wi", 30}, {"lo", 9}, {"dr", 2}, {"ex", 600}, {"en", 777}})
            ASSERT_TRUE(accounts.SetGameData(m_Bob, code, value));
        for (int i = 0; i < 5; ++i) {
            uint32_t uid = 0;
            ASSERT_EQ(accounts.AddAccount("ranked" + std::to_string(i), "pw", 1000, &uid), AccountChange::Done);
            accounts.SetGameData(uid, "wi", 1);
            accounts.SetGameData(uid, "jf", 1000 + i);
            accounts.SetGameData(uid, "dw", 1);
        }
    }

    // Starts the server, writes the game areas for its game port, and logs ann in through a
    // credentials file. It uses EXPECT rather than ASSERT so the window is still returned on
    // failure; each test then asserts IsLoggedIn itself.
    std::unique_ptr<TFormMainFrame> LogIn()
    {
        EXPECT_TRUE(m_Server.Start()) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        const std::string loginFile = m_Home.root() + "/ann.json";
        std::ofstream(loginFile, std::ios::trunc) << R"({"username":"ann","password":"pw-ann"})";
        TFormMainFrameOptions options = LoginOptions(loginFile);
        options.ownProgram = KavrelProgram;
        // Each launcher the window creates appends to m_Starts, which lets the save-list test
        // inspect program starts without running anything.
        options.makeLauncher = [this] { return std::make_unique<CRecordedLauncher>(m_Starts); };
        auto window = std::make_unique<TFormMainFrame>(std::move(options));
        window->show();
        EXPECT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
        return window;
    }

    // Location of the files the client writes under the temporary home's data folder.
    std::string DataFile(const std::string& name) const { return m_Home.root() + "/data/quenlo/kavrelL/" + name; }
    // Saves a screenshot of the widget to the test output folder; a failed save is only an EXPECT
    // failure.
    static void Picture(QWidget& widget, const char* name)
    {
        EXPECT_TRUE(widget.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/") + QString::fromUtf8(name)));
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::string m_ServerData;
    uint32_t m_Ann = 0;
    uint32_t m_Bob = 0;
    BoxLog m_Boxes;
    std::vector<ProgramStart> m_Starts;
};

}  // namespace

TEST_F(PagesEndToEnd, AnotherPlayersDetailsAndTheRankingLists)
{
    auto window = LogIn();
    ASSERT_TRUE(IsLoggedIn(*window));
    // The details page file is named after the logged-in uid (ann), even though Bob's details are
    // the ones asked for.
    const std::string details = DataFile("userdetails_u" + std::to_string(m_Ann));
    QString detailsText, detailsCaption;
    std::vector<QString> rankingCaptions;
    bool rankingFiles = false;
    int steps = 0;
    // ModalScript feeds each modal dialog to the next lambda in turn. steps counts the dialogs
    // handled, so the test can wait for each one. Every lambda ends with reject so the modal loop
    // returns.
    ModalScript script({[&](QWidget& top) {
                            TFormWebDlg* dialog = As<TFormWebDlg>(top);
                            ASSERT_NE(dialog, nullptr);
                            detailsCaption = dialog->windowTitle();
                            detailsText = dialog->cwbMain->toPlainText();
                            EXPECT_TRUE(std::filesystem::exists(details));
                            Picture(*dialog, "h29-e2e-user-details.png");
                            ++steps;
                            dialog->reject();
                        },
                        [&](QWidget& top) {
                            TFormWebDlg* dialog = As<TFormWebDlg>(top);
                            ASSERT_NE(dialog, nullptr);
                            rankingCaptions.push_back(dialog->windowTitle());
                            // Checked while the ranking dialog is still open; after it closes the
                            // same file must be gone.
                            rankingFiles = std::filesystem::exists(DataFile("phb_s_1_0.html"));
                            Picture(*dialog, "h29-e2e-ranking.png");
                            // The tabs lead from page to page inside the folder.
                            for (const std::wstring& tab : {L"phb_s_1_1.html", L"phb_s_1_0.html"}) {
                                // A caption is recorded only when Navigate reports success, so a
                                // tab that fails to load adds no caption.
                                if (dialog->cwbMain->Navigate(tab))
                                    rankingCaptions.push_back(dialog->windowTitle());
                            }
                            ++steps;
                            dialog->reject();
                        }});

    // The details request is sent raw on channel 0 as newline-terminated JSON; the reply opens the
    // first scripted dialog.
    window->GetGameSocket()->SendJSON(
        0, R"({"proto":"req_user_details","destuid":)" + std::to_string(m_Bob) + "}\n");
    ASSERT_TRUE(ProcessUntil([&] { return steps == 1; })) << m_Server.Output();
    EXPECT_EQ(detailsCaption, QStringLiteral("用户详情"));
    // The stored numbers: 30 wins, 9 losses, 2 draws (31 of 41 is 75.6%),
    // 4321 points, 600 / 60 experience, 777 energy.
    // (The view shows the labels' ideographic spaces as blanks.)
    for (const char* part : {"令狐冲", "4321分", "胜：\\s*30", "负：\\s*9", "和：\\s*2", "胜率：75\\.6%",
                             "总计：41", "经验：10", "777"})
        EXPECT_TRUE(detailsText.contains(QRegularExpression(QString::fromUtf8(part))))
            << part << "\n" << detailsText.toStdString();

    CClientData& data = *window->GetClientData();
    // Requests the ranking through the file-request path; its reply opens the second scripted
    // dialog.
    ASSERT_TRUE(RequestFileData(data, window->GetGameSocket(), 77, "_RANKINGLIST_", ""));
    ASSERT_TRUE(ProcessUntil([&] { return steps == 2; })) << m_Server.Output();
    ASSERT_FALSE(rankingCaptions.empty());
    EXPECT_TRUE(rankingCaptions[0].startsWith(QStringLiteral("za"))) << rankingCaptions[0].toStdString();
    EXPECT_TRUE(rankingCaptions[0].endsWith(QStringLiteral("排行榜")));
    EXPECT_TRUE(rankingFiles);
    // Both ranking tab files are deleted once the dialog has closed.
    EXPECT_FALSE(std::filesystem::exists(DataFile("phb_s_1_0.html")));
    EXPECT_FALSE(std::filesystem::exists(DataFile("phb_s_1_1.html")));

    // The details page is a temporary file: gone with the window.
    EXPECT_TRUE(std::filesystem::exists(details));
    // Closing alone is not enough; the test waits for teardown to finish, and only then is the
    // details file removed.
    window->close();
    ASSERT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }));
    EXPECT_FALSE(std::filesystem::exists(details));
}

TEST_F(PagesEndToEnd, SavedGameListReplaysFromDiskOrAsksTheServer)
{
    // The list is paged by day: all three games at noon yesterday, local
    // time, so a run near midnight still shows them on one page.
    const std::time_t yesterday = std::time(nullptr) - 86400;
    // Traced example: a run at 00:10 goes back 24 hours, then moves to noon on that day. The three
    // games start at 12:00, 12:10 and 12:20 and each ends 300 seconds later, all within one local
    // day. localtime_r fills tm_isdst, so mktime gets daylight time right.
    std::tm noon{};
    localtime_r(&yesterday, &noon);
    noon.tm_hour = 12;
    noon.tm_min = 0;
    noon.tm_sec = 0;
    const uint32_t firstStart = static_cast<uint32_t>(std::mktime(&noon));
    {
        std::string error;
        // Scoped so the store is closed before LogIn starts the server on the same database file.
        CSavedGameStore store;
        ASSERT_TRUE(store.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        SavedGameHand hand;
        hand.uids = {m_Ann, 2, 3, 4};
        hand.names = {"ann", "", "", ""};
        hand.levels = {5, 3, 3, 3};
        hand.plays = {{0, {1, 2}}, {1, {}}};
        for (uint32_t i = 0; i < 3; ++i) {
            // Only the middle game gets a different finish order from the other two.
            hand.finishOrder = i == 1 ? 0x27 : 0x1B;
            hand.startTime = firstStart + i * 600;
            hand.time = hand.startTime + 300;
            // Save returns 0 on failure, so a nonzero id means the row was stored.
            ASSERT_NE(store.Save(hand), 0u);
        }
    }
    auto window = LogIn();
    ASSERT_TRUE(IsLoggedIn(*window));
    CClientData& data = *window->GetClientData();
    // Sets the account the list is asked for before the list reply arrives.
    data.m_AskedUid = m_Ann;
    data.m_AskedName = L"ann";

    std::wstring onDisk;
    QString caption;
    int rows = 0;
    bool done = false;
    ModalScript script({[&](QWidget& top) {
        TFormSaveListDlg* dialog = As<TFormSaveListDlg>(top);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        rows = dialog->ListViewMain->topLevelItemCount();
        Picture(*dialog, "h29-e2e-save-list.png");
        // The top row's game is already on disk; the next one is not.
        const CSaveListNode* first = NodeOfRow(dialog->GetPages(), dialog->GetPageIndex(), 0);
        ASSERT_NE(first, nullptr);
        onDisk = dialog->m_SaveFolder + first->m_FileName;
        std::ofstream(std::filesystem::path(onDisk)) << "{}";
        dialog->ListViewMain->setCurrentItem(dialog->ListViewMain->topLevelItem(0));
        // Row 0 is on disk, so it starts a second copy at once. Row 1 is not, so a recording
        // request goes to the server, and its start comes later.
        dialog->ListViewMainDblClick();
        dialog->ListViewMain->setCurrentItem(dialog->ListViewMain->topLevelItem(1));
        dialog->ListViewMainDblClick();
        done = true;
        dialog->reject();
    }});
    window->GetGameSocket()->SendJSON(0, R"({"proto":"reqsavelist","uid":)" + std::to_string(m_Ann) + "}\n");
    ASSERT_TRUE(ProcessUntil([&] { return done; })) << m_Server.Output();
    EXPECT_EQ(caption, QStringLiteral("对局列表 - ann - 总计: 3 - 双击复盘"));
    EXPECT_EQ(rows, 3);

    // The game on disk: a second copy on its path, one argument. The other:
    // the server sends the recording, which is written and replayed.
    ASSERT_TRUE(ProcessUntil([&] { return m_Starts.size() == 2; })) << m_Server.Output();
    EXPECT_EQ(m_Starts[0].program, KavrelProgram);
    EXPECT_EQ(m_Starts[0].arguments, std::vector<std::wstring>{onDisk});
    ASSERT_EQ(m_Starts[1].arguments.size(), 1u);
    const std::wstring requested = m_Starts[1].arguments[0];
    // The fetched recording's file name differs from the on-disk one, and the file must have been
    // written under the data save folder.
    EXPECT_NE(requested, std::filesystem::path(onDisk).filename().wstring());
    EXPECT_TRUE(std::filesystem::exists(DataFile("save/" + std::filesystem::path(requested).string())));
}
