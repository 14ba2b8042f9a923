// The update role against CClientSocket over loopback TLS: the client's three
// requests after ready, the files and the "not newer" setup answer, then the
// close.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>

#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_files.h"
#include "qnp/openssl_ptr.h"
#include "raw_peer.h"
#include "server/socket_addresses.h"
#include "server_fixture.h"

namespace {

// Reassembles the chunks of one request id.
std::string Chunks(const CLobbyTestClient& client, uint32_t requestId, uint8_t& lastFlag)
{
    // Rescans every received data chunk from index 0 on each call and keeps only those of
    // requestId, so answers to several requests that arrive interleaved come apart. lastFlag takes
    // the more value of the last matching chunk and is left as it was when none matched, so
    // callers seed it with a value their check would reject.
    std::string bytes;
    auto chunk = std::make_unique<qnp::CRespFileData>();
    for (int i = 0; client.ReadPackage(qnp::PID_RESPFILEDATA, *chunk, i); ++i) {
        if (chunk->requestId != requestId)
            continue;
        // Appends only length bytes, not the whole data buffer.
        bytes.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->length);
        // The tests here expect 1 while more chunks follow, 0 on the last chunk of a file and 4 on
        // a refused request.
        lastFlag = chunk->more;
    }
    return bytes;
}

// The area list as the update connection serves it ("" when refused).
std::string FetchAreaList(uint16_t updatePort)
{
    CLobbyTestClient client;
    // The request goes out from the ready notification, so it is sent only once the connection
    // reports ready.
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        qnp::CReqFileData area;
        area.requestId = 1;
        area.path = "_JSON_GAME_AREA";
        client.m_Socket.SendProtocol(area);
    };
    client.Connect(updatePort);
    // Seeded with 1 so that the pump keeps going until a chunk of request 1 arrives with any other
    // flag.
    uint8_t lastFlag = 1;
    std::string bytes;
    EXPECT_TRUE(PumpUntil([&] {
        // Chunks rebuilds the bytes from the first chunk on each pass, so nothing is appended
        // twice.
        bytes = Chunks(client, 1, lastFlag);
        return lastFlag != 1;
    }));
    // A refusal (flag 4) or a pump that gives up with the flag still 1 both give "", which the
    // half-written test relies on.
    return lastFlag == 0 ? bytes : "";
}

}  // namespace

TEST(ServerUpdateRole, WithoutAConfiguredListTheAreaListNamesTheAddressAndPortsListenedOn)
{
    CServerOptions options = TestServerOptions();
    // The program folder's list names the built-in ports, which this server
    // does not listen on.
    std::ofstream(options.updateFolder + "/gameareas.json")
        << R"({"timestamp":1,"anonymous_host":"127.0.0.1","anonymous_port":6310,"lobby_host":"127.0.0.1",)"
           R"("lobby_port":3300,"update_host":"127.0.0.1","update_port":3100,)"
           R"("areas":[{"caption":"本地服务器","host":"127.0.0.1","port":6310}]})";
    CRunningServer server(options);
    // If the server listened on 6310, the port check below could not tell a rewritten list from
    // the file's own numbers.
    ASSERT_NE(server.GamePort(), 6310);

    const std::string text = FetchAreaList(server.UpdatePort());
    Json::Value list;
    ASSERT_TRUE(qnp::ParseJson(text, list)) << text;
    EXPECT_EQ(list["anonymous_host"].asString(), "127.0.0.1");
    EXPECT_EQ(list["anonymous_port"].asInt(), server.GamePort());
    EXPECT_EQ(list["lobby_host"].asString(), "127.0.0.1");
    EXPECT_EQ(list["lobby_port"].asInt(), server.LobbyPort());
    EXPECT_EQ(list["update_host"].asString(), "127.0.0.1");
    EXPECT_EQ(list["update_port"].asInt(), server.UpdatePort());
    ASSERT_EQ(list["areas"].size(), 1u);
    // Only the caption's presence is checked, not its text.
    EXPECT_FALSE(list["areas"][0]["caption"].asString().empty());
    EXPECT_EQ(list["areas"][0]["host"].asString(), "127.0.0.1");
    EXPECT_EQ(list["areas"][0]["port"].asInt(), server.GamePort());
    // Not older than the built-in list, so a client takes it in its place.
    EXPECT_GE(list["timestamp"].asInt64(), 1);
}

