// Kavrel's file families against tessoran-server: the pages and lists that
// follow a login, ranking lists (compressed, reported, refused), a large
// saved-game list as a JSON file, saved games written and replayed by a
// second copy of the program, and the self-update, pulled and pushed, that
// runs only a setup whose signature checks.

#include "BoxLog.h"
#include "CuttingRelay.h"
#include "ServerProcess.h"
#include "client/kavrel/CProgramLauncher.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ITableServices.h"
#include "client/main/FileRequests.h"
#include "client/main/IProgramLauncher.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/json_helpers.h"
#include "server/account_store.h"
#include "server/saved_game_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"
#include "util/settings.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

const char* const ServerProgram = TESSORAN_BIN_DIR "/tessoran-server";

// count letters and digits, the same in every run.
std::string RandomLetters(size_t count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 generator(5);
    std::string text(count, ' ');
    for (char& letter : text)
        letter = letters[generator() % (sizeof letters - 1)];
    return text;
}
// Prefixing L"" makes the joined literal wide; OpenWindow gives the same pointer as the window's
// own program, so the launcher's comparison matches when the client starts a copy of itself.
const wchar_t* const KavrelProgram = L"" TESSORAN_BIN_DIR "/kavrel";

// Starts the replay copies of kavrel as the test's own processes (so they
// end with the test) and every other program as the client would.
class CTestLauncher final : public IProgramLauncher {
public:
    // Keeps a reference to the fixture's list, which must outlive the launcher; the fixture's
    // destructor stops whatever this list still holds.
    explicit CTestLauncher(std::vector<std::unique_ptr<QProcess>>& replays) : m_Replays(replays) {}
    bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) override
    {
        // Only an exact match with the Kavrel path is captured; any other program is started
        // through the real launcher.
        if (program != KavrelProgram)
            return m_Real.StartProgram(program, arguments);
        auto process = std::make_unique<QProcess>();
        QStringList list;
        for (const std::wstring& argument : arguments)
            list << QString::fromStdWString(argument);
        // Merged channels put the copy's standard output and errors in one stream.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QString::fromStdWString(program), list);
        const bool started = process->waitForStarted(30000);
        // The process is kept even when it failed to start, so tests that count m_Replays count
        // every start the client asked for.
        m_Replays.push_back(std::move(process));
        return started;
    }

private:
    std::vector<std::unique_ptr<QProcess>>& m_Replays;
    CProgramLauncher m_Real;
};

// Runs one of the server's single commands (making a key, signing a setup) with up to a minute to
// finish; only standard output comes back, trimmed, and it can be empty when the command fails or
// times out.
std::string RunServerCommand(const std::vector<std::string>& arguments)
{
    QProcess process;
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    process.start(QString::fromUtf8(ServerProgram), list);
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed().toStdString();
}

class FilesEndToEnd : public ::testing::Test {
protected:
    // The comma operator runs EnsureApplication before m_Server is built; m_Home is declared
    // first, so its root already exists; m_ServerData is the same folder as the server's
    // DataFolder.
    FilesEndToEnd() : m_Server((EnsureApplication(), m_Home.root())), m_ServerData(m_Home.root() + "/server") {}

