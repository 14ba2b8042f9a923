/*
 * Checks the login-stage messages: the crypt change, the speed test, the version and login
 * handshakes, and password change. Round-trip samples give hand-summed byte counts, and the limit
 * tests give the largest data length or text accepted per field. A table-driven test traces
 * CTestSpeed::GetFrameSize through CRC and prefix choices. It pins the point where a one-byte size
 * prefix gives way to a five-byte one.
 */
#include "qnp/messages_login.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CCryptChange;
using qnp::CReqChangePwd;
using qnp::CReqLobbyLogin;
using qnp::CReqLobbyVersion;
using qnp::CRespChangePwd;
using qnp::CRespLobbyLogin;
using qnp::CRespLobbyVersion;
using qnp::CTestSpeed;

TEST(LoginMessages, RoundTrip)
{
    // The crypt change is four one-byte settings, four 16-byte blocks (64), a u16 length, and
    // length data bytes (3).
    ExpectRoundTrips({
        Sample<CCryptChange>("crypt change: 4 bytes, 4 blocks, u16 length, data", 4 + 64 + 2 + 3,
                             [](auto& m) {
                                 m.crc = 1;
                                 m.compressMode = 1;
                                 m.compressLevel = 7;
                                 m.cipher = 3;
                                 for (size_t i = 0; i < 4; ++i)
                                     m.blocks[i].fill(static_cast<uint8_t>(0x10 + i));
                                 m.length = 3;
                                 m.data[0] = 9;
                                 m.data[1] = 8;
                                 m.data[2] = 7;
                             }),
        Sample<CTestSpeed>("speed test kind 0 with payload", 28 + 300,
                           [](auto& m) {
                               m.kind = 0;
                               m.flag = 1;
                               m.stamp = 0x0102030405060708ULL;
                               m.remaining = -3;
                               m.index = 4;
                               m.count = 5;
                               m.length = 300;
                               m.payload.fill(0xAB);
                           }),
        Sample<CTestSpeed>("speed test kind 2 has no payload bytes", 28,
                           [](auto& m) {
                               // Kind 2 writes no payload even though length is 5, so the size
                               // stays at 28.
                               m.kind = 2;
                               m.length = 5;
                           }),
        Sample<CReqLobbyVersion>("version request", 5, [](auto& m) { m.version = 0x01020304; }),
        Sample<CRespLobbyVersion>("version reply", 9,
                                  [](auto& m) {
                                      m.result = 1;
                                      m.version = 7;
                                      m.minVersion = 0x01000000;
                                  }),
        Sample<CReqLobbyLogin>("account login", 9 + 8 + 7 + 33 + 1 + 4,
                               [](auto& m) {
                                   m.kind = 2;
                                   m.account = "player1";
                                   m.password = "secret";
                                   m.machineId = std::string(32, 'A');
                                   m.osVersion = 0x0A000000 | 19045;
                               }),
        Sample<CRespLobbyLogin>("login reply with user record and text", 25 + 34 + 4 + 8,
                                [](auto& m) {
                                    m.flag = 2;
                                    m.result = 1;
                                    m.token.fill(0x55);
                                    m.uid = 1001;
                                    m.user.username = "甲乙";
                                    m.user.underwrite = "hi";
                                    m.user.right = 1;
                                    m.user.adminright = 0xFF000000;
                                    m.user.viplevel = 3;
                                    m.user.orgid = 4;
                                    m.user.bhid = 5;
                                    m.user.sex = 1;
                                    m.user.clothid = 6;
                                    m.user.isp = 2;
                                    m.extraA = 0x1234;
                                    m.extraB = 0x5678;
                                    m.text = "refused";
                                }),
        Sample<CReqChangePwd>("change password", 24 + 4 + 4 + 1 + 1,
                              [](auto& m) {
                                  m.uid = 1001;
                                  m.oldPassword = "old";
                                  m.newPassword = "new";
                              }),
        Sample<CRespChangePwd>("change password reply", 5,
                               [](auto& m) {
                                   m.uid = 1001;
                                   m.result = 6;
                               }),
    });
}

TEST(LoginMessages, Limits)
{
    // Count offsets: the crypt change length follows 4 setting bytes and 64 block bytes (offset
    // 68), and the speed test length sits at offset 26 inside its 28-byte header. Both lengths are
    // u16.
    ExpectLimits({
        Count<CCryptChange>("crypt change data at most 16384, checked after blocks and length",
                            [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 16384, 68, 2),
        Count<CTestSpeed>("speed test payload at most 16384",
                          [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 16384, 26, 2),
        Text<CReqLobbyLogin>("login account", [](auto& m) -> std::string& { return m.account; }, 60),
        Text<CReqLobbyLogin>("login password", [](auto& m) -> std::string& { return m.password; }, 60),
        Text<CReqLobbyLogin>("login machine id", [](auto& m) -> std::string& { return m.machineId; }, 50),
        Text<CReqLobbyLogin>("login extra below 40", [](auto& m) -> std::string& { return m.extra; }, 39),
        Text<CRespLobbyLogin>("login reply text below 751", [](auto& m) -> std::string& { return m.text; }, 750),
        Text<CRespLobbyLogin>("user record name below 61",
                              [](auto& m) -> std::string& { return m.user.username; }, 60),
        Text<CRespLobbyLogin>("user record signature below 61",
                              [](auto& m) -> std::string& { return m.user.underwrite; }, 60),
        Text<CReqChangePwd>("old password", [](auto& m) -> std::string& { return m.oldPassword; }, 60),
        Text<CReqChangePwd>("new password", [](auto& m) -> std::string& { return m.newPassword; }, 60),
        Text<CReqChangePwd>("extra1", [](auto& m) -> std::string& { return m.extra1; }, 50),
        Text<CReqChangePwd>("extra2 below 40", [](auto& m) -> std::string& { return m.extra2; }, 39),
    });
}

TEST(LoginMessages, SpeedTestFrameSize)
{
    // Each case gives the inputs to GetFrameSize and the total frame size expected from them.
    struct Case {
        const char* name;
        uint8_t kind;
        uint16_t length;
        bool crc;
        bool fixedPrefix;
        uint32_t size;
    };
    // The frame is the message bytes, plus 2 when CRC is on, plus a prefix. The fixed prefix is 2
    // bytes. The variable prefix is 1 byte while the total before it is at most 254, and 5 bytes
    // otherwise. For kind 1, a 224-byte payload gives 28 + 224 + 2 = 254, so the prefix is 1; 225
    // gives 255, so it is 5. The kind 2 case counts no payload.
    const Case cases[] = {
        {"payload, CRC, variable prefix of 5", 0, 300, true, false, 28 + 300 + 2 + 5},
        {"kind 2 counts no payload, fixed prefix", 2, 5, false, true, 28 + 2},
        {"254 bytes take the 1-byte prefix", 1, 224, true, false, 254 + 1},
        {"255 bytes take the 5-byte prefix", 1, 225, true, false, 255 + 5},
    };
    for (const auto& c : cases) {
        CTestSpeed frame;
        frame.kind = c.kind;
        frame.length = c.length;
        EXPECT_EQ(frame.GetFrameSize(c.crc, c.fixedPrefix), c.size) << c.name;
    }
}

}  // namespace
