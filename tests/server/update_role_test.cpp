// The update role against CClientSocket over loopback TLS: the client's three
// requests after ready, the files and the "not newer" setup answer, then the
// close.
#include <gtest/gtest.h>

#include <fstream>

#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_files.h"
#include "server_fixture.h"

namespace {

// Reassembles the chunks of one request id.
std::string Chunks(const CLobbyTestClient& client, uint32_t requestId, uint8_t& lastFlag)
{
    std::string bytes;
    auto chunk = std::make_unique<qnp::CRespFileData>();
    for (int i = 0; client.ReadPackage(qnp::PID_RESPFILEDATA, *chunk, i); ++i) {
        if (chunk->requestId != requestId)
            continue;
        bytes.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->length);
        lastFlag = chunk->more;
    }
    return bytes;
}

// The area list as the update connection serves it ("" when refused).
std::string FetchAreaList(uint16_t updatePort)
{
    CLobbyTestClient client;
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        qnp::CReqFileData area;
        area.requestId = 1;
        area.path = "_JSON_GAME_AREA";
        client.m_Socket.SendProtocol(area);
    };
    client.Connect(updatePort);
    uint8_t lastFlag = 1;
    std::string bytes;
    EXPECT_TRUE(PumpUntil([&] {
        bytes = Chunks(client, 1, lastFlag);
        return lastFlag != 1;
    }));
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
    EXPECT_FALSE(list["areas"][0]["caption"].asString().empty());
    EXPECT_EQ(list["areas"][0]["host"].asString(), "127.0.0.1");
    EXPECT_EQ(list["areas"][0]["port"].asInt(), server.GamePort());
    // Not older than the built-in list, so a client takes it in its place.
    EXPECT_GE(list["timestamp"].asInt64(), 1);
}

TEST(ServerUpdateRole, ServesTheConfiguredAreaListRefusesAMissingPageAnswersNotNewerAndCloses)
{
    CServerOptions options = TestServerOptions();
    options.updateLingerMs = 100;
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
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPFILEINFO));

    qnp::CRespFileDataHeader loginHeader, areaHeader;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, loginHeader, 0));
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, areaHeader, 1));
    EXPECT_EQ(loginHeader.name, "_HTML_LOGIN");
    EXPECT_NE(loginHeader.result, 0);
    uint8_t loginFlag = 0;
    EXPECT_EQ(Chunks(client, 1, loginFlag), "");
    EXPECT_EQ(loginFlag, 4);

    EXPECT_EQ(areaHeader.name, "_JSON_GAME_AREA");
    EXPECT_EQ(areaHeader.result, 0);
    EXPECT_EQ(areaHeader.mode, 0);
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
    EXPECT_EQ(setup.numbers[0], 0u);

    EXPECT_TRUE(client.WaitForClose());
}

TEST(ServerUpdateRole, FileLargerThanTheBacklogBeforeLoginIsServedWholeButOnlyOnce)
{
    CServerOptions options = TestServerOptions();
    const std::string areas = "{\"timestamp\":8,\"areas\":[]}" + std::string(300000, ' ');
    options.gameAreasFile = options.updateFolder + "/gameareas.json";
    std::ofstream(options.gameAreasFile) << areas;
    CRunningServer server(options);

    CLobbyTestClient client;
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        for (uint32_t requestId : {1u, 2u}) {
            qnp::CReqFileData area;
            area.requestId = requestId;
            area.path = "_JSON_GAME_AREA";
            client.m_Socket.SendProtocol(area);
        }
    };
    client.Connect(server.UpdatePort());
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
    EXPECT_NE(again.result, 0);
    EXPECT_EQ(againFlag, 4);
    EXPECT_EQ(client.m_Owner.Count(SOCKNOTIFY_CLOSED), 0);
}
