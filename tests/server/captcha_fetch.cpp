#include "captcha_fetch.h"

#include <gtest/gtest.h>

#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server_fixture.h"

Captcha FetchCaptcha(CRunningServer& server)
{
    CRawPeer peer(server.LobbyPort());
    EXPECT_TRUE(peer.StartTls());
    qnp::CReqGVC request;
    request.kind = 4;
    EXPECT_TRUE(peer.SendPackage(request));
    qnp::CRespGVC reply;
    EXPECT_TRUE(peer.WaitForPackage(qnp::PID_RESP_GVC, reply));
    Captcha captcha;
    captcha.id = reply.captchaId;
    captcha.answer = server.Server().Registration().Captchas().PeekAnswer(reply.captchaId).value_or("");
    captcha.replyBytes.assign(reinterpret_cast<const char*>(reply.picture.data()), reply.length);
    return captcha;
}
