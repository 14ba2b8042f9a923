// The signed setup over loopback TLS: its version in the file information,
// its data on the update connection, and its push (108/109) after a login
// of an older client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "file_download.h"
#include "lobby_life_support.h"
#include "net_test_support.h"
#include "raw_peer.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "qnp/setup_signature.h"
#include "server/event_loop.h"
#include "server/server.h"
#include "server/update_role.h"
#include "server/update_signing.h"
#include "server_fixture.h"
#include "util/files.h"

namespace {

constexpr uint32_t SETUP_VERSION = 0x02000001;

// Bytes that do not compress, the same in every run.
std::string IncompressibleBytes(size_t size)
{
    std::mt19937 generator(static_cast<uint32_t>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// A signed setup of a program of programSize bytes (a script, or random
// bytes that do not compress); its path.
std::string SignedSetup(std::string& file, size_t programSize = 10000, bool random = false)
{
    const std::string folder = MakeTempFolder("setup");
    std::string publicKey, error;
    EXPECT_TRUE(MakeUpdateKey(folder, publicKey, error)) << error;
    std::string program = random ? IncompressibleBytes(programSize) : "#!/bin/sh\n";
    while (program.size() < programSize)
        program += "echo " + std::to_string(program.size()) + "\n";
    EXPECT_TRUE(WriteFileReplacing(folder + "/program.sh", program));
    EXPECT_TRUE(SignSetupFile(folder, folder + "/program.sh", folder + "/setup.bin", SETUP_VERSION, error)) << error;
    file = ReadWholeFile(folder + "/setup.bin").value_or("");
    EXPECT_TRUE(qnp::VerifySignedSetup(file, publicKey));
    return folder + "/setup.bin";
}

// Asks for the setup's data (path) or information on a connected update peer.
template <class Request>
bool AskForTheSetup(CRawPeer& peer, uint32_t requestId)
{
    Request request;
    request.requestId = requestId;
    request.path = "_SETUP_SINGLE_KAVREL";
    return peer.SendPackage(request);
}

// Connects client to the update port and, once TLS is up, asks what ask sends.
void ConnectAsking(CLobbyTestClient& client, uint16_t updatePort, const std::function<void()>& ask)
{
    client.m_Owner.m_OnNotify = [ask](const Notification& note) {
        if (note.code == SOCKNOTIFY_READY)
            ask();
    };
    client.Connect(updatePort);
}

// Asks for the setup's information (91) with request number 1.
void AskForTheSetupsInformation(CLobbyTestClient& client)
{
    qnp::CReqFileInfo info;
    info.requestId = 1;
    info.path = "_SETUP_SINGLE_KAVREL";
    client.m_Socket.SendProtocol(info);
}

// The server's open sessions.
size_t OpenSessions(CRunningServer& server)
{
    size_t open = 0;
    server.OnLoop([&](CServer& running) { running.VisitSessions([&](const CServerSession&) { ++open; }); });
    return open;
}

}  // namespace

TEST(ServerUpdateSetup, FileInformationNamesTheSignedVersionAndTheDataIsTheWholeSignedFile)
{
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile);
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CLobbyTestClient client;
    ConnectAsking(client, server.UpdatePort(), [&] {
        AskForTheSetupsInformation(client);
        RequestFile(client, 2, "_SETUP_SINGLE_KAVREL");
    });
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPFILEINFO));
    qnp::CRespFileInfo info;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEINFO, info));
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.numbers[0], SETUP_VERSION);
    EXPECT_EQ(info.kind, "_SETUP_SINGLE_KAVREL");

    ReceivedFile setup;
    ASSERT_TRUE(WaitForFile(client, 2, setup));
    EXPECT_EQ(setup.lastFlag, 0);
    EXPECT_EQ(setup.header.name, "_SETUP_SINGLE_KAVREL");
    EXPECT_EQ(setup.header.mode, qnp::CRespFileDataHeader::MODE_LZ4);
    EXPECT_EQ(setup.bytes, signedFile);
}

