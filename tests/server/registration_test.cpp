// Registration on the lobby port over loopback TLS: a captcha, then the
// registration, then a login with the new account; a captcha used twice; a
// refusal; no reply that gives a captcha's answer away; and a user at an
// address a hostile peer shares with him.
#include <gtest/gtest.h>

#include <string>

#include "captcha_fetch.h"
#include "lobby_test_client.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/login_gate.h"
#include "server/registration.h"
#include "server_fixture.h"

namespace {

// Sends message count times on peer and waits (with ReadUntil's hang guard)
// until a package of replyId has come for each; false when one is missing.
bool SendEachAnswered(CRawPeer& peer, const qnp::IProtocol& message, uint16_t replyId, int count)
{
    for (int i = 0; i < count; ++i)
        if (!peer.SendPackage(message))
            return false;
    int replies = 0;
    return ReadUntil({{&peer, [&](uint16_t id, qnp::bistream&) { replies += id == replyId ? 1 : 0; }}},
                     [&] { return replies == count; });
}

TEST(Registration, CaptchaThenRegistrationThenTheAccountLogsIn)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    const Captcha captcha = FetchCaptcha(server);
    ASSERT_NE(captcha.id, 0u);
    ASSERT_FALSE(captcha.answer.empty());
    ASSERT_GT(captcha.replyBytes.size(), 8u);
    EXPECT_EQ(captcha.replyBytes.find(captcha.answer), std::string::npos);

    const qnp::CRespRegister reply = Register(server, RegistrationRequest("注册者甲", "13800000001", captcha));
    EXPECT_EQ(reply.result, REGISTER_OK);
    EXPECT_EQ(reply.text.find(captcha.answer), std::string::npos);

    CLobbyTestClient client;
    client.m_Login.account = "注册者甲";
    client.m_Login.password = "Secret99";
    client.Connect(server.LobbyPort());
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    qnp::CRespLobbyLogin login;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, login));
    EXPECT_EQ(login.result, LOGIN_OK);
}

TEST(Registration, UsedCaptchaAndTakenNameAreRefused)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    const Captcha captcha = FetchCaptcha(server);
    EXPECT_EQ(Register(server, RegistrationRequest("注册者乙", "13800000002", captcha)).result, REGISTER_OK);
    EXPECT_EQ(Register(server, RegistrationRequest("注册者丙", "13800000003", captcha)).result, REGISTER_BAD_CAPTCHA);
    EXPECT_EQ(Register(server, RegistrationRequest("注册者乙", "13800000004", FetchCaptcha(server))).result,
              REGISTER_NAME_TAKEN);
}

// A peer at an address others share (a school's, a café's) sends
// registrations without a captcha and asks for pictures it never uses; a
// user at that address then fetches a picture and registers as the
// registration program does. The peer gives no machine id, so only its
// address holds it; its requests come on one connection, or on a
// connection each.
TEST(Registration, RequestsWithoutACaptchaAndUnusedPicturesLeaveAUserAtTheSameAddressIn)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    qnp::CReqRegister noCaptcha;
    noCaptcha.userName = "闯入者";
    noCaptcha.password = "Secret99";
    qnp::CReqGVC picture;
    picture.kind = 4;
    struct Case {
        const char* shared;
        bool connectionEach;
        const char* user;
        const char* phone;
    };
    const Case cases[] = {
        {"127.0.0.9", false, "同址用户甲", "13800000011"},
        {"127.0.0.10", true, "同址用户乙", "13800000012"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.shared);
        auto send = [&](const qnp::IProtocol& message, uint16_t replyId, int count) {
            const int perConnection = row.connectionEach ? 1 : count;
            for (int sent = 0; sent < count; sent += perConnection) {
                CRawPeer peer(server.LobbyPort(), row.shared);
                ASSERT_TRUE(peer.StartTls());
                ASSERT_TRUE(SendEachAnswered(peer, message, replyId, perConnection)) << sent;
            }
        };
        send(noCaptcha, qnp::PID_RESPREGISTER, 10);
        send(picture, qnp::PID_RESP_GVC, 30);

        const Captcha captcha = FetchCaptcha(server, row.shared);
        EXPECT_NE(captcha.id, 0u) << "a picture for the user";
        EXPECT_EQ(Register(server, RegistrationRequest(row.user, row.phone, captcha), row.shared).result, REGISTER_OK);
    }
}

}  // namespace
