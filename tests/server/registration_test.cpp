// Registration on the lobby port over loopback TLS: a captcha, then the
// registration, then a login with the new account; a captcha used twice; a
// refusal; and no reply that gives a captcha's answer away.
#include <gtest/gtest.h>

#include <string>

#include "lobby_test_client.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "captcha_fetch.h"
#include "server/login_gate.h"
#include "server/registration.h"
#include "server_fixture.h"

namespace {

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

}  // namespace