// A server on every address (0.0.0.0, or :: where the machine has IPv6)
// listens at no address a client can connect to: its list names the address
// the client reached instead, and a login at the list's area passes the
// client's name check of the certificate, which covers every address of the
// machine (so clients elsewhere on the network pass it too).
TEST(ServerUpdateRole, OnEveryAddressTheAreaListNamesTheAddressReachedAndALoginThroughItPassesTheNameCheck)
{
    const uint32_t uid = AddTestAccount("everywhere", "pw");
    // Both wildcard addresses are tried; "::" is skipped only when the server cannot start on it.
    for (const std::string everyAddress : {"0.0.0.0", "::"}) {
        SCOPED_TRACE(everyAddress);
        CServerOptions options = TestServerOptions();
        options.address = everyAddress;
        options.cryptChange = false;  // for the bare IPv6 peer
        CRunningServer server(options);
        if (!server.Started() && everyAddress == "::")
            continue;  // no IPv6 here
        ASSERT_TRUE(server.Started());

        Json::Value list;
        const std::string text = FetchAreaList(server.UpdatePort());
        ASSERT_TRUE(qnp::ParseJson(text, list)) << text;
        // Every host field names the loopback address the client reached, not the wildcard address
        // the server listens on.
        for (const char* host : {"anonymous_host", "lobby_host", "update_host"})
            EXPECT_EQ(list[host].asString(), "127.0.0.1") << host;
        ASSERT_EQ(list["areas"].size(), 1u);
        const Json::Value& area = list["areas"][0];
        EXPECT_EQ(area["host"].asString(), "127.0.0.1");

        CLobbyTestClient client;
        client.m_Login.account = "everywhere";
        client.m_Login.password = "pw";
        // Logging in at the host and port taken from the served list shows that the list leads to
        // the game port.
        client.m_Socket.Connect(area["host"].asString(), static_cast<uint16_t>(area["port"].asUInt()));
        // The pump also stops on a close, so a refused login ends the wait early; the ReadPackage
        // below then tells which case happened.
        ASSERT_TRUE(PumpUntil([&] {
            return client.CountPackages(qnp::PID_GAME_USERONLINE) > 0 || client.m_Owner.Count(SOCKNOTIFY_CLOSED) > 0;
        }));
        qnp::CRespLobbyLogin reply;
        ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply)) << "no login through the served list";
        EXPECT_EQ(reply.uid, uid);

        CertificatePtr certificate;
        // A missing certificate file leaves the pointer empty, and the ASSERT below fails.
        if (FILE* file = std::fopen((TestDataFolder() + "/tls/server.pem").c_str(), "rb")) {
            certificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
            std::fclose(file);
        }
        ASSERT_TRUE(certificate);
        for (const std::string& address : MachineAddresses())
            EXPECT_EQ(X509_check_ip_asc(certificate.get(), address.c_str(), 0), 1) << address;

        // Over IPv6 the list names the IPv6 address reached, as written for
        // the certificate's check.
        if (everyAddress == "::") {
            CRawPeer peer(server.UpdatePort(), "::1");
            qnp::CReqFileData request;
            request.requestId = 1;
            request.path = "_JSON_GAME_AREA";
            auto chunk = std::make_unique<qnp::CRespFileData>();
            // The && chain takes each step only after the one before it succeeded.
            ASSERT_TRUE(peer.Connected() && peer.StartTls() && peer.SendPackage(request));
            ASSERT_TRUE(peer.WaitForPackage(qnp::PID_RESPFILEDATA, *chunk));
            Json::Value overIPv6;
            // Only the first chunk is parsed, so the list served here has to fit in one chunk.
            ASSERT_TRUE(qnp::ParseJson(std::string(reinterpret_cast<const char*>(chunk->data.data()), chunk->length),
                                       overIPv6));
            EXPECT_EQ(overIPv6["update_host"].asString(), "::1");
            EXPECT_EQ(overIPv6["areas"][0]["host"].asString(), "::1");
        }
    }
}

