// Registration on the lobby port over loopback TLS: a captcha, then the
// registration, then a login with the new account; a captcha used twice; a
// refusal; no reply that gives a captcha's answer away; a user at an
// address a hostile peer shares with him, whom no burst of pictures, no
// requests without a captcha and no flood of logins filling the address's
// share of the password workers keep out once they end; a user's captcha
// outliving pictures asked at many other addresses; a banned address's
// requests with a new machine id each, which leave the desk no record; and
// a registration during a flood of logins from fresh addresses, hashed
// before the flood's checks and never dropped for a newcomer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "captcha_fetch.h"
#include "lobby_test_client.h"
#include "net_test_support.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/account_store.h"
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

// A peer at a shared address asks for 310 pictures on 62 connections, 5
// each; once it stops, a user there gets a picture within a refill of the
// address's bucket (10 s is a hang guard, far beyond it), and a user at
// another address gets one at once.
TEST(Registration, ABurstOfPicturesOnManyConnectionsHoldsItsAddressBackOnlyUntilARefill)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    const std::string shared = "127.0.0.21";
    qnp::CReqGVC picture;
    picture.kind = 4;
    int drawn = 0;
    for (int connection = 0; connection < 62; ++connection) {
        CRawPeer peer(server.LobbyPort(), shared);
        ASSERT_TRUE(peer.StartTls());
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(peer.SendPackage(picture));
        int replies = 0;
        ASSERT_TRUE(ReadUntil({{&peer,
                                [&](uint16_t id, qnp::bistream& body) {
                                    if (id != qnp::PID_RESP_GVC)
                                        return;
                                    qnp::CRespGVC reply;
                                    reply.read(body);
                                    ++replies;
                                    drawn += reply.length != 0 ? 1 : 0;
                                }}},
                              [&] { return replies == 5; }));
    }
    EXPECT_LT(drawn, 310) << "the address's pictures ran out";
    EXPECT_NE(FetchCaptcha(server, "127.0.0.22").id, 0u) << "another address";

    const Captcha captcha = FetchCaptchaWithin(server, shared, 10000);
    ASSERT_NE(captcha.id, 0u) << "a picture for the user at the peer's address";
    EXPECT_EQ(Register(server, RegistrationRequest("图片后用户", "13800000021", captcha), shared).result, REGISTER_OK);
}

// A user holds a captcha while ten other addresses ask for twenty pictures
// each, four times what the (here small) store holds: the user's right
// answer is heard.
TEST(Registration, PicturesFromManyAddressesLeaveAUsersCaptchaAlive)
{
    CServerOptions options = TestServerOptions();
    options.registrationLimits.captchasHeld = 50;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());
    const Captcha captcha = FetchCaptcha(server, "127.0.0.31");
    ASSERT_NE(captcha.id, 0u);
    qnp::CReqGVC picture;
    picture.kind = 4;
    for (int address = 1; address <= 10; ++address) {
        for (int connection = 0; connection < 4; ++connection) {
            CRawPeer peer(server.LobbyPort(), "127.0.3." + std::to_string(address));
            ASSERT_TRUE(peer.StartTls());
            ASSERT_TRUE(SendEachAnswered(peer, picture, qnp::PID_RESP_GVC, 5));
        }
    }
    ASSERT_EQ(server.Server().Registration().Captchas().Size(), 50u) << "the store is full";
    EXPECT_EQ(Register(server, RegistrationRequest("久候用户", "13800000031", captcha), "127.0.0.31").result,
              REGISTER_OK);
}

