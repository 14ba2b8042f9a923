// A hostile game server, scripted over loopback TLS, against the client's
// handler families on a real connection, as the main window wires them: it
// floods pop-ups, pushes saved games nobody asked for, opens downloads by
// the hundred and pushes "pages" named after the client's own files. The
// client stays answerable and keeps its files.

#include "client/main/CChatHandlers.h"
#include "client/main/CClientData.h"
#include "client/main/CFileDownloads.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/IProgramLauncher.h"
#include "platform/core/clock.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_files.h"
#include "qnp/messages_lobby.h"
#include "qnp/streams.h"
#include "platform/net/socket_notify.h"
#include "tests/client/main/LoginFixture.h"
#include "tests/client/support/CRecordingConnectionHost.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"
#include "tests/platform/net/net_test_support.h"
#include "tests/platform/net/test_ca.h"
#include "tests/platform/net/tls_test_peer.h"
#include "util/files.h"
#include "util/settings.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Certificates {
    Certificates()
    {
        EnsureApplication();
        const std::string folder = MakeTempFolder("hostile-ca");
        ca = std::make_unique<CTestCa>(folder, "tessoran-hostile-test");
        server = ca->IssueServer("server", "DNS:localhost,IP:127.0.0.1");
    }
    std::unique_ptr<CTestCa> ca;
    TestCertificate server;
};

// The function-local static is built on the first call and shared by every test in the process, so
// the authority and server certificate are made only once.
const Certificates& Certs()
{
    static Certificates certificates;
    return certificates;
}

// Writes the message into a 64 KiB scratch buffer, then cuts the buffer down to the bytes actually
// written, as reported by tell(), so the package body carries no trailing zeros.
Bytes BodyOf(const qnp::IProtocol& message)
{
    Bytes buffer(1 << 16);
    qnp::bostream out(buffer.data(), buffer.size());
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

// Wraps the text in a JSON protocol message and passes on whether SendPackage reported success.
bool SendJson(CPeerConnection& connection, const std::string& text)
{
    qnp::CProtocolJSON message;
    message.text = text;
    return connection.SendPackage(message.id(), BodyOf(message));
}

// Every box runs a nested loop, as the real one does: the first pumps until
// the test's condition holds, the others return at once. Records how deep
// the boxes nest and what they showed.
class CLoopingBoxes : public CRecordingLobbyServices {
public:
    // Depth is raised before the nested loop and lowered after it. If a second box opened while
    // the first was still pumping, depth would reach 2 and be kept in m_DeepestNesting. The base
    // class is called only after the loop, so it records each box once that box's loop is over.
    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption, const std::wstring& text) override
    {
        ++m_Depth;
        m_DeepestNesting = std::max(m_DeepestNesting, m_Depth);
        m_Captions.push_back(WideToUtf8(caption));
        // Only the first box waits for the test's condition; every later box runs one pass of
        // ProcessMessages and returns.
        if (m_Captions.size() == 1 && m_WhileFirstBox)
            EXPECT_TRUE(PumpUntil(m_WhileFirstBox));
        else
            ProcessMessages();
        --m_Depth;
        return CRecordingLobbyServices::ShowMessageBox(type, timeout, caption, text);
    }
    std::function<bool()> m_WhileFirstBox;
    std::vector<std::string> m_Captions;
    int m_Depth = 0;
    int m_DeepestNesting = 0;
};

// Records the first argument of each start request as UTF-8, or an empty string when there are
// none. It reports success without starting anything, so a test can count launches.
class CCountingLauncher : public IProgramLauncher {
public:
    bool StartProgram(const std::wstring&, const std::vector<std::wstring>& arguments) override
    {
        m_Started.push_back(arguments.empty() ? std::string() : WideToUtf8(arguments[0]));
        return true;
    }
    std::vector<std::string> m_Started;
};

