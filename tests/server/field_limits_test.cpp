// Requests with a text beyond its limit against a running server, sent as a
// client that ignores the limits would send them: each is answered at once
// with its own refusal (the registration's verdict for that text, the
// password change's result, the file request's refusal, the login's result
// 1 and close), a login too long for a frame too, which is read past while
// another account logs in. A text at its limit is still taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "overlong_messages.h"
#include "captcha_fetch.h"
#include "raw_peer.h"
#include "server/lobby_login.h"
#include "server/login_gate.h"
#include "server/package_io.h"
#include "server/password_change.h"
#include "server/registration.h"
#include "server_fixture.h"

namespace {

// Every answer comes at once: this only bounds a run that lacks them.
constexpr int ANSWER_WAIT_MS = 5000;
constexpr uint32_t REQUEST_ID = 77;
const std::string MACHINE_ID(32, 'a');

// A package as the frame has it before the crypt change, whatever its
// length: the 5-byte prefix, the id and the body.
std::vector<uint8_t> FrameOfAnyLength(const qnp::IProtocol& message)
{
    std::vector<uint8_t> frame(5 + MAX_REFUSED_PACKAGE_LEN);
    qnp::bostream out(frame.data() + 5, frame.size() - 5);
    out << message.id();
    message.write(out);
    const auto length = static_cast<uint32_t>(out.tell());
    frame.resize(5 + length);
    frame[0] = 0xFF;
    for (int i = 0; i < 4; ++i)
        frame[1 + i] = static_cast<uint8_t>(length >> (8 * i));
    return frame;
}

// The result of the answer with Answer's id; -1 when none came within waitMs.
using AnswerReader = std::function<int(CRawPeer& peer, int waitMs)>;

template <class Answer>
AnswerReader ResultOf(uint8_t Answer::*result)
{
    return [result](CRawPeer& peer, int waitMs) {
        Answer answer;
        return peer.WaitForPackage(Answer::ID, answer, waitMs) ? static_cast<int>(answer.*result) : -1;
    };
}

// The flag of the first data chunk, which must be REQUEST_ID's (4: refused).
int ChunkFlag(CRawPeer& peer, int waitMs)
{
    qnp::CRespFileData chunk;
    if (!peer.WaitForPackage(qnp::PID_RESPFILEDATA, chunk, waitMs))
        return -1;
    EXPECT_EQ(chunk.requestId, REQUEST_ID);
    return chunk.more;
}

// The login's refusal carries its text, and the session closes behind it.
int OverlongLoginResult(CRawPeer& peer, int waitMs)
{
    qnp::CRespLobbyLogin reply;
    if (!peer.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply, waitMs))
        return -1;
    EXPECT_EQ(reply.text, LOGIN_TEXT_FIELD_TOO_LONG);
    EXPECT_TRUE(peer.WaitForClose());
    return reply.result;
}

enum class Port { Lobby, Update };

struct Case {
    std::string name;
    Port port = Port::Lobby;
    std::string account;  // logs in first with this account (password "pw")
    std::shared_ptr<qnp::IProtocol> request;
    AnswerReader answer;
    int expected = 0;
};

std::shared_ptr<COverlongRegister> Registration()
{
    auto request = std::make_shared<COverlongRegister>();
    request->userName = "界限者";
    request->password = "Secret99";
    request->email = "limits@example.cn";
    request->question = "您最喜爱的书是什么?";
    request->answer = "红楼梦";
    request->realName = "王界限";
    request->idCard = "11010119900101123X";
    request->phone = "13800000077";
    request->referrer = "";
    request->machineId = MACHINE_ID;
    request->captchaText = "abcd";
    return request;
}

// A registration with text filled with length bytes.
Case RegistrationWith(const char* name, std::string qnp::CReqRegister::*text, size_t length, uint8_t verdict)
{
    auto request = Registration();
    ((*request).*text).assign(length, '7');
    return {name, Port::Lobby, {}, request, ResultOf<qnp::CRespRegister>(&qnp::CRespRegister::result), verdict};
}

// A password change of account with text filled with length bytes.
Case ChangeWith(const char* name, const std::string& account, std::string qnp::CReqChangePwd::*text, size_t length,
                uint8_t result)
{
    auto request = std::make_shared<COverlongChangePwd>();
    request->oldPassword = "pw";
    request->newPassword = "newpass1";
    ((*request).*text).assign(length, 'x');
    return {name, Port::Lobby, account, request, ResultOf<qnp::CRespChangePwd>(&qnp::CRespChangePwd::result), result};
}

template <class Request>
std::shared_ptr<Request> FileRequest(const std::string& path)
{
    auto request = std::make_shared<Request>();
    request->requestId = REQUEST_ID;
    request->path = path;
    return request;
}

}  // namespace