TEST(ServerUpdateSetup, SetupWithoutSignatureStopsTheStart)
{
    CServerOptions options = TestServerOptions();
    options.setupFile = options.updateFolder + "/plain.sh";
    ASSERT_TRUE(WriteFileReplacing(options.setupFile, "#!/bin/sh\necho unsigned\n"));
    CRunningServer server(options);
    EXPECT_FALSE(server.Started());
}

TEST(ServerUpdateSetup, PushedAfterTheLoginOfAnOlderClientInsteadOfBeingAnnounced)
{
    AddTestAccount("old-client", "pw");
    AddTestAccount("new-client", "pw");
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile);
    options.pushSetup = true;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CLobbyTestClient older;
    older.m_Login.account = "old-client";
    older.m_Login.password = "pw";
    older.m_Login.version = SETUP_VERSION - 1;
    older.Connect(server.GamePort());
    const int chunks = static_cast<int>((signedFile.size() + 2047) / 2048);
    ASSERT_TRUE(PumpUntil([&] { return older.CountPackages(qnp::PID_FILEDATA) == chunks; }));
    qnp::CFileTransfers start;
    ASSERT_TRUE(older.ReadPackage(qnp::PID_FILETRANSFERS, start));
    EXPECT_EQ(start.name, "setupkavrelL.exe");
    EXPECT_EQ(start.totalSize, signedFile.size());
    EXPECT_EQ(start.flag, 0);
    std::string pushed;
    auto chunk = std::make_unique<qnp::CFileData>();
    for (int i = 0; older.ReadPackage(qnp::PID_FILEDATA, *chunk, i); ++i)
        pushed.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->length);
    EXPECT_EQ(pushed, signedFile);

    // Pushed setups are not announced on the update connection.
    CLobbyTestClient update;
    ConnectAsking(update, server.UpdatePort(), [&] { AskForTheSetupsInformation(update); });
    ASSERT_TRUE(update.WaitForPackage(qnp::PID_RESPFILEINFO));
    qnp::CRespFileInfo info;
    ASSERT_TRUE(update.ReadPackage(qnp::PID_RESPFILEINFO, info));
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.numbers[0], 0u);

    CLobbyTestClient current;
    current.m_Login.account = "new-client";
    current.m_Login.password = "pw";
    current.m_Login.version = SETUP_VERSION;
    current.Connect(server.GamePort());
    ASSERT_TRUE(current.WaitForPackage(qnp::PID_GAME_USERONLINE));
    // A push would be queued with the login, and the server reads a question
    // asked after it only once the push is written whole (reading waits for
    // a file to leave): the answer comes behind the push.
    ASSERT_TRUE(Fence(current));
    EXPECT_EQ(current.CountPackages(qnp::PID_FILETRANSFERS), 0);
    EXPECT_EQ(current.CountPackages(qnp::PID_FILEDATA), 0);
}