class HostileServer : public ::testing::Test {
protected:
    // Members are built in declaration order, not in the order of this list. m_Home is declared
    // first, so the two ScopedEnvironment members can already point XDG_DATA_HOME and TMPDIR at
    // it.
    HostileServer()
        : m_DataHome("XDG_DATA_HOME", m_Home),
          m_TempHome("TMPDIR", m_Home),
          m_Peer(Certs().server.certFile, Certs().server.keyFile),
          m_Data(m_Clock, L"/nonexistent/"),
          m_Socket(L"GameSocket", m_Owner.Window(), new qnp::CCryptV1, 1, 61440, true, true, m_Clock),
          m_Chat(m_Data, m_Players, m_Table, m_Lobby),
          m_SelfUpdate(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, 0x01000000, [] { return std::string(); }),
          m_Files(m_Data, m_Players, m_Lobby, m_Clock, m_SelfUpdate, m_Json),
          m_Downloads(m_Data, m_Clock, m_Files),
          m_SavedGames(m_Data, m_Players, m_Lobby, m_Launcher, m_Clock, L"/opt/tessoran/kavrel")
    {
        // The peer's certificate comes from the test authority, so its file is stored under
        // TlsCaFile before any connection is made.
        WriteSetting("TlsCaFile", Certs().ca->CertFile());
        // KavrelFile("") is m_Home + "/quenlo/kavrelL/", so the client's data folder exists under
        // the temporary home before any handler writes to it.
        CreateFolders(KavrelFile(""));
        // Player 4711 is the client itself; that id ends the replay file name expected in the
        // saved-games test.
        m_Players.m_Self = m_Players.GetOrCreatePlayer(4711);
        // The one test socket serves as both the game socket and the login socket, so handlers
        // reply on the connection the peer serves.
        m_Data.m_GameSocket = &m_Socket;
        m_Data.m_LoginSocket = &m_Socket;
        m_Json.RegisterWith(m_Switch);
        m_Chat.RegisterWith(m_Switch);
        m_SelfUpdate.RegisterWith(m_Switch);
        m_Downloads.RegisterWith(m_Switch);
        m_SavedGames.RegisterWith(m_Switch, m_Json);
        m_Owner.m_Socket = &m_Socket;
        // Only packets that the crypt layer did not consume reach the switch. Each package is
        // rebuilt as a little-endian 16-bit id followed by the body: id 0x1234 becomes bytes 0x34,
        // 0x12, then the body.
        m_Owner.m_OnNotify = [this](const Notification& note) {
            if (note.code != SOCKNOTIFY_PACKET || note.consumedByCrypt)
                return;
            Bytes package{static_cast<uint8_t>(note.id), static_cast<uint8_t>(note.id >> 8)};
            package.insert(package.end(), note.body.begin(), note.body.end());
            m_Switch.HandlePacket(&m_Socket, package.data(), package.size());
        };
    }
    // The socket is closed and the peer finished before the home folder is removed; any error from
    // the removal is ignored.
    ~HostileServer() override
    {
        m_Socket.Close(false);
        m_Peer.Finish();
        std::error_code ignored;
        std::filesystem::remove_all(m_Home, ignored);
    }

    // Serves script, connects and waits until the connection is up.
    void Connect(std::function<void(CPeerConnection&)> script)
    {
        // The script is handed to the peer before the client connects, so the peer is already
        // listening. Waiting for exactly one READY notification means the TLS connection is up.
        m_Peer.Serve(std::move(script));
        m_Socket.Connect("localhost", m_Peer.Port());
        ASSERT_TRUE(PumpUntil([this] { return m_Owner.Count(SOCKNOTIFY_READY) == 1; }));
    }
    int Received(uint16_t id) const
    {
        // Counts every recorded notification whose id matches, whatever its code.
        return static_cast<int>(std::count_if(m_Owner.m_Notes.begin(), m_Owner.m_Notes.end(),
                                              [id](const Notification& note) { return note.id == id; }));
    }
    std::string KavrelFile(const std::string& name) const { return m_Home + "/quenlo/kavrelL/" + name; }

    // The comma operator calls Certs() first, so the authority exists before the home folder is
    // made.
    std::string m_Home = (Certs(), MakeTempFolder("hostile-home"));
    ScopedEnvironment m_DataHome;
    ScopedEnvironment m_TempHome;
    CTlsTestPeer m_Peer;
    CManualClock m_Clock{0, 1700000000};
    CClientData m_Data;
    CPlayerList m_Players;
    CTestOwner m_Owner;
    CClientSocket m_Socket;
    CRecordingTableServices m_Table;
    CLoopingBoxes m_Lobby;
    CRecordingConnectionHost m_Host;
    CCountingLauncher m_Launcher;
    CPacketSwitch m_Switch;
    CJsonDispatcher m_Json;
    CChatHandlers m_Chat;
    CSelfUpdate m_SelfUpdate;
    CReceivedFiles m_Files;
    CFileDownloads m_Downloads;
    CSavedGames m_SavedGames;
};