TEST(ServerFieldLimits, EveryTextBeyondItsLimitIsAnsweredAtOnceWithItsOwnRefusal)
{
    const std::vector<std::string> changers = {"limits-old", "limits-new", "limits-extra1", "limits-extra2"};
    for (const std::string& account : changers)
        ASSERT_NE(AddTestAccount(account, "pw"), 0u);
    ASSERT_NE(AddTestAccount("limits-files", "pw"), 0u);
    ASSERT_NE(AddTestAccount("limits-bystander", "pw"), 0u);
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    using Register = qnp::CReqRegister;
    using Change = qnp::CReqChangePwd;
    std::vector<Case> cases = {
        RegistrationWith("registration: user name of 61 bytes", &Register::userName, 61, REGISTER_BAD_NAME),
        RegistrationWith("registration: password of 61 bytes", &Register::password, 61, REGISTER_BAD_PASSWORD),
        RegistrationWith("registration: e-mail of 151 bytes", &Register::email, 151, REGISTER_BAD_EMAIL),
        RegistrationWith("registration: question of 91 bytes", &Register::question, 91, REGISTER_BAD_ANSWER),
        RegistrationWith("registration: answer of 91 bytes", &Register::answer, 91, REGISTER_BAD_ANSWER),
        RegistrationWith("registration: real name of 61 bytes", &Register::realName, 61, REGISTER_BAD_REAL_NAME),
        RegistrationWith("registration: ID card of 55 bytes", &Register::idCard, 55, REGISTER_BAD_ID_CARD),
        RegistrationWith("registration: phone of 21 bytes", &Register::phone, 21, REGISTER_BAD_PHONE),
        RegistrationWith("registration: referrer of 61 bytes", &Register::referrer, 61, REGISTER_UNKNOWN_REFERRER),
        RegistrationWith("registration: machine id of 51 bytes", &Register::machineId, 51, REGISTER_TEXT),
        RegistrationWith("registration: spare text of 40 bytes", &Register::extra, 40, REGISTER_TEXT),
        RegistrationWith("registration: captcha text of 21 bytes", &Register::captchaText, 21, REGISTER_BAD_CAPTCHA),
        ChangeWith("password change: old password of 61 bytes", changers[0], &Change::oldPassword, 61,
                   CHANGE_PASSWORD_WRONG_OLD),
        ChangeWith("password change: new password of 61 bytes", changers[1], &Change::newPassword, 61,
                   CHANGE_PASSWORD_BAD_NEW),
        ChangeWith("password change: first spare text of 51 bytes", changers[2], &Change::extra1, 51,
                   CHANGE_PASSWORD_NOT_ALLOWED),
        ChangeWith("password change: second spare text of 40 bytes", changers[3], &Change::extra2, 40,
                   CHANGE_PASSWORD_NOT_ALLOWED),
        {"game port: data request with a path of 305 bytes", Port::Lobby, "limits-files",
         FileRequest<COverlongFileRequest<qnp::CReqFileData>>("html/" + std::string(300, 'p')), ChunkFlag, 4},
        {"update port: data request with a path of 256 bytes", Port::Update, {},
         FileRequest<COverlongFileRequest<qnp::CReqFileData>>(std::string(256, 'p')), ChunkFlag, 4},
        {"update port: information request with a path of 256 bytes", Port::Update, {},
         FileRequest<COverlongFileRequest<qnp::CReqFileInfo>>(std::string(256, 'p')),
         ResultOf<qnp::CRespFileInfo>(&qnp::CRespFileInfo::result), 1},
    };
    // A login too long for a frame: sent in two halves, with another
    // account's login between them.
    auto hugeLogin = std::make_shared<COverlongLogin>();
    hugeLogin->kind = 2;
    hugeLogin->account = "limits-bystander";
    hugeLogin->password = "pw";
    hugeLogin->machineId = std::string(70000, 'm');
    cases.push_back({"login with a machine id of 70,000 bytes", Port::Lobby, {}, hugeLogin, OverlongLoginResult,
                     LOGIN_TEXT});
    // At its limit a text is taken as usual.
    const Captcha captcha = FetchCaptcha(server);
    auto atLimit = Registration();
    atLimit->userName = "界限内";
    atLimit->machineId = std::string(50, 'b');
    atLimit->captchaId = captcha.id;
    atLimit->captchaText = captcha.answer;
    cases.push_back({"registration: machine id of 50 bytes, the longest allowed", Port::Lobby, {}, atLimit,
                     ResultOf<qnp::CRespRegister>(&qnp::CRespRegister::result), REGISTER_OK});

    std::vector<std::unique_ptr<CRawPeer>> peers;
    std::vector<uint8_t> hugeLoginRest;
    CRawPeer* hugeLoginPeer = nullptr;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto peer = std::make_unique<CRawPeer>(row.port == Port::Lobby ? server.LobbyPort() : server.UpdatePort());
        if (!row.account.empty()) {
            qnp::CRespLobbyLogin login;
            ASSERT_TRUE(SendAccountLogin(*peer, row.account, "pw", MACHINE_ID));
            ASSERT_TRUE(peer->WaitForPackage(qnp::PID_RESPLOBBYLOGIN, login));
            ASSERT_EQ(login.result, LOGIN_OK);
        } else {
            ASSERT_TRUE(peer->StartTls());
        }
        if (row.request == hugeLogin) {
            qnp::CReqLobbyVersion version;
            version.version = 0x01000001;
            std::vector<uint8_t> frame = FrameOfAnyLength(*hugeLogin);
            ASSERT_GT(frame.size(), MAX_PACKAGE_LEN);
            hugeLoginRest.assign(frame.begin() + frame.size() / 2, frame.end());
            frame.resize(frame.size() / 2);
            ASSERT_TRUE(peer->SendPackage(version));
            peer->SendTlsBytes(frame);  // a server that closes at the prefix makes this fail
            hugeLoginPeer = peer.get();
        } else {
            ASSERT_TRUE(peer->SendPackage(*row.request));
        }
        peers.push_back(std::move(peer));
    }
    // The server goes on serving meanwhile.
    CRawPeer bystander(server.LobbyPort());
    qnp::CRespLobbyLogin login;
    ASSERT_TRUE(SendAccountLogin(bystander, "limits-bystander", "pw", MACHINE_ID));
    ASSERT_TRUE(bystander.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, login));
    EXPECT_EQ(login.result, LOGIN_OK);
    hugeLoginPeer->SendTlsBytes(hugeLoginRest);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        EXPECT_EQ(cases[i].answer(*peers[i], std::max<int>(0, static_cast<int>(left.count()))), cases[i].expected);
    }
}