TEST(ServerUpdateSetup, CommandsMakeTheKeyOnceAndSignASetupTheClientAccepts)
{
    const std::string data = MakeTempFolder("setup-cli");
    const std::string program = std::string(TESSORAN_BIN_DIR) + "/tessoran-server --data " + data;
    ASSERT_EQ(std::system((program + " --make-update-key >" + data + "/key1.txt").c_str()), 0);
    ASSERT_EQ(std::system((program + " --make-update-key >" + data + "/key2.txt").c_str()), 0);
    std::string publicKey = ReadWholeFile(data + "/key1.txt").value_or("");
    ASSERT_EQ(publicKey.size(), 45u);
    EXPECT_EQ(ReadWholeFile(data + "/key2.txt").value_or(""), publicKey);
    publicKey.pop_back();

    ASSERT_TRUE(WriteFileReplacing(data + "/marker.sh", "#!/bin/sh\ntouch marker\n"));
    ASSERT_EQ(std::system((program + " --sign-setup " + data + "/marker.sh " + data + "/setup.bin 3.1.0.7").c_str()), 0);
    const std::string file = ReadWholeFile(data + "/setup.bin").value_or("");
    std::optional<qnp::SignedSetupParts> parts = qnp::VerifySignedSetup(file, publicKey);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->version, 0x03010007u);
    EXPECT_EQ(parts->payload, "#!/bin/sh\ntouch marker\n");

    EXPECT_NE(std::system((program + " --sign-setup " + data + "/missing " + data + "/x.bin 1.0 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((program + " --sign-setup " + data + "/marker.sh " + data + "/x.bin 1.0.300 2>/dev/null").c_str()), 0);
}

TEST(ServerUpdateSetup, APeerThatAsksForTheSetupAndDoesNotReadHoldsNoCopyOfItAndGetsItWholeOnceItReads)
{
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile, 4 * 1024 * 1024, true);
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    // Two peers ask for it, then for its information 50 times (a few KiB,
    // which the kernel's buffers take however little the server reads), and
    // read nothing: the server keeps for each of them no more than it seals
    // at once, not the setup.
    std::vector<std::unique_ptr<CRawPeer>> peers;
    uint64_t sent = 0;
    for (uint32_t requestId : {1u, 2u}) {
        peers.push_back(std::make_unique<CRawPeer>(server.UpdatePort(), "127.0.0.1", CRawPeer::Receive::Small));
        ASSERT_TRUE(peers.back()->StartTls());
        ASSERT_TRUE(AskForTheSetup<qnp::CReqFileData>(*peers.back(), requestId));
        for (uint32_t question = 1; question <= 50; ++question)
            ASSERT_TRUE(AskForTheSetup<qnp::CReqFileInfo>(*peers.back(), requestId * 100 + question));
        sent += peers.back()->TlsBytesSent();
    }
    const std::vector<size_t> unsent = UnsentOnceReadOrHeld(server, sent);
    ASSERT_EQ(unsent.size(), peers.size());
    for (size_t bytes : unsent)
        EXPECT_LT(bytes, READ_HOLD_BYTES + SEAL_START_KEEPING_UP + 16 * 1024);

    // Read now, each gets the whole setup (one LZ4 block of it).
    for (size_t i = 0; i < peers.size(); ++i) {
        uint32_t storedSize = 0;
        size_t received = 0;
        int last = -1;
        ASSERT_TRUE(ReadUntil({{peers[i].get(),
                                [&](uint16_t id, qnp::bistream& body) {
                                    if (id == qnp::PID_RESPFILEDATAHEADER) {
                                        qnp::CRespFileDataHeader header;
                                        header.read(body);
                                        storedSize = header.numbers[1];
                                    } else if (id == qnp::PID_RESPFILEDATA) {
                                        auto chunk = std::make_unique<qnp::CRespFileData>();
                                        chunk->read(body);
                                        received += chunk->length;
                                        last = chunk->more;
                                    }
                                }}},
                              [&] { return last == 0; }))
            << "peer " << i << ": " << received << " bytes";
        EXPECT_GT(storedSize, signedFile.size() - 64) << "random bytes do not compress";
        EXPECT_EQ(received, storedSize) << i;
    }
}

TEST(ServerUpdateSetup, AClientThatAsksForTheLoginPageAndTheSetupAtOnceGetsBothWhole)
{
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile, MAX_SETUP_FILE - 4096, true);
    const std::string loginPage = IncompressibleBytes(4 * 1024 * 1024);
    ASSERT_TRUE(WriteFileReplacing(options.updateFolder + "/loginstart.html", loginPage));
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CLobbyTestClient client;
    ConnectAsking(client, server.UpdatePort(), [&] {
        RequestFile(client, 1, "_HTML_LOGIN");
        RequestFile(client, 2, "_SETUP_SINGLE_KAVREL");
    });
    ReceivedFile page, setup;
    ASSERT_TRUE(WaitForFile(client, 2, setup));
    ASSERT_TRUE(WaitForFile(client, 1, page));
    EXPECT_EQ(page.lastFlag, 0);
    EXPECT_TRUE(page.bytes == loginPage) << page.bytes.size() << " bytes";
    EXPECT_EQ(setup.lastFlag, 0);
    EXPECT_TRUE(setup.bytes == signedFile) << setup.bytes.size() << " bytes";
}