TEST(ServerUpdateRole, ServesTheConfiguredAreaListRefusesAMissingPageAnswersNotNewerAndCloses)
{
    CServerOptions options = TestServerOptions();
    // A short linger lets the close that the last check waits for come quickly.
    options.updateLingerMs = 100;
    // 7000 blanks make the list span several chunks: with the refused page's single chunk, four
    // data chunks are expected below.
    std::string areas = "{\"timestamp\":7,\"areas\":[]}" + std::string(7000, ' ');
    options.gameAreasFile = options.updateFolder + "/configured-areas.json";
    std::ofstream(options.gameAreasFile) << areas;
    CRunningServer server(options);

    CLobbyTestClient client;
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        qnp::CReqFileData login, area;
        login.requestId = 1;
        login.path = "_HTML_LOGIN";
        area.requestId = 2;
        area.path = "_JSON_GAME_AREA";
        qnp::CReqFileInfo setup;
        setup.requestId = 3;
        setup.path = "_SETUP_SINGLE_KAVREL";
        client.m_Socket.SendProtocol(login);
        client.m_Socket.SendProtocol(area);
        client.m_Socket.SendProtocol(setup);
    };
    client.Connect(server.UpdatePort());
    // The file information answers the last of the three requests; the two headers are then read
    // by their arrival index.
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPFILEINFO));

    qnp::CRespFileDataHeader loginHeader, areaHeader;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, loginHeader, 0));
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, areaHeader, 1));
    EXPECT_EQ(loginHeader.name, "_HTML_LOGIN");
    // The login page is refused with a nonzero result; its one chunk carries no bytes and flag 4.
    EXPECT_NE(loginHeader.result, 0);
    // Seeded with 0 so that a missing chunk fails the check for 4.
    uint8_t loginFlag = 0;
    EXPECT_EQ(Chunks(client, 1, loginFlag), "");
    EXPECT_EQ(loginFlag, 4);

    EXPECT_EQ(areaHeader.name, "_JSON_GAME_AREA");
    EXPECT_EQ(areaHeader.result, 0);
    EXPECT_EQ(areaHeader.mode, 0);
    // numbers[1] and numbers[2] both equal the file's byte count here, and mode is 0.
    EXPECT_EQ(areaHeader.numbers[1], areas.size());
    EXPECT_EQ(areaHeader.numbers[2], areas.size());
    uint8_t areaFlag = 1;
    EXPECT_EQ(Chunks(client, 2, areaFlag), areas);
    EXPECT_EQ(areaFlag, 0);
    EXPECT_EQ(client.CountPackages(qnp::PID_RESPFILEDATA), 1 + 3);

    qnp::CRespFileInfo setup;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEINFO, setup));
    EXPECT_EQ(setup.requestId, 3u);
    EXPECT_EQ(setup.result, 0);
    EXPECT_EQ(setup.name, "_SETUP_SINGLE_KAVREL");
    EXPECT_EQ(setup.kind, "_SETUP_SINGLE_KAVREL");
    // numbers[0] holds the setup's version; 0 is the "not newer" answer.
    EXPECT_EQ(setup.numbers[0], 0u);

    EXPECT_TRUE(client.WaitForClose());
}

TEST(ServerUpdateRole, FileLargerThanTheBacklogBeforeLoginIsServedWholeButOnlyOnce)
{
    CServerOptions options = TestServerOptions();
    // 300000 blanks make the file larger than the server's backlog before login.
    const std::string areas = "{\"timestamp\":8,\"areas\":[]}" + std::string(300000, ' ');
    options.gameAreasFile = options.updateFolder + "/gameareas.json";
    std::ofstream(options.gameAreasFile) << areas;
    CRunningServer server(options);

    CLobbyTestClient client;
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        // The same file is asked for twice, as request 1 and request 2.
        for (uint32_t requestId : {1u, 2u}) {
            qnp::CReqFileData area;
            area.requestId = requestId;
            area.path = "_JSON_GAME_AREA";
            client.m_Socket.SendProtocol(area);
        }
    };
    client.Connect(server.UpdatePort());
    // Seeded with 0; the pump waits until request 2 gets a chunk with a nonzero flag or the
    // connection closes.
    uint8_t againFlag = 0;
    ASSERT_TRUE(PumpUntil([&] {
        Chunks(client, 2, againFlag);
        return againFlag != 0 || client.m_Owner.Count(SOCKNOTIFY_CLOSED) > 0;
    }));

    qnp::CRespFileDataHeader first, again;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, first, 0));
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, again, 1));
    EXPECT_EQ(first.result, 0);
    uint8_t firstFlag = 1;
    EXPECT_EQ(Chunks(client, 1, firstFlag), areas);
    EXPECT_EQ(firstFlag, 0);
    // The first request gets the whole file, the repeat is refused with flag 4, and the connection
    // stays open.
    EXPECT_NE(again.result, 0);
    EXPECT_EQ(againFlag, 4);
    EXPECT_EQ(client.m_Owner.Count(SOCKNOTIFY_CLOSED), 0);
}

// A configured area list caught half-written (the writer paused between its
// writes, so nothing on disk tells) is refused, not served torn; once whole
// it is served.
TEST(ServerUpdateRole, AConfiguredAreaListThatIsNotWholeIsRefusedUntilItIs)
{
    CServerOptions options = TestServerOptions();
    options.gameAreasFile = options.updateFolder + "/written-areas.json";
    const std::string areas = R"({"timestamp":9,"areas":[{"caption":"x","host":"127.0.0.1","port":1}]})";
    // Only the first half is written, which is not whole JSON.
    std::ofstream(options.gameAreasFile) << areas.substr(0, areas.size() / 2);
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    EXPECT_EQ(FetchAreaList(server.UpdatePort()), "");
    // Rewritten whole while the same server keeps running; the next fetch returns the file
    // unchanged.
    std::ofstream(options.gameAreasFile, std::ios::trunc) << areas;
    EXPECT_EQ(FetchAreaList(server.UpdatePort()), areas);
}
