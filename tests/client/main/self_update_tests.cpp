// The self-update: version check, signed setup over the update connection
// and pushed with 108/109, started only when its signature checks.
#include "qnp/setup_signature.h"
#include "tests/client/main/FilesFixture.h"
#include "util/textconv.h"

#include <sys/stat.h>

#include <functional>

namespace {

class SelfUpdate : public FilesFixture {
protected:
    // The key the update verifies against comes from m_Key. It starts as the public half of this
    // fixture's fresh signing key.
    SelfUpdate() { m_Key = m_PublicKey; }

    // The signed file is the payload followed by a trailer carrying the version and a signature.
    std::string Signed(uint32_t version, const std::string& payload = "#!/bin/sh\necho updated\n") const
    {
        return qnp::SignSetup(payload, version, m_Signer.get());
    }

    // The version check answers with versionWord on the update connection.
    void AnnounceSetup(uint32_t versionWord)
    {
        qnp::CRespFileInfo info;
        info.requestId = 1;
        info.name = SetupFileName;
        // The first number is the setup's version word. Only newer words start a download.
        info.numbers = {versionWord, 0, 0};
        Deliver(info, &m_Update);
    }
    // The version check answers with versionWord and the setup follows.
    void PullSetup(uint32_t versionWord, const std::string& file)
    {
        AnnounceSetup(versionWord);
        // The setup download arrives on the update connection right after the announcement.
        DeliverFile(&m_Update, 2, SetupFileName, "", file);
    }

    // Pushes are one announcement followed by chunks of at most chunk bytes. A null connection
    // means the game connection, and an empty file sends no chunks.
    void Push(const std::string& file, size_t chunk = qnp::CFileData::MAX_DATA,
              IClientSocket* connection = nullptr)
    {
        connection = connection ? connection : &m_Game;
        qnp::CFileTransfers announce;
        announce.name = "setupkavrelL.exe";
        announce.totalSize = static_cast<uint32_t>(file.size());
        Deliver(announce, connection);
        for (size_t at = 0; at < file.size(); at += chunk)
            DeliverPushChunk(file.substr(at, chunk), connection);
    }
    void DeliverPushChunk(const std::string& bytes, IClientSocket* connection)
    {
        qnp::CFileData data;
        data.length = static_cast<uint16_t>(bytes.size());
        // The bytes go into a fixed array, so a chunk longer than CFileData::MAX_DATA would not
        // fit.
        std::copy(bytes.begin(), bytes.end(), data.data.begin());
        Deliver(data, connection);
    }

