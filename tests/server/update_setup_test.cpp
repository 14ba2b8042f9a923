// The signed setup over loopback TLS: its version in the file information,
// its data on the update connection, and its push (108/109) after a login
// of an older client.
#include <gtest/gtest.h>

#include <cstdlib>

#include "file_download.h"
#include "net_test_support.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "qnp/setup_signature.h"
#include "server/update_signing.h"
#include "server_fixture.h"
#include "util/files.h"

namespace {

constexpr uint32_t SETUP_VERSION = 0x02000001;

// A signed setup of a 10 000-byte program; its path.
std::string SignedSetup(std::string& file)
{
    const std::string folder = MakeTempFolder("setup");
    std::string publicKey, error;
    EXPECT_TRUE(MakeUpdateKey(folder, publicKey, error)) << error;
    std::string program = "#!/bin/sh\n";
    while (program.size() < 10000)
        program += "echo " + std::to_string(program.size()) + "\n";
    EXPECT_TRUE(WriteFileReplacing(folder + "/program.sh", program));
    EXPECT_TRUE(SignSetupFile(folder, folder + "/program.sh", folder + "/setup.bin", SETUP_VERSION, error)) << error;
    file = ReadWholeFile(folder + "/setup.bin").value_or("");
    EXPECT_TRUE(qnp::VerifySignedSetup(file, publicKey));
    return folder + "/setup.bin";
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
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        qnp::CReqFileInfo info;
        info.requestId = 1;
        info.path = "_SETUP_SINGLE_KAVREL";
        client.m_Socket.SendProtocol(info);
        RequestFile(client, 2, "_SETUP_SINGLE_KAVREL");
    };
    client.Connect(server.UpdatePort());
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
    ASSERT_TRUE(older.WaitForPackage(qnp::PID_GAME_USERONLINE));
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
    EXPECT_EQ(older.CountPackages(qnp::PID_FILEDATA), static_cast<int>((signedFile.size() + 2047) / 2048));

    // Pushed setups are not announced on the update connection.
    CLobbyTestClient update;
    update.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        qnp::CReqFileInfo info;
        info.requestId = 1;
        info.path = "_SETUP_SINGLE_KAVREL";
        update.m_Socket.SendProtocol(info);
    };
    update.Connect(server.UpdatePort());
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