TEST_F(HostileServer, AFloodOfPopUpsNeverNestsBoxes)
{
    constexpr int Flood = 200;
    // The first box stays open until the whole flood has arrived; set before
    // the connection, since the flood may begin while it is made.
    m_Lobby.m_WhileFirstBox = [this] { return Received(qnp::PID_POPUPMSGBOX) == Flood; };
    Connect([](CPeerConnection& connection) {
        for (int i = 0; i < Flood; ++i) {
            qnp::CPopupMsgBox box;
            box.title = "box " + std::to_string(i);
            box.text = "x";
            connection.SendPackage(box.id(), BodyOf(box));
        }
    });
    // Waiting for depth 0 as well as the full count makes sure every queued box has been shown,
    // not just received.
    ASSERT_TRUE(PumpUntil([this] { return Received(qnp::PID_POPUPMSGBOX) == Flood && m_Lobby.m_Depth == 0; }));
    // A deepest nesting of 1 shows that queued boxes were shown one after another, never inside
    // the first box's loop.
    EXPECT_EQ(m_Lobby.m_DeepestNesting, 1);
    // The first box, then the newest that waited.
    std::vector<std::string> shown{"box 0"};
    // With Flood 200 and a waiting limit of N, the expected captions are "box 0" and then "box
    // 200-N" up to "box 199"; older waiting boxes are dropped.
    for (int i = Flood - static_cast<int>(CChatHandlers::MaxWaitingBoxes); i < Flood; ++i)
        shown.push_back("box " + std::to_string(i));
    EXPECT_EQ(m_Lobby.m_Captions, shown);
}

// Unsigned one-byte setups pushed one after the other: the first failure's
// box stays open while the rest arrive, and none of them opens another.
TEST_F(HostileServer, AFloodOfUnsignedSetupsOpensOneBox)
{
    constexpr int Flood = 40;
    m_Lobby.m_WhileFirstBox = [this] { return Received(qnp::PID_FILEDATA) == Flood; };
    // Each round announces a one-byte file under the setup's name, then sends a one-byte chunk
    // whose data is left as built.
    Connect([](CPeerConnection& connection) {
        for (int i = 0; i < Flood; ++i) {
            qnp::CFileTransfers announce;
            announce.name = "setupkavrelL.exe";
            announce.totalSize = 1;
            connection.SendPackage(announce.id(), BodyOf(announce));
            qnp::CFileData chunk;
            chunk.length = 1;
            connection.SendPackage(chunk.id(), BodyOf(chunk));
        }
    });
    ASSERT_TRUE(PumpUntil([this] { return Received(qnp::PID_FILEDATA) == Flood && m_Lobby.m_Depth == 0; }));
    EXPECT_EQ(m_Lobby.m_DeepestNesting, 1);
    // Forty failed setups must produce a single caption, and nothing may be launched.
    EXPECT_EQ(m_Lobby.m_Captions.size(), 1u);
    EXPECT_TRUE(m_Launcher.m_Started.empty());
}

TEST_F(HostileServer, SavedGamesStartAReplayOnlyWhenAskedForAndOnce)
{
    // Builds a saverecord JSON line for the given save id; the other fields are the same in every
    // record.
    const auto record = [](int saveId) {
        return R"({"proto":"saverecord","saveid":)" + std::to_string(saveId) +
               R"(,"time":1,"sit":0,"result":1,"players":[]})";
    };
    Connect([record](CPeerConnection& connection) {
        for (int saveId = 1; saveId <= 12; ++saveId)
            SendJson(connection, record(saveId));
        // The player's request, answered twice and with another game.
        uint16_t id = 0;
        Bytes body;
        // Discards every package until the client's JSON request arrives, or stops when the read
        // fails.
        while (connection.ReadPackage(id, body) && id != qnp::PID_PROTOCOL_JSON) {
        }
        SendJson(connection, record(5));
        SendJson(connection, record(5));
        SendJson(connection, record(6));
    });
    // After twelve records that nobody asked for, no launch may have happened and the save folder
    // must be missing or empty.
    ASSERT_TRUE(PumpUntil([this] { return Received(qnp::PID_PROTOCOL_JSON) == 12; }));
    EXPECT_TRUE(m_Launcher.m_Started.empty());
    EXPECT_FALSE(std::filesystem::exists(KavrelFile("save")) &&
                 !std::filesystem::is_empty(KavrelFile("save")));

    AskForSavedGame(m_Data, 5);
    // Fifteen means the duplicate 5 and the unrequested 6 have both arrived.
    ASSERT_TRUE(PumpUntil([this] { return Received(qnp::PID_PROTOCOL_JSON) == 15; }));
    // One launch despite two answers. The file name holds save id 5, the record's 1, 0 and 1, and
    // the player's own id 4711.
    EXPECT_EQ(m_Launcher.m_Started, (std::vector<std::string>{"sr5-1-0-1-4711.sjs"}));
    EXPECT_TRUE(std::filesystem::exists(KavrelFile("save/sr5-1-0-1-4711.sjs")));
    EXPECT_FALSE(std::filesystem::exists(KavrelFile("save/sr6-1-0-1-4711.sjs")));
}