    bool Started() const { return !m_Launcher.CallsOf("StartProgram").empty(); }
    void ExpectStartedAndClosing()
    {
        // The setup is started with an empty argument list, and the main window closes once. The
        // stored file is owner-only (0700) and holds only the payload: the signed trailer is not
        // written.
        EXPECT_EQ(m_Launcher.m_Calls, (std::vector<std::string>{"StartProgram(" + m_Home.File("data/quenlo/kavrelL/setupkavrelL.exe") + ",)"}));
        EXPECT_EQ(m_Lobby.CallsOf("CloseMainWindow").size(), 1u);
        struct stat info {};
        ASSERT_EQ(::stat(DataFile("setupkavrelL.exe").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(TempFolder::Read(DataFile("setupkavrelL.exe")), "#!/bin/sh\necho updated\n");
    }
    // A cancelled update starts nothing and leaves no setup file. The window stays open,
    // m_Updating is off and the check is finished (state 2). Exactly one error box (16) shows the
    // cause.
    void ExpectCancelled(const std::wstring& text = CSelfUpdate::FailedText)
    {
        EXPECT_FALSE(Started());
        EXPECT_FALSE(std::filesystem::exists(DataFile("setupkavrelL.exe")));
        EXPECT_TRUE(m_Lobby.CallsOf("CloseMainWindow").empty());
        EXPECT_FALSE(m_Data.m_Updating);
        EXPECT_EQ(m_Data.m_UpdateState, 2);
        EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
                  (std::vector<std::string>{"ShowMessageBox(16,0,," + WideToUtf8(text) + ")"}));
    }

    // m_Signer is declared before m_PublicKey, so it is built first; m_PublicKey's initializer
    // reads it.
    PrivateKeyPtr m_Signer = qnp::MakeSetupSigningKey();
    std::string m_PublicKey = qnp::SetupPublicKeyBase64(m_Signer.get());
};

TEST_F(SelfUpdate, VersionCheckAsksForNewerSetupOnly)
{
    struct Case {
        const char* name;
        uint32_t word;
        bool asks;
    };
    // Only a word above OwnVersion asks for the setup; an equal or lower word does not.
    const Case cases[] = {{"equal", OwnVersion, false}, {"one higher", OwnVersion + 1, true}, {"older", OwnVersion - 1, false}};
    for (const Case& c : cases) {
        // State is reset per case, so each case starts from an open login dialog and a running
        // check.
        m_Data.m_Updating = false;
        m_Data.m_UpdateState = 1;
        m_Update.ClearCalls();
        m_Update.m_SentPackages.clear();
        m_Update.m_Connected = true;
        m_Lobby.m_LoginDialogOpen = true;
        m_Lobby.ClearCalls();
        qnp::CRespFileInfo info;
        info.name = SetupFileName;
        info.numbers = {c.word, 0, 0};
        Deliver(info, &m_Update);
        EXPECT_EQ(m_Data.m_Updating, c.asks) << c.name;
        EXPECT_EQ(m_Update.SentIds(), c.asks ? std::vector<uint16_t>{qnp::PID_REQFILEDATA} : std::vector<uint16_t>{})
            << c.name;
        EXPECT_EQ(m_Lobby.CallsOf("CancelLoginDialog").size(), c.asks ? 1u : 0u) << c.name;
        // Without an update, the check ends (state 2) and the update connection is closed. With
        // one, the check stays at 1, the connection stays open and the login dialog is cancelled.
        EXPECT_EQ(m_Data.m_UpdateState, c.asks ? 1 : 2) << c.name;
        EXPECT_EQ(m_Update.CallsOf("Close").size(), c.asks ? 0u : 1u) << c.name;
    }
}

// A setup announcement on the game connection is ignored: it starts no download.
TEST_F(SelfUpdate, SetupInformationFromTheGameConnectionIsIgnored)
{
    qnp::CRespFileInfo info;
    info.name = SetupFileName;
    info.numbers = {OwnVersion + 1, 0, 0};
    Deliver(info, &m_Game);
    EXPECT_FALSE(m_Data.m_Updating);
    EXPECT_TRUE(m_Game.m_SentPackages.empty());
}

TEST_F(SelfUpdate, SignedNewerSetupIsStoredStartedAndTheWindowCloses)
{
    PullSetup(OwnVersion + 1, Signed(OwnVersion + 1));
    ExpectStartedAndClosing();
    // The install waits one 50-step settle period before writing the file.
    EXPECT_EQ(m_Host.CallsOf("WaitStep"), (std::vector<std::string>{"WaitStep(50)"}));
    EXPECT_TRUE(m_Data.m_Updating);
}

TEST_F(SelfUpdate, SetupThatDoesNotVerifyNeverRuns)
{
    auto flip = [](std::string file, size_t at) {
        file[at] = static_cast<char>(file[at] ^ 0x01);
        return file;
    };
    const std::string good = Signed(OwnVersion + 1);
    // The trailer starts at payloadEnd. The version sits there, and the signature starts four
    // bytes later, as the flipped cases show.
    const size_t payloadEnd = good.size() - qnp::SETUP_TRAILER_SIZE;
    PrivateKeyPtr other = qnp::MakeSetupSigningKey();
    struct Case {
        const char* name;
        std::string file;
        std::string key;
        uint32_t announced;
        const wchar_t* text = CSelfUpdate::FailedText;  // the signature failed
    };
    const std::vector<Case> cases = {
        {"payload byte flipped", flip(good, 0), m_PublicKey, OwnVersion + 1},
        {"version byte flipped", flip(good, payloadEnd), m_PublicKey, OwnVersion + 1},
        {"signature byte flipped", flip(good, payloadEnd + 4), m_PublicKey, OwnVersion + 1},
        {"other key", qnp::SignSetup("#!/bin/sh\n", OwnVersion + 1, other.get()), m_PublicKey, OwnVersion + 1},
        {"no key", good, "", OwnVersion + 1},
        {"short trailer", good.substr(0, qnp::SETUP_TRAILER_SIZE - 1), m_PublicKey, OwnVersion + 1},
        {"not newer than ours", Signed(OwnVersion), m_PublicKey, OwnVersion + 1, CSelfUpdate::VersionText},
        {"announced word differs from the signed one", Signed(OwnVersion + 2), m_PublicKey, OwnVersion + 1,
         CSelfUpdate::VersionText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's update reads m_Key when it verifies, so changing it here changes the key
        // used for this case.
        m_Key = c.key;
        m_Lobby.ClearCalls();
        m_Launcher.ClearCalls();
        m_Data.m_UpdateState = 1;
        PullSetup(c.announced, c.file);
        ExpectCancelled(c.text);
    }
}

TEST_F(SelfUpdate, FailedSetupDownloadEndsTheCheck)
{
    AnnounceSetup(OwnVersion + 1);
    // A header promising 10 bytes followed by a short chunk counts as a failed download. The
    // update connection is then closed.
    DeliverHeader(&m_Update, 2, SetupFileName, "", 10);
    DeliverChunk(&m_Update, 2, "abc", 4);
    ExpectCancelled(CSelfUpdate::DownloadFailedText);
    EXPECT_EQ(m_Update.CallsOf("Close").size(), 1u);
}

TEST_F(SelfUpdate, TheUpdateConnectionEndingBeforeTheSetupArrivedCancelsTheUpdate)
{
    AnnounceSetup(OwnVersion + 1);
    DeliverHeader(&m_Update, 2, SetupFileName, "", 10);
    // The game connection closing does not touch an update that runs over the update connection.
    m_SelfUpdate.OnConnectionClosed(&m_Game);
    EXPECT_TRUE(m_Data.m_Updating);
    m_SelfUpdate.OnConnectionClosed(&m_Update);
    ExpectCancelled(CSelfUpdate::ConnectionLostText);
    // Nothing runs twice for the same update.
    m_SelfUpdate.OnConnectionClosed(&m_Update);
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox").size(), 1u);
}

// Whatever ends an update without running it, the box comes first and then
// the window's login is told; an update that runs tells it nothing.
TEST_F(SelfUpdate, ACancelledUpdateTellsTheLoginAfterItsBox)
{
    struct Case {
        const char* name;
        std::function<void(CSelfUpdate&)> end;
        int told;
    };
    const Case cases[] = {
        {"does not verify", [this](CSelfUpdate& update) { update.OnSetupReceived(Signed(OwnVersion + 2)); }, 1},
        {"download failed", [this](CSelfUpdate& update) { update.OnFileFailed(&m_Update, SetupFileName); }, 1},
        {"connection ended", [this](CSelfUpdate& update) { update.OnConnectionClosed(&m_Update); }, 1},
        {"runs", [this](CSelfUpdate& update) { update.OnSetupReceived(Signed(OwnVersion + 1)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Lobby.ClearCalls();
        int told = 0;
        size_t boxesBefore = 0;
        // Each case gets its own CSelfUpdate. Its last argument is the login notification, which
        // records how many boxes had been shown and that m_Updating was already off.
        CSelfUpdate update(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, OwnVersion, [this] { return m_Key; },
                           [&] {
                               ++told;
                               boxesBefore = m_Lobby.CallsOf("ShowMessageBox").size();
                               EXPECT_FALSE(m_Data.m_Updating);
                           });
        // OnFileInfo with a newer word starts the update directly, without any packet.
        update.OnFileInfo(&m_Update, SetupFileName, OwnVersion + 1);
        ASSERT_TRUE(m_Data.m_Updating);
        c.end(update);
        EXPECT_EQ(told, c.told);
        // boxesBefore equals told, so when the login is told, the box has already been shown; a
        // run that succeeds shows none.
        EXPECT_EQ(boxesBefore, static_cast<size_t>(c.told));
    }
}

// What the settle wait before the write handles can no longer cancel the
// install, nor start a second one: the setup runs once and no box shows.
TEST_F(SelfUpdate, AnInstallUnderWayIsNeitherCancelledNorRepeated)
{
    struct Case {
        const char* name;
        std::function<void(CSelfUpdate&)> duringWait;
    };
    const Case cases[] = {
        {"the update connection ends", [this](CSelfUpdate& update) { update.OnConnectionClosed(&m_Update); }},
        {"the download reports a failure",
         [this](CSelfUpdate& update) { update.OnFileFailed(&m_Update, SetupFileName); }},
        {"the setup arrives again", [this](CSelfUpdate& update) { update.OnSetupReceived(Signed(OwnVersion + 1)); }},
        {"a pushed setup that does not verify", [this](CSelfUpdate& update) {
             // A separate switch routes the push packets to this case's local update rather than
             // to the fixture's.
             CPacketSwitch pushes;
             update.RegisterWith(pushes);
             qnp::CFileTransfers announce;
             announce.name = "setupkavrelL.exe";
             // A one-byte push can never verify.
             announce.totalSize = 1;
             qnp::CFileData data;
             data.length = 1;
             for (const std::vector<uint8_t>& package : {PackageOf(announce), PackageOf(data)})
                 pushes.HandlePacket(&m_Game, package.data(), package.size());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Lobby.ClearCalls();
        m_Launcher.ClearCalls();
        m_Host.ClearCalls();
        m_Data.m_Updating = false;
        m_Data.m_UpdateState = 1;
        int told = 0;
        CSelfUpdate update(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, OwnVersion, [this] { return m_Key; },
                           [&told] { ++told; });
        // The hook runs the case's event inside the settle wait, after verification but before the
        // write and the start.
        m_Host.m_OnWaitStep = [&](int) { c.duringWait(update); };
        update.OnFileInfo(&m_Update, SetupFileName, OwnVersion + 1);
        update.OnSetupReceived(Signed(OwnVersion + 1));
        // The hook is cleared so later waits in the loop do not run the event again.
        m_Host.m_OnWaitStep = nullptr;
        ExpectStartedAndClosing();
        EXPECT_TRUE(m_Lobby.CallsOf("ShowMessageBox").empty());
        EXPECT_EQ(told, 0);
        EXPECT_TRUE(m_Data.m_Updating);
    }
}

// Each way an update ends without running says why in its box.
TEST_F(SelfUpdate, TheFailureBoxNamesTheCause)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"signature", [this] { m_SelfUpdate.OnSetupReceived(Signed(OwnVersion + 1) + "x"); }, CSelfUpdate::FailedText},
        {"version", [this] { m_SelfUpdate.OnSetupReceived(Signed(OwnVersion + 2)); }, CSelfUpdate::VersionText},
        {"download", [this] { m_SelfUpdate.OnFileFailed(&m_Update, SetupFileName); }, CSelfUpdate::DownloadFailedText},
        {"connection", [this] { m_SelfUpdate.OnConnectionClosed(&m_Update); }, CSelfUpdate::ConnectionLostText},
        {"unwritable file",
         [this] {
             // A folder with content where the file goes cannot be replaced.
             std::filesystem::create_directories(DataFile("setupkavrelL.exe/kept"));
             m_SelfUpdate.OnSetupReceived(Signed(OwnVersion + 1));
             // The folder is removed so the next case can write the file.
             std::filesystem::remove_all(DataFile("setupkavrelL.exe"));
         },
         CSelfUpdate::NotWrittenText},
        {"program does not start",
         [this] {
             m_Launcher.m_Result = false;
             m_SelfUpdate.OnSetupReceived(Signed(OwnVersion + 1));
             m_Launcher.m_Result = true;
             // The failed start attempt and the written file are cleared so the shared checks look
             // only at the box text.
             m_Launcher.ClearCalls();
             std::filesystem::remove(DataFile("setupkavrelL.exe"));
         },
         CSelfUpdate::NotStartedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Lobby.ClearCalls();
        m_Data.m_UpdateState = 1;
        // Each case announces again because the previous case ended the update.
        AnnounceSetup(OwnVersion + 1);
        c.fail();
        ExpectCancelled(c.text);
    }
}

// A pushed setup that fails does not touch the pull under way, whose good
// setup then runs.
TEST_F(SelfUpdate, AFailedPushLeavesThePullGoing)
{
    m_Data.m_UpdateState = 1;
    AnnounceSetup(OwnVersion + 1);
    // A one-byte push fails verification. It shows its own box but leaves the pull running:
    // m_Updating stays on, the state stays 1 and the connection stays open.
    Push("x");
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
              (std::vector<std::string>{"ShowMessageBox(16,0,,更新文件校验失败，已取消更新。)"}));
    EXPECT_TRUE(m_Data.m_Updating);
    EXPECT_EQ(m_Data.m_UpdateState, 1);
    EXPECT_TRUE(m_Update.CallsOf("Close").empty());
    m_SelfUpdate.OnSetupReceived(Signed(OwnVersion + 1));
    ExpectStartedAndClosing();
}

// While a failure box is open, a failed push shows none; a failed pull's box
// comes after it, and only then is the login told.
TEST_F(SelfUpdate, FailureBoxesNeverNest)
{
    int told = 0;
    size_t boxesWhenTold = 0;
    // The login callback counts calls and records how many boxes were shown by then.
    CSelfUpdate update(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, OwnVersion, [this] { return m_Key; }, [&] {
        ++told;
        boxesWhenTold = m_Lobby.CallsOf("ShowMessageBox").size();
    });
    // A local switch feeds the pushes to this update only.
    CPacketSwitch pushes;
    update.RegisterWith(pushes);
    const auto push = [&](const std::string& file) {
        qnp::CFileTransfers announce;
        announce.name = "setupkavrelL.exe";
        announce.totalSize = static_cast<uint32_t>(file.size());
        qnp::CFileData data;
        data.length = static_cast<uint16_t>(file.size());
        std::copy(file.begin(), file.end(), data.data.begin());
        for (const std::vector<uint8_t>& package : {PackageOf(announce), PackageOf(data)})
            pushes.HandlePacket(&m_Game, package.data(), package.size());
    };
    update.OnFileInfo(&m_Update, SetupFileName, OwnVersion + 1);
    // Inside the first push's box: more pushes fail, then the pull does.
    m_Lobby.m_DuringModal = [&] {
        for (int i = 0; i < 5; ++i)
            push("y");
        EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox").size(), 1u);
        // The pull failure is held while the box is open. Its box and the login notice come only
        // after the first box closes.
        update.OnConnectionClosed(&m_Update);
        EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox").size(), 1u);
        EXPECT_EQ(told, 0);
    };
    push("x");
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
              (std::vector<std::string>{"ShowMessageBox(16,0,,更新文件校验失败，已取消更新。)",
                                        "ShowMessageBox(16,0,,更新连接已断开，已取消更新。)"}));
    EXPECT_EQ(told, 1);
    // The login was told after both boxes, the push's and then the pull's.
    EXPECT_EQ(boxesWhenTold, 2u);
    EXPECT_FALSE(m_Data.m_Updating);
}

TEST_F(SelfUpdate, UnrequestedSetupDownloadIsIgnored)
{
    // Without an announcement first, a setup download is not treated as an update.
    DeliverFile(&m_Update, 2, SetupFileName, "", Signed(OwnVersion + 1));
    EXPECT_FALSE(Started());
    EXPECT_TRUE(m_Lobby.CallsOf("ShowMessageBox").empty());
}

TEST_F(SelfUpdate, PushedSignedSetupRunsFromEitherConnection)
{
    // A push of 1000-byte chunks over the update connection installs just as a push over the game
    // connection does.
    Push(Signed(OwnVersion + 1), 1000, &m_Update);
    ExpectStartedAndClosing();
}

TEST_F(SelfUpdate, PushedTamperedSetupIsRefused)
{
    std::string file = Signed(OwnVersion + 1);
    // Changing a payload byte breaks the signature. The push's failure leaves the update check's
    // state alone.
    file[1] = 'X';
    m_Data.m_UpdateState = 1;
    Push(file);
    EXPECT_FALSE(Started());
    EXPECT_FALSE(std::filesystem::exists(DataFile("setupkavrelL.exe")));
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
              (std::vector<std::string>{"ShowMessageBox(16,0,,更新文件校验失败，已取消更新。)"}));
    // The update check is not the push's to end.
    EXPECT_EQ(m_Data.m_UpdateState, 1);
}

TEST_F(SelfUpdate, PushFromALocalPacketOrWithoutAnnouncementDoesNothing)
{
    const std::string file = Signed(OwnVersion + 1);
    // The first push over the game connection shows that this push works, so the later silence
    // comes from the packets' own faults.
    Push(file, qnp::CFileData::MAX_DATA, nullptr);  // the game connection: control
    ASSERT_TRUE(Started());
    m_Launcher.ClearCalls();
    m_Table.ClearCalls();

    // A local packet (no connection).
    qnp::CFileTransfers announce;
    announce.name = "setupkavrelL.exe";
    announce.totalSize = 4;
    // Packets with no connection are ignored: they neither open a transfer nor add to one.
    m_Switch.HandlePacket(nullptr, PackageOf(announce).data(), PackageOf(announce).size());
    qnp::CFileData data;
    data.length = 4;
    m_Switch.HandlePacket(nullptr, PackageOf(data).data(), PackageOf(data).size());
    // Unannounced, empty and late chunks.
    DeliverPushChunk("", &m_Game);
    DeliverPushChunk("abcd", &m_Game);
    EXPECT_FALSE(Started());
    EXPECT_TRUE(m_Table.CallsOf("SetText").empty());
}

TEST_F(SelfUpdate, PushAnnouncementsThatAreIgnored)
{
    struct Case {
        const char* name;
        std::string fileName;
        uint8_t flag;
        uint32_t total;
    };
    const Case cases[] = {
        {"name in another letter case", "SetupKavrelL.exe", 0, 4},
        {"non-zero flag", "setupkavrelL.exe", 1, 4},
        {"over the size cap", "setupkavrelL.exe", 0, 0xFFFFFFF0u},
        {"empty", "setupkavrelL.exe", 0, 0},
    };
    for (const Case& c : cases) {
        qnp::CFileTransfers announce;
        announce.name = c.fileName;
        announce.flag = c.flag;
        announce.totalSize = c.total;
        Deliver(announce, &m_Game);
        DeliverPushChunk("abcd", &m_Game);
        EXPECT_TRUE(m_Table.CallsOf("SetText").empty()) << c.name;
    }
}

TEST_F(SelfUpdate, NonZeroFlagLeavesAnOpenTransferGoing)
{
    qnp::CFileTransfers announce;
    announce.name = "setupkavrelL.exe";
    announce.totalSize = 4000;
    Deliver(announce, &m_Game);
    DeliverPushChunk(std::string(2048, 'a'), &m_Game);
    announce.flag = 1;
    // A flagged announcement does not reset the open transfer. The second chunk would bring the
    // total to 4096, past the announced 4000, so it is not counted, and only 2048/4000 shows, cut
    // down to 51%.
    Deliver(announce, &m_Game);
    DeliverPushChunk(std::string(2048, 'b'), &m_Game);  // would pass the total
    EXPECT_EQ(m_Table.CallsOf("SetText"), (std::vector<std::string>{"SetText(update setup,正在下载更新文件 51%)"}));
    EXPECT_FALSE(Started());
}

TEST_F(SelfUpdate, ProgressText)
{
    // The bar is shown, colored, and scaled to the maximum. The percentage is cut down, so 3/7
    // gives 42.
    m_SelfUpdate.ShowUpdateProgress(3, 7);
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{
                                   "SetVisible(update setup,1)", "SetTextColor(update setup,4294967040)",
                                   "SetMax(update setup,7)", "SetValue(update setup,3)",
                                   "SetText(update setup,正在下载更新文件 42%)"}));
    m_Table.ClearCalls();
    // Large counts still give 83% for 50000000/60000000, although 50000000 * 100 does not fit in
    // 32 bits.
    m_SelfUpdate.ShowUpdateProgress(50000000, 60000000);
    EXPECT_EQ(m_Table.CallsOf("SetText"), (std::vector<std::string>{"SetText(update setup,正在下载更新文件 83%)"}));
    m_Table.ClearCalls();
    // A maximum of 0 draws nothing, so no division by zero is made.
    m_SelfUpdate.ShowUpdateProgress(1, 0);
    EXPECT_TRUE(m_Table.m_Calls.empty());
}

}  // namespace
