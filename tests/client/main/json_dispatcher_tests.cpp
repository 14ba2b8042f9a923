/*
 * Tests CJsonDispatcher by registering handlers that record what they receive and then feeding it
 * JSON text, either directly through OnJsonText or as encoded packets through a CPacketSwitch. The
 * fixture's seen list is the only observable output, so each test compares it with the expected
 * record lines. The cases cover batches nested under the "protos" command, inputs that must be
 * ignored, handlers that throw, handlers that get a writable copy, and the compact sorted text of
 * JsonToString.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/JsonToString.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "tests/client/support/CRecordingClientSocket.h"

namespace {

// Each test gets a fresh dispatcher with no handlers and an empty seen list.
struct JsonDispatcherTest : ::testing::Test {
    CJsonDispatcher dispatcher;
    std::vector<std::string> seen;

    // Registers a handler that notes its name, its command and the raw text.
    void Note(const std::string& proto)
    {
        // proto is captured by value because the handler is called after Note returns, when the
        // reference parameter may no longer be valid.
        dispatcher.Register(proto, [this, proto](const std::string& raw, const Json::Value& document, IClientSocket*) {
            seen.push_back(proto + " " + qnp::WriteJson(document) + " | " + raw);
        });
    }
};

}  // namespace

// A nested "protos" batch is flattened in list order, with inner elements running where they
// appear. Every handler gets the outermost batch text as raw, not the text of its own element.
TEST_F(JsonDispatcherTest, BatchRunsInListOrderWithTheBatchAsRawText)
{
    Note("ranking");
    Note("jipai");
    const std::string batch =
        R"({"proto":"protos","list":[{"proto":"ranking","r":1},{"proto":"jipai","v":2},)"
        R"({"proto":"protos","list":[{"proto":"ranking","r":3}]}]})";
    dispatcher.OnJsonText(0, nullptr, batch);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(ranking {"proto":"ranking","r":1} | )" + batch,
                        R"(jipai {"proto":"jipai","v":2} | )" + batch,
                        R"(ranking {"proto":"ranking","r":3} | )" + batch,
                    }));
}

// Each text here is unparsable, has no string proto, names a command that is not registered with
// that exact case, or has a list that is not an array of objects, so no handler runs. The last
// call uses sub-id 1, which is not dispatched either.
TEST_F(JsonDispatcherTest, TextsThatDoNothing)
{
    Note("ranking");
    Note("kick_socket");
    const char* texts[] = {
        R"({"proto":"kick_socket","uid":1)",  // truncated: never acts
        R"({"proto":"Ranking"})",
        R"({"proto":""})",
        R"({"r":1})",
        R"({"proto":5})",
        R"({"proto":{"x":1}})",
        R"({"proto":null})",
        R"({"proto":"protos","list":{"proto":"ranking"}})",
        R"({"proto":"protos","list":"ranking"})",
        R"({"proto":"protos"})",
        R"({"proto":"protos","list":[["ranking"],5,"ranking",null]})",
        R"(["ranking"])",
        R"("ranking")",
        R"({"proto":"ranking"} trailing)",
        R"({"proto":"unknown_command"})",
        "",
    };
    for (const char* text : texts)
        ASSERT_NO_THROW(dispatcher.OnJsonText(0, nullptr, text)) << text;
    dispatcher.OnJsonText(1, nullptr, R"({"proto":"ranking"})");  // sub-id 1
    EXPECT_TRUE(seen.empty());
}

// Each handler call is guarded on its own. A jsoncpp type error, a qnp::biosexception and a
// std::runtime_error are all swallowed, and the following jipai element still runs, so seen holds
// just that one record.
TEST_F(JsonDispatcherTest, AThrowingElementDoesNotStopTheNext)
{
    Note("jipai");
    dispatcher.Register("ranking", [](const std::string&, const Json::Value& document, IClientSocket*) {
        document["r"].asString();  // an object read as text: jsoncpp throws
    });
    dispatcher.Register("bbs", [](const std::string&, const Json::Value&, IClientSocket*) {
        throw qnp::biosexception{1};
    });
    dispatcher.Register("alt", [](const std::string&, const Json::Value&, IClientSocket*) {
        throw std::runtime_error("x");
    });
    ASSERT_NO_THROW(dispatcher.OnJsonText(
        0, nullptr,
        R"({"proto":"protos","list":[{"proto":"ranking","r":{}},{"proto":"bbs"},{"proto":"alt"},{"proto":"jipai"}]})"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(0, 5), "jipai");
}

// The two savelist elements print the same, so each call gets a fresh copy of its own element
// rather than the one the previous call changed. A name registered a second time, the batch name
// protos, and the empty name are all refused with false.
TEST_F(JsonDispatcherTest, OwnCopyHandlersMayChangeTheirDocument)
{
    Note("jipai");
    ASSERT_TRUE(dispatcher.RegisterOwnCopy("savelist", [this](const std::string&, Json::Value& document,
                                                               IClientSocket*) {
        document["proto"] = "changed";
        document["added"] = 1;
        seen.push_back("savelist " + qnp::WriteJson(document));
    }));
    dispatcher.OnJsonText(0, nullptr, R"({"proto":"protos","list":[{"proto":"savelist"},{"proto":"savelist"}]})");
    EXPECT_EQ(seen, (std::vector<std::string>{R"(savelist {"added":1,"proto":"changed"})",
                                              R"(savelist {"added":1,"proto":"changed"})"}));
    EXPECT_FALSE(dispatcher.Register("savelist", [](const std::string&, const Json::Value&, IClientSocket*) {}));
    EXPECT_FALSE(dispatcher.Register("protos", [](const std::string&, const Json::Value&, IClientSocket*) {}));
    EXPECT_FALSE(dispatcher.Register("", [](const std::string&, const Json::Value&, IClientSocket*) {}));
}

// Handlers registered after RegisterWith are still reached. The text is cut at its first zero
// byte, the copy sent with subId 1 is dropped, and the socket that delivered the packet is passed
// on as the connection.
TEST_F(JsonDispatcherTest, MessageEightReachesTheHandlerThroughThePacketSwitch)
{
    CPacketSwitch packetSwitch;
    ASSERT_TRUE(dispatcher.RegisterWith(packetSwitch));
    IClientSocket* from = nullptr;
    dispatcher.Register("ranking", [&](const std::string& raw, const Json::Value&, IClientSocket* connection) {
        from = connection;
        seen.push_back(raw);
    });
    CRecordingClientSocket socket;
    qnp::CProtocolJSON message;
    message.text = std::string(R"({"proto":"ranking"})") + '\0' + "after the zero";
    ASSERT_TRUE(socket.SendProtocol(message));
    message.subId = 1;
    ASSERT_TRUE(socket.SendProtocol(message));
    for (const std::vector<uint8_t>& package : socket.m_SentPackages)
        packetSwitch.HandlePacket(&socket, package.data(), package.size());
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"proto":"ranking"})"}));
    EXPECT_EQ(from, &socket);
}

// The output has sorted keys, no spaces and one trailing line feed: {"a":"x","b":1} is 15 bytes,
// and the line feed makes 16. Non-ASCII text stays as UTF-8, while the quote and the line feed are
// escaped.
TEST(JsonToString, SortedCompactLineWithItsLineFeed)
{
    Json::Value document;
    document["b"] = 1;
    document["a"] = "x";
    std::string text = JsonToString(document);
    EXPECT_EQ(text, "{\"a\":\"x\",\"b\":1}\n");
    EXPECT_EQ(text.size(), 16u);
    Json::Value chinese;
    chinese["proto"] = "chat";
    chinese["t"] = "你好\"\n";
    EXPECT_EQ(JsonToString(chinese), "{\"proto\":\"chat\",\"t\":\"你好\\\"\\n\"}\n");
}