// With the only password worker held and the shared address's one place in
// the hash queue taken by a login at a new name, ten registrations there
// (from ten machines) are refused as busy; the login leaves, and a
// registration queued in its place leaves before its hashes. None made an
// account, so a user there registers though the address may make only one
// an hour here.
TEST(Registration, RegistrationsThatMadeNoAccountLeaveTheAddressItsRate)
{
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw login frames without CRC
    options.hashThreads = 1;
    options.maxHashJobsPerAddress = 1;
    options.registrationLimits.registrationsPerAddress = 1;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());
    const std::string shared = "127.0.0.41";
    CHashWorkers& hashing = server.Server().Hashing();
    CWorkerHold hold(server.Server());
    ASSERT_TRUE(hold.Held());
    auto leave = [&](CRawPeer& peer) {
        ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == 1; }));
        peer.EndAbruptly();
        ASSERT_TRUE(peer.WaitForClose());
        ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == 0; }));
    };
    {
        CRawPeer login(server.LobbyPort(), shared);
        ASSERT_TRUE(SendAccountLogin(login, "无此账号甲", "wrong-password", ""));
        ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == 1; }));
        for (int i = 0; i < 10; ++i) {
            qnp::CReqRegister request = RegistrationRequest("排队注册者", "13800000041", FetchCaptcha(server, shared));
            request.machineId = std::string(31, 'a') + std::to_string(i);
            EXPECT_EQ(Register(server, request, shared).result, REGISTER_BUSY) << i;
        }
        leave(login);
    }
    {
        CRawPeer peer(server.LobbyPort(), shared);
        ASSERT_TRUE(peer.StartTls());
        ASSERT_TRUE(peer.SendPackage(RegistrationRequest("排队注册者", "13800000041", FetchCaptcha(server, shared))));
        leave(peer);
    }
    hold.Open();
    EXPECT_EQ(Register(server, RegistrationRequest("排队注册者", "13800000041", FetchCaptcha(server, shared)), shared)
                  .result,
              REGISTER_OK);
}

// Twenty requests without a captcha from a shared address; a user there
// then mistypes a captcha and is told so (13, on which the registration
// program fetches the next picture), and registers with the next one.
TEST(Registration, AMistypedCaptchaIsToldAsSuchWhateverItsAddressSentBefore)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    const std::string shared = "127.0.0.51";
    qnp::CReqRegister noCaptcha;
    noCaptcha.userName = "闯入者";
    noCaptcha.password = "Secret99";
    CRawPeer peer(server.LobbyPort(), shared);
    ASSERT_TRUE(peer.StartTls());
    ASSERT_TRUE(SendEachAnswered(peer, noCaptcha, qnp::PID_RESPREGISTER, 20));

    qnp::CReqRegister mistyped = RegistrationRequest("误输用户", "13800000051", FetchCaptcha(server, shared));
    mistyped.captchaText = "????";
    EXPECT_EQ(Register(server, mistyped, shared).result, REGISTER_BAD_CAPTCHA);
    EXPECT_EQ(Register(server, RegistrationRequest("误输用户", "13800000051", FetchCaptcha(server, shared)), shared)
                  .result,
              REGISTER_OK);
}

// An address the administrator banned sends 500 registrations, each with a
// machine id of its own: each is refused with 98, and the desk keeps no
// record of any.
TEST(Registration, ABannedAddressVaryingItsMachineIdLeavesTheDeskNoRecord)
{
    const std::string banned = "127.0.0.61";
    {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
        ASSERT_EQ(store.SetBanned(BanKind::Address, banned, true), BanChange::Done);
    }
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    qnp::CReqRegister request = RegistrationRequest("被禁者", "13800000061", Captcha{});
    CRawPeer peer(server.LobbyPort(), banned);
    ASSERT_TRUE(peer.StartTls());
    int refused = 0;
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 50; ++i) {
            request.machineId = std::to_string(1000000 + batch * 50 + i) + std::string(25, 'b');
            ASSERT_TRUE(peer.SendPackage(request));
        }
        ASSERT_TRUE(ReadUntil({{&peer,
                                [&](uint16_t id, qnp::bistream& body) {
                                    qnp::CRespRegister reply;
                                    if (id != qnp::PID_RESPREGISTER)
                                        return;
                                    reply.read(body);
                                    refused += reply.result == REGISTER_TEXT ? 1 : 0;
                                }}},
                              [&] { return refused == (batch + 1) * 50; }));
    }
    size_t records = SIZE_MAX;
    ASSERT_TRUE(server.OnLoop([&](CServer& running) { records = running.Registration().Records(); }));
    EXPECT_EQ(records, 0u);
}

