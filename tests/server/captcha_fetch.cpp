/*
 * Test helpers that open their own TLS connection to the server's lobby port from a given source
 * address, ask for a captcha and read the reply. The reply's id is paired with the answer read
 * directly from the server's captcha store. FetchCaptchaWithin repeats the fetch until a non-zero
 * id comes, and Register sends a request built by RegistrationRequest over a fresh connection in
 * the same way.
 */
#include "captcha_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "raw_peer.h"
#include "server_fixture.h"

Captcha FetchCaptcha(CRunningServer& server, const std::string& from)
{
    CRawPeer peer(server.LobbyPort(), from);
    EXPECT_TRUE(peer.StartTls());
    qnp::CReqGVC request;
    request.kind = 4;
    EXPECT_TRUE(peer.SendPackage(request));
    qnp::CRespGVC reply;
    EXPECT_TRUE(peer.WaitForPackage(qnp::PID_RESP_GVC, reply));
    Captcha captcha;
    captcha.id = reply.captchaId;
    // An id that the store does not know gives an empty answer.
    captcha.answer = server.Server().Registration().Captchas().PeekAnswer(reply.captchaId).value_or("");
    captcha.replyBytes.assign(reinterpret_cast<const char*>(reply.picture.data()), reply.length);
    return captcha;
}

Captcha FetchCaptchaWithin(CRunningServer& server, const std::string& from, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Captcha captcha = FetchCaptcha(server, from);
    // There is always at least one fetch, even when timeoutMs is zero or negative. With 120 ms,
    // fetches start near 0, 50, 100 and 150 ms, plus the time each fetch takes.
    while (captcha.id == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        captcha = FetchCaptcha(server, from);
    }
    return captcha;
}

qnp::CReqRegister RegistrationRequest(const std::string& name, const std::string& phone, const Captcha& captcha)
{
    qnp::CReqRegister request;
    request.userName = name;
    request.password = "Secret99";
    request.email = "player@example.cn";
    request.realName = "王小明";
    request.idCard = "11010119900101123X";
    request.phone = phone;
    request.machineId = "0123456789abcdef0123456789abcdef";
    request.captchaId = captcha.id;
    request.captchaText = captcha.answer;
    return request;
}

qnp::CRespRegister Register(CRunningServer& server, const qnp::CReqRegister& request, const std::string& from)
{
    CRawPeer peer(server.LobbyPort(), from);
    EXPECT_TRUE(peer.StartTls());
    EXPECT_TRUE(peer.SendPackage(request));
    qnp::CRespRegister reply;
    EXPECT_TRUE(peer.WaitForPackage(qnp::PID_RESPREGISTER, reply));
    return reply;
}