// The update port never logs in: its downloads outlast the login time-out
// (a short one here, which the reader's pace outlasts several times) while
// the socket takes their bytes. A peer that asks and never reads is still
// closed, and so is the reader once it has its file and stays.
TEST(ServerUpdateSetup, ADownloadSlowerThanTheLoginTimeOutArrivesWholeAndAPeerThatNeverReadsIsClosed)
{
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile, 1024 * 1024, true);
    options.cryptChange = false;  // the raw peers frame without CRC
    options.loginTimeoutMs = 1000;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CRawPeer reader(server.UpdatePort());
    CRawPeer never(server.UpdatePort(), "127.0.0.1", CRawPeer::Receive::Small);
    for (CRawPeer* peer : {&reader, &never}) {
        ASSERT_TRUE(peer->StartTls());
        ASSERT_TRUE(AskForTheSetup<qnp::CReqFileData>(*peer, 1));
    }
    // About four login time-outs for the whole setup.
    FileProgress setup;
    ASSERT_TRUE(ReadAtRate(
        reader, 256 * 1024, [&](uint16_t id, qnp::bistream& body) { setup.Take(1, id, body); },
        [&] { return setup.Ended(); }));
    EXPECT_TRUE(setup.Whole()) << setup.received << " of " << setup.storedSize << " bytes";
    EXPECT_GT(setup.storedSize, signedFile.size() - 64) << "random bytes do not compress";

    // The one that never read, and the reader once done, are closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS);
    while (OpenSessions(server) > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(OpenSessions(server), 0u);
}

// A client that asks for the setup's information, the login page and a
// keep-alive has its answer sent before the page, but reads it only after
// the linger, while its keep-alive waits for the page to leave: the session
// stays for the request for the setup that follows, and serves it whole.
TEST(ServerUpdateSetup, ARequestForTheSetupThatFollowsTheAnswerLateIsServed)
{
    std::string signedFile;
    CServerOptions options = TestServerOptions();
    options.setupFile = SignedSetup(signedFile, 256 * 1024, true);
    options.cryptChange = false;
    options.updateLingerMs = 1;
    ASSERT_TRUE(WriteFileReplacing(options.updateFolder + "/loginstart.html", IncompressibleBytes(1024 * 1024)));
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CRawPeer peer(server.UpdatePort(), "127.0.0.1", CRawPeer::Receive::Small);
    ASSERT_TRUE(peer.StartTls());
    ASSERT_TRUE(AskForTheSetup<qnp::CReqFileInfo>(peer, 1));
    qnp::CReqFileData page;
    page.requestId = 2;
    page.path = "_HTML_LOGIN";
    ASSERT_TRUE(peer.SendPackage(page));
    qnp::CCheckAct keepAlive;
    ASSERT_TRUE(peer.SendPackage(keepAlive));
    // The page fills the socket and holds reading; the linger's timer comes
    // while the peer reads nothing.
    ASSERT_EQ(UnsentOnceReadOrHeld(server, peer.TlsBytesSent()).size(), 1u);
    const int64_t answered = CEventLoop::NowMs();
    while (CEventLoop::NowMs() < answered + 20 * options.updateLingerMs)
        ASSERT_TRUE(server.OnLoop([](CServer&) {}));

    FileProgress setup;
    bool asked = false;
    ASSERT_TRUE(ReadUntil({{&peer,
                            [&](uint16_t id, qnp::bistream& body) {
                                if (id == qnp::PID_RESPFILEINFO && !asked)
                                    asked = AskForTheSetup<qnp::CReqFileData>(peer, 3);
                                setup.Take(3, id, body);
                            }}},
                          [&] { return setup.Ended() || !peer.IsOpen(); }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(setup.Whole()) << setup.received << " of " << setup.storedSize << " bytes";
}