    // Replays still running get SIGTERM and ten seconds to end, then SIGKILL; this body runs
    // before the members are destroyed, so before m_Server ends.
    ~FilesEndToEnd() override
    {
        for (auto& replay : m_Replays) {
            if (replay->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(replay->processId()), SIGTERM);
                if (!replay->waitForFinished(10000))
                    replay->kill();
            }
        }
    }

    // The account store is opened directly, before any server runs, so ann exists at the server's
    // start; her uid goes to m_Ann, which the tests use to build file names and requests.
    void SetUp() override
    {
        std::filesystem::create_directories(m_ServerData);
        std::string error;
        CAccountStore accounts;
        ASSERT_TRUE(accounts.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        ASSERT_EQ(accounts.AddAccount("ann", "pw-ann", 1000, &m_Ann), AccountChange::Done);
    }

    // The game-area list is written only after Start because the ports are known only once the
    // server listens.
    void StartServer(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(m_Server.Start(extra)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    // The login file has no game area; its path is passed as an argument with startupLogin, and
    // makeLauncher sends every program the window starts through CTestLauncher.
    std::unique_ptr<TFormMainFrame> OpenWindow()
    {
        const std::string loginFile = m_Home.root() + "/ann.json";
        std::ofstream(loginFile, std::ios::trunc) << R"({"username":"ann","password":"pw-ann"})";
        TFormMainFrameOptions options = OfflineOptions();
        options.startFramePump = false;
        options.startupLogin = true;
        options.arguments.push_back(QString::fromStdString(loginFile).toStdWString());
        options.ownProgram = KavrelProgram;
        options.makeLauncher = [this] { return std::make_unique<CTestLauncher>(m_Replays); };
        auto window = std::make_unique<TFormMainFrame>(std::move(options));
        window->show();
        return window;
    }

    // A signed setup: a script that leaves a marker, with a comment of
    // padding random letters (which compress little); tampered: one payload
    // byte changed after signing.
    std::string MakeSetup(bool tampered, size_t padding = 0)
    {
        // The command prints the new public key; storing it as UpdatePublicKey makes the client
        // check the setup's signature against this key.
        const std::string key = RunServerCommand({"--data", m_ServerData, "--make-update-key"});
        EXPECT_EQ(key.size(), 44u) << key;
        EXPECT_TRUE(WriteSetting("UpdatePublicKey", key));
        const std::string script = m_Home.root() + "/setup.sh";
        // Written aside and renamed, so the marker appears only whole.
        std::ofstream(script, std::ios::trunc)
            << "#!/bin/sh\necho ran > '" << Marker() << ".part' && mv '" << Marker() << ".part' '" << Marker() << "'\n"
            << "# " << RandomLetters(padding) << "\n";
        const std::string setup = m_Home.root() + "/setup.bin";
        RunServerCommand({"--data", m_ServerData, "--sign-setup", script, setup, "9.9.9.9"});
        if (tampered) {
            // Opening with in and out keeps the file's length; only the byte at offset 2 becomes
            // '?', so the signature no longer matches.
            std::fstream file(setup, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(2);
            file.put('?');
        }
        return setup;
    }
    std::string Marker() const { return m_Home.root() + "/setup-ran"; }
    // The client's data folder under XDG_DATA_HOME, which is home + "/data".
    std::string DataFile(const std::string& name) const { return m_Home.root() + "/data/quenlo/kavrelL/" + name; }

    TempHome m_Home;
    CServerProcess m_Server;
    std::string m_ServerData;
    uint32_t m_Ann = 0;
    BoxLog m_Boxes;
    std::vector<std::unique_ptr<QProcess>> m_Replays;
    ModalScript m_PageDialogs{{}};  // the ranking and saved-game lists open modally: closed
};

TEST_F(FilesEndToEnd, LoginPagesAndRankingLists)
{
    {
        std::string error;
        CAccountStore accounts;
        ASSERT_TRUE(accounts.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        // 150 ranked accounts with scores 1000 to 1149 make the ranking list worth compressing.
        for (int i = 0; i < 150; ++i) {
            uint32_t uid = 0;
            ASSERT_EQ(accounts.AddAccount("ranked" + std::to_string(i), "pw", 1000, &uid), AccountChange::Done);
            accounts.SetGameData(uid, "wi", 1);
            accounts.SetGameData(uid, "jf", 1000 + i);
            accounts.SetGameData(uid, "dw", 1);
        }
    }
    // The page carries a version marker in a comment; the client copy must keep it.
    std::ofstream(m_ServerData + "/loginstart.html") << "<!--html_file_ver=7--><p>登录页</p>";
    StartServer();
    auto window = OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    const std::string ad = DataFile("u" + std::to_string(m_Ann) + "_ad.html");
    ASSERT_TRUE(ProcessUntil([&] { return std::filesystem::exists(ad); })) << m_Server.Output();
    EXPECT_NE(TempHome::ReadBytes(ad).find("<"), std::string::npos);
    // The client's copy differs from the server's only by the UTF-8 byte-order mark before it.
    EXPECT_EQ(TempHome::ReadBytes(DataFile("loginstart.html")), "\xEF\xBB\xBF<!--html_file_ver=7--><p>登录页</p>");

    // The list arrives compressed and is reported; the backup list is an
    // administrator's only: the server aborts it.
    CClientData& data = *window->GetClientData();
    // Ids 77 and 78 let the server's output tell the two requests apart.
    ASSERT_TRUE(RequestFileData(data, window->GetGameSocket(), 77, "_RANKINGLIST_", ""));
    ASSERT_TRUE(RequestFileData(data, window->GetGameSocket(), 78, "_BACKUP_RANKINGLIST_", ""));
    ASSERT_TRUE(ProcessUntil([&] {
        const std::string output = m_Server.ReadOutput();
        return output.find("reports file 77 received") != std::string::npos &&
               output.find("\"_BACKUP_RANKINGLIST_\" refused") != std::string::npos;
    })) << m_Server.Output();
    // A predicate that never holds just pumps events for 300 ms, so a late answer to request 78
    // would have arrived before the checks below.
    ProcessUntil([] { return false; }, 300);
    EXPECT_TRUE(data.m_Downloads.empty());
    EXPECT_EQ(m_Server.ReadOutput().find("reports file 78"), std::string::npos);

    window->close();
    ASSERT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }));
    EXPECT_FALSE(std::filesystem::exists(ad));  // a temporary file
}

TEST_F(FilesEndToEnd, SavedGamesArriveAndAreReplayedByASecondCopy)
{
    {
        std::string error;
        CSavedGameStore store;
        ASSERT_TRUE(store.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        SavedGameHand hand;
        hand.uids = {m_Ann, 2, 3, 4};
        hand.names = {"ann", "", "", ""};
        hand.levels = {5, 3, 3, 3};
        hand.finishOrder = 0x1B;
        // Hand i starts at 1700000000 + 600·i and ends 300 seconds later, so every entry has its
        // own time.
        for (uint32_t i = 0; i < 3000; ++i) {
            hand.startTime = 1700000000 + i * 600;
            hand.time = hand.startTime + 300;
            ASSERT_NE(store.Save(hand), 0u);
        }
    }
    StartServer();
    auto window = OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    CClientData& data = *window->GetClientData();

    // 3000 entries are far above one JSON message: they come as a file.
    window->GetGameSocket()->SendJSON(0, R"({"proto":"reqsavelist","uid":)" + std::to_string(m_Ann) + "}");
    ASSERT_TRUE(ProcessUntil([&] { return data.m_SaveListJson.count(m_Ann) != 0; })) << m_Server.Output();
    Json::Value list;
    ASSERT_TRUE(qnp::ParseJson(data.m_SaveListJson[m_Ann], list));
    ASSERT_EQ(list["saveid"].size(), 3000u);
    // The list text is at least 0x8000 bytes long, which is why it comes as a file rather than one
    // message.
    EXPECT_GE(data.m_SaveListJson[m_Ann].size(), 0x8000u);

    // Asks for hand 3000, the last saved, whose end time is 1700000000 + 2999·600 + 300 =
    // 1701799700, the number in the expected file name.
    AskForSavedGame(*window->GetClientData(), 3000);
    const std::string sjs = DataFile("save/sr3000-" + std::to_string(1700000000 + 2999 * 600 + 300) + "-0-1-" +
                                     std::to_string(m_Ann) + ".sjs");
    ASSERT_TRUE(ProcessUntil([&] { return m_Replays.size() == 1; })) << m_Server.Output();
    EXPECT_TRUE(std::filesystem::exists(sjs)) << sjs;
    // The replay copy gets only the file's name, not its full path.
    EXPECT_EQ(m_Replays[0]->arguments(), QStringList{QString::fromStdString(std::filesystem::path(sjs).filename())});
}

TEST_F(FilesEndToEnd, BinarySavedGameBecomesAQnsFile)
{
    {
        std::string error;
        CSavedGameStore store;
        ASSERT_TRUE(store.Open(m_ServerData + "/accounts.sqlite", error)) << error;
        SavedGameHand hand;
        hand.uids = {m_Ann, 2, 3, 4};
        hand.names = {"ann", "", "", ""};
        // 0x27 is 39 in decimal, the last field of the expected file name 1-1700000300-39.qns.
        hand.finishOrder = 0x27;
        hand.startTime = 1700000000;
        hand.time = 1700000300;
        hand.plays = {{0, {1, 2}}, {1, {}}};
        ASSERT_EQ(store.Save(hand), 1u);
    }
    // With binary replies the server sends the hand in the binary form, which the client saves as
    // a .qns file rather than a .sjs.
    StartServer({"--save-replies", "binary"});
    auto window = OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    AskForSavedGame(*window->GetClientData(), 1);
    ASSERT_TRUE(ProcessUntil([&] { return m_Replays.size() == 1; })) << m_Server.Output();
    const std::string qns = DataFile("save/1-1700000300-39.qns");
    const std::string bytes = TempHome::ReadBytes(qns);
    ASSERT_EQ(bytes.size(), 1024u + 142u + 3u) << qns;
    // The file begins with the JSON header text.
    EXPECT_EQ(bytes.substr(0, 10), R"({"datetime)");
    // The byte after the header's first 1025 bytes holds the finish order given above.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1024 + 1]), 0x27);
    EXPECT_EQ(m_Replays[0]->arguments(), QStringList{QStringLiteral("1-1700000300-39.qns")});
}

// Pulled (the update server announces the version) and pushed (108/109
// after the login): a signed newer setup runs and the client closes; a
// tampered one never runs, a box says so and the login goes on.
TEST_F(FilesEndToEnd, OnlyASignedSetupRuns)
{
    struct Case {
        const char* name;
        bool tampered;
        bool push;
    };
    const Case cases[] = {
        {"pulled, signed", false, false},
        {"pulled, tampered", true, false},
        {"pushed, signed", false, true},
        {"pushed, tampered", true, true},
    };
    // Each case removes the marker, clears the boxes, and at its end drops the window and stops
    // the server, so no case sees the previous one's files or process.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Marker());
        m_Boxes.texts.clear();
        std::vector<std::string> extra = {"--setup", MakeSetup(c.tampered)};
        if (c.push)
            extra.push_back("--push-setup");
        StartServer(extra);
        auto window = OpenWindow();
        if (c.tampered) {
            ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window) && m_Boxes.Has(L"更新文件校验失败，已取消更新。"); }))
                << m_Server.Output();
            // Half a second more gives a wrongly started setup time to leave its marker before the
            // check.
            ProcessUntil([] { return false; }, 500);
            EXPECT_FALSE(std::filesystem::exists(Marker()));
            EXPECT_FALSE(window->IsClosing());
            EXPECT_FALSE(window->GetClientData()->m_Updating);
        } else {
            ASSERT_TRUE(ProcessUntil([&] { return std::filesystem::exists(Marker()); })) << m_Server.Output();
            EXPECT_TRUE(ProcessUntil([&] { return window->IsClosing(); }));
            EXPECT_EQ(TempHome::ReadBytes(Marker()), "ran\n");
        }
        window.reset();
        m_Server.Stop();
    }
}

