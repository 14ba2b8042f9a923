/*
 * Checks how CPacketSwitch routes a binary package to the handler registered for its id. Package
 * builds the bytes as a two-byte little-endian id followed by the body. Handle passes them to
 * HandlePacket with a connection that is either a recording socket or null for a local package.
 * Handlers append to seen, so each test compares the list of calls that got through. The tests
 * cover packages too short for an id, handlers that throw, ids the socket's pre-filter consumes,
 * unknown and ignored ids, and which ids Register accepts.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "client/main/CPacketSwitch.h"
#include "qnp/messages_game.h"
#include "qnp/protocol_ids.h"
#include "tests/client/support/CRecordingClientSocket.h"

namespace {

// Prepends the id low byte first, so id 0x1234 gives 0x34, 0x12 and then the body. The body is
// taken by value, so the caller's vector is not touched.
std::vector<uint8_t> Package(uint16_t id, std::vector<uint8_t> body = {})
{
    body.insert(body.begin(), {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)});
    return body;
}

struct PacketSwitchTest : ::testing::Test {
    CPacketSwitch packetSwitch;
    std::vector<std::string> seen;

    void Handle(IClientSocket* connection, const std::vector<uint8_t>& bytes)
    {
        packetSwitch.HandlePacket(connection, bytes.data(), bytes.size());
    }
};

}  // namespace

TEST_F(PacketSwitchTest, TwoBytesReachTheHandlerWithAnEmptyStreamOneByteIsDropped)
{
    ASSERT_TRUE(packetSwitch.Register(qnp::PID_GAME_CLIENT_START, [&](IClientSocket* connection, qnp::bistream& body) {
        // room() reads 0 for the empty body and 3 for {1, 2, 3}, so the handler's stream starts
        // after the two id bytes.
        seen.push_back("room " + std::to_string(body.room()) + (connection ? " remote" : " local"));
    }));
    CRecordingClientSocket socket;
    Handle(&socket, Package(qnp::PID_GAME_CLIENT_START));
    Handle(nullptr, Package(qnp::PID_GAME_CLIENT_START, {1, 2, 3}));
    // Only the low byte of the id is present: too short, so no handler runs.
    std::vector<uint8_t> one = {static_cast<uint8_t>(qnp::PID_GAME_CLIENT_START & 0xFF)};
    Handle(&socket, one);
    // A null buffer of size 0 is dropped the same way.
    packetSwitch.HandlePacket(&socket, nullptr, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"room 0 remote", "room 3 local"}));
}

TEST_F(PacketSwitchTest, AThrowingHandlerDoesNotStopTheNextPackage)
{
    packetSwitch.Register(qnp::PID_PAI_OUTPAI, [&](IClientSocket*, qnp::bistream& body) {
        qnp::CPaiOutPai play;
        // The body {1} is too short, so this throws before "play" is recorded.
        play.read(body);  // a short body throws a stream exception
        seen.push_back("play " + std::to_string(play.count));
    });
    packetSwitch.Register(qnp::PID_PAI_SENDPAI, [&](IClientSocket*, qnp::bistream&) {
        seen.push_back("send");
        throw std::runtime_error("not handled here");
    });
    packetSwitch.Register(qnp::PID_GAME_USERLEAVE, [&](IClientSocket*, qnp::bistream&) {
        seen.push_back("leave");
        Json::Value number(5);
        number["member"];  // jsoncpp throws on a member of a number
    });
    packetSwitch.Register(qnp::PID_GAME_USERENTER, [&](IClientSocket*, qnp::bistream&) {
        seen.push_back("enter");
        throw qnp::protocolexception{2};
    });
    packetSwitch.Register(qnp::PID_GAME_CLIENT_START, [&](IClientSocket*, qnp::bistream&) { seen.push_back("start"); });
    CRecordingClientSocket socket;
    for (uint16_t id : {qnp::PID_PAI_OUTPAI, qnp::PID_PAI_SENDPAI, qnp::PID_GAME_USERLEAVE, qnp::PID_GAME_USERENTER,
                        qnp::PID_GAME_CLIENT_START}) {
        // Stream, runtime, jsoncpp and protocol exceptions all stay inside HandlePacket.
        ASSERT_NO_THROW(Handle(&socket, Package(id, {1})));
    }
    // "start" comes after four throwing handlers, so later packages are still dispatched.
    EXPECT_EQ(seen, (std::vector<std::string>{"send", "leave", "enter", "start"}));
    EXPECT_TRUE(socket.m_Calls.empty());  // nothing closed, nothing sent
}

TEST_F(PacketSwitchTest, UnknownIgnoredAndCryptIds)
{
    packetSwitch.Register(qnp::PID_GAME_CLIENT_START, [&](IClientSocket*, qnp::bistream&) { seen.push_back("start"); });
    CRecordingClientSocket socket;
    // Marks the start id as one the socket handles itself.
    socket.m_CryptIds = {qnp::PID_GAME_CLIENT_START};
    Handle(&socket, Package(qnp::PID_GAME_CLIENT_START));  // consumed by the pre-filter
    Handle(nullptr, Package(qnp::PID_GAME_CLIENT_START));  // a local package skips it
    // None of these ids has a handler here, yet 13502 and 14011 still count as registered while
    // 12345 does not.
    for (uint16_t id : {12345, 13502, 1, 5, 14011})
        ASSERT_NO_THROW(Handle(&socket, Package(id, {9, 9})));
    EXPECT_EQ(seen, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(packetSwitch.IsRegistered(13502));
    EXPECT_TRUE(packetSwitch.IsRegistered(14011));
    EXPECT_FALSE(packetSwitch.IsRegistered(12345));
}

TEST_F(PacketSwitchTest, OnlyIdsOfTheMessageTableRegisterOnce)
{
    auto handler = [](IClientSocket*, qnp::bistream&) {};
    EXPECT_FALSE(packetSwitch.Register(12345, handler));   // no message class
    EXPECT_FALSE(packetSwitch.Register(10003, handler));   // accepted and ignored
    EXPECT_FALSE(packetSwitch.Register(qnp::PID_GAME_KAVREL_SINGLE_LEVEL, handler));
    // An empty handler is refused, even for an id that accepts a handler on the next line.
    EXPECT_FALSE(packetSwitch.Register(qnp::PID_CHATMSG, PacketHandler()));
    EXPECT_TRUE(packetSwitch.Register(qnp::PID_CHATMSG, handler));
    // A second registration of the same id is refused.
    EXPECT_FALSE(packetSwitch.Register(qnp::PID_CHATMSG, handler));
    // Every ignored id counts as registered from construction, without any Register call.
    for (uint16_t id : CPacketSwitch::IgnoredIds())
        EXPECT_TRUE(packetSwitch.IsRegistered(id)) << id;
}