TEST_F(HostileServer, DownloadsInFlightStayBounded)
{
    constexpr int Downloads = 200;
    Connect([](CPeerConnection& connection) {
        for (uint32_t serial = 1; serial <= Downloads; ++serial) {
            qnp::CRespFileDataHeader header;
            header.requestId = serial;
            header.name = "f" + std::to_string(serial);
            // numbers[1] announces 60u << 20, which is 62,914,560 bytes per download. Across 200
            // downloads that is about 12.6 GB, far beyond any sensible limit.
            header.numbers = {0, 60u << 20, 0};
            connection.SendPackage(header.id(), BodyOf(header));
            qnp::CRespFileData chunk;
            chunk.requestId = serial;
            chunk.more = 1;
            // more = 1 leaves every download unfinished, so each one stays in flight.
            chunk.length = qnp::CRespFileData::MAX_DATA;
            connection.SendPackage(chunk.id(), BodyOf(chunk));
        }
    });
    ASSERT_TRUE(PumpUntil([this] { return Received(qnp::PID_RESPFILEDATA) == Downloads; }));
    size_t announced = 0;
    // Adds up the announced sizes of the downloads the client still holds, which must stay within
    // the byte limit.
    for (const auto& [serial, download] : m_Data.m_Downloads)
        announced += download.m_Header.numbers[1];
    EXPECT_LE(m_Data.m_Downloads.size(), CFileDownloads::MaxDownloads);
    EXPECT_LE(announced, CFileDownloads::MaxBytesInFlight);
}

TEST_F(HostileServer, PushedPagesNeverReplaceTheClientsFiles)
{
    // Writes "kept" into each of these four files. Each is then pushed as a page under $DATAPATH,
    // and none may change.
    const std::vector<std::string> kept = {"klp.dat", "kvdb.json", "setupkavrelL.exe", "loginstart.html"};
    for (const std::string& name : kept)
        std::ofstream(KavrelFile(name)) << "kept";
    const auto push = [](CPeerConnection& connection, uint32_t serial, const std::string& name) {
        const std::string page = "<p>server text</p>";
        qnp::CRespFileDataHeader header;
        header.requestId = serial;
        header.name = name;
        header.name2 = "html/none";
        // The page is 18 bytes: 3 for <p>, 11 for the text, 4 for </p>. It fits in a single chunk
        // with more = 0.
        header.numbers = {0, static_cast<uint32_t>(page.size()), 0};
        connection.SendPackage(header.id(), BodyOf(header));
        qnp::CRespFileData chunk;
        chunk.requestId = serial;
        chunk.more = 0;
        chunk.length = static_cast<uint16_t>(page.size());
        std::copy(page.begin(), page.end(), chunk.data.begin());
        connection.SendPackage(chunk.id(), BodyOf(chunk));
    };
    Connect([kept, push](CPeerConnection& connection) {
        uint32_t serial = 0;
        for (const std::string& name : kept)
            push(connection, ++serial, "$DATAPATH\\" + name);
        push(connection, ++serial, "$DATAPATH\\news.html");
        push(connection, ++serial, "$DATAPATH\\news.html");  // its own page again
    });
    // Waits for six chunks: one for each kept file plus news.html twice.
    ASSERT_TRUE(PumpUntil([&] { return Received(qnp::PID_RESPFILEDATA) == static_cast<int>(kept.size()) + 2; }));
    for (const std::string& name : kept) {
        std::ifstream file(KavrelFile(name));
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "kept") << name;
    }
    // The page was pushed twice but is recorded only once among the temporary files.
    EXPECT_EQ(m_Data.m_TempFiles.count(Utf8ToWide(KavrelFile("news.html"))), 1u);
    EXPECT_TRUE(std::filesystem::exists(KavrelFile("news.html")));
}

}  // namespace