// Whether the server has closed peer's connection; what came before is read past.
bool Closed(CRawPeer& peer)
{
    peer.ReadPackages(SIZE_MAX, [](uint16_t, qnp::bistream&) {});
    return !peer.IsOpen();
}

// While the only password worker is held, logins at new names with wrong
// passwords, each from a fresh address, fill the clean lane and, with a
// registration that passed its captcha, the table of sessions not logged
// in. Newcomers, each such a login, take the places of the oldest logins
// queued, never the registration's, and a picture given before the flood is
// still good once it has passed. A job in the suspect lane, queued
// behind them all, then holds the worker again once the lanes before it
// have had their turns: the account is made by then, while most of the
// flood still waits.
TEST(Registration, AFloodOfLoginsFromFreshAddressesNeitherHoldsBackNorPushesOutARegistration)
{
    constexpr size_t FLOOD = 16;
    constexpr size_t NEWCOMERS = 3;
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw logins frame without CRC
    options.hashThreads = 1;
    options.maxUnloggedSessions = FLOOD + 1;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.LobbyPort();
    CHashWorkers& hashing = server.Server().Hashing();
    const std::string user = "127.0.0.71";
    const Captcha captcha = FetchCaptcha(server, user);
    ASSERT_NE(captcha.id, 0u);
    // Another user has its picture (asked for on a connection of its own, as
    // the registration program does) and types the answer meanwhile.
    const std::string typing = "127.0.0.72";
    const Captcha typed = FetchCaptcha(server, typing);
    ASSERT_NE(typed.id, 0u);

    CWorkerHold hold(server.Server());
    ASSERT_TRUE(hold.Held());
    std::vector<std::unique_ptr<CRawPeer>> flood;
    auto floodLogin = [&] {
        const std::string n = std::to_string(flood.size() + 1);
        flood.push_back(std::make_unique<CRawPeer>(port, "127.0.7." + n));
        return SendAccountLogin(*flood.back(), "洪流" + n, "wrong-password", "");
    };
    for (size_t i = 0; i < FLOOD; ++i)
        ASSERT_TRUE(floodLogin());
    ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == FLOOD; }));
    CRawPeer registering(port, user);
    ASSERT_TRUE(registering.StartTls());
    ASSERT_TRUE(registering.SendPackage(RegistrationRequest("洪流中注册者", "13800000071", captcha)));
    ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == FLOOD + 1; }));

    for (size_t i = 0; i < NEWCOMERS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(floodLogin());
        ASSERT_TRUE(PumpUntil([&] { return Closed(*flood[i]) || Closed(registering); }));
        ASSERT_FALSE(Closed(registering)) << "the registration gave way to a newcomer";
        ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == FLOOD + 1; }));
    }

    CWorkerHold behind(server.Server(), CWorkerHold::Start::Queued, HashLane::Suspect);
    ASSERT_TRUE(behind.Held());
    hold.Open();
    ASSERT_TRUE(behind.Runs());
    // The registration's outcome, posted to the loop before, has been dealt with.
    ASSERT_TRUE(server.OnLoop([](CServer&) {}));
    {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
        EXPECT_TRUE(store.FindAccount("洪流中注册者")) << "the registration waited behind the flood";
    }
    EXPECT_GE(hashing.Waiting(), FLOOD - CHashWorkers::SHARE_PASSES) << "most of the flood still waits";
    behind.Open();
    qnp::CRespRegister reply;
    ASSERT_TRUE(registering.WaitForPackage(qnp::PID_RESPREGISTER, reply));
    EXPECT_EQ(reply.result, REGISTER_OK);
    for (size_t i = NEWCOMERS; i < flood.size(); ++i)
        EXPECT_EQ(LoginReplyResult(*flood[i]), LOGIN_TEXT) << "login " << i << " is answered in the end";
    EXPECT_EQ(Register(server, RegistrationRequest("洪流中输入者", "13800000072", typed), typing).result, REGISTER_OK)
        << "the picture given during the flood is still good";
}

}  // namespace