// The update connection ends in the middle of a newer setup's download (a
// relay in front of the update port cuts it): a box says so, nothing runs,
// and Kavrel is no longer busy: it logs in with the version it has.
TEST_F(FilesEndToEnd, ASetupDownloadCutShortIsToldAndTheLoginGoesOn)
{
    // Two MiB of random letters keep the setup large after compression, so the relay's cut at 256
    // KiB falls mid-download.
    StartServer({"--setup", MakeSetup(false, 2 << 20)});
    CCuttingRelay relay(m_Server.Ports().update, 256 * 1024);
    ASSERT_NE(relay.Port(), 0);
    // The list is written again so the update server entry points at the relay, not the server's
    // own update port.
    m_Server.WriteGameAreas(m_Server.Ports().game, relay.Port());
    auto window = OpenWindow();
    // Up to a minute, since the partial download and the box come before the login.
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); }, 60000))
        << "updating " << window->GetClientData()->m_Updating << "\n" << m_Server.Output();
    EXPECT_TRUE(relay.Cut());
    EXPECT_EQ(m_Boxes.texts, std::vector<std::wstring>{CSelfUpdate::ConnectionLostText});
    EXPECT_FALSE(window->GetClientData()->m_Updating);
    EXPECT_FALSE(window->GetTable()->IsVisible(CSelfUpdate::UpdateBarName));
    EXPECT_FALSE(std::filesystem::exists(Marker()));
}

// The update bar at 42 % on the table, as a picture.
TEST_F(FilesEndToEnd, UpdateBarPicture)
{
    // A host that never closes and does nothing on reconnects or waits, enough for CSelfUpdate to
    // draw its bar.
    class CNoHost final : public IConnectionHost {
    public:
        bool IsClosing() const override { return false; }
        void PostReconnect(IClientSocket*) override {}
        void WaitStep(DWORD) override {}
        void FocusEngineWindow() override {}
    } host;
    std::vector<std::unique_ptr<QProcess>> none;
    CTestLauncher launcher(none);
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = true;
    TFormMainFrame window(std::move(options));
    window.show();
    CSelfUpdate update(*window.GetClientData(), *window.GetTable(), *window.GetLobby(), host, launcher, 0, {});
    // 3 of 7 steps is 300 / 7 = 42 in whole percent, the 42 % the picture shows.
    update.ShowUpdateProgress(3, 7);
    EXPECT_TRUE(window.GetTable()->IsVisible(CSelfUpdate::UpdateBarName));
    // Pumps events for 500 ms so the frame pump paints the bar before the window is grabbed.
    ProcessUntil([] { return false; }, 500);
    EXPECT_TRUE(window.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h15-update-bar.png")));
}

}  // namespace
