// CClientSocket against a loopback TLS peer with a CA made at test time.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net_test_support.h"
#include "platform/core/clock.h"
#include "platform/net/client_socket.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "test_ca.h"
#include "tls_test_peer.h"
#include "util/settings.h"

namespace {

// One trusted CA (named by the setting) with good and misnamed server
// certificates, and one CA nobody trusts.
struct Certificates {
    Certificates()
    {
        EnsureApplication();
        std::string folder = MakeTempFolder("ca");
        trusted = std::make_unique<CTestCa>(folder, "tessoran-test");
        stranger = std::make_unique<CTestCa>(folder, "stranger");
        good = trusted->IssueServer("good", "DNS:localhost,IP:127.0.0.1");
        misnamed = trusted->IssueServer("misnamed", "DNS:elsewhere.example");
        untrusted = stranger->IssueServer("untrusted", "DNS:localhost,IP:127.0.0.1");
        WriteSetting("TlsCaFile", trusted->CertFile());
    }
    std::unique_ptr<CTestCa> trusted;
    std::unique_ptr<CTestCa> stranger;
    TestCertificate good, misnamed, untrusted;
};

const Certificates& Certs()
{
    static Certificates certificates;
    return certificates;
}

Bytes U16(uint16_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// A connection with its owner window and a driven clock.
// crypt (owned by the connection) defaults to the client's own cipher object.
struct Client {
    explicit Client(int64_t now = 1000000, qnp::ICrypt* crypt = new qnp::CCryptV1)
        : clock(0, now), socket(L"GameSocket", owner.Window(), crypt, 1, 61440, true, true, clock)
    {
        owner.m_Socket = &socket;
    }

    bool WaitFor(WPARAM code, int count = 1)
    {
        return PumpUntil([&] { return owner.Count(code) >= count; });
    }

    CManualClock clock;
    CTestOwner owner;
    CClientSocket socket;
};

// A message whose body cannot be written.
class CUnwritable : public qnp::CMessage<CUnwritable, qnp::PID_PROTOCOL_STR> {
public:
    void read(qnp::bistream&) override {}
    void write(qnp::bostream&) const override { throw qnp::protocolexception{2}; }
};

TEST(ClientSocket, ReadyOnceAfterHandshakeAndPackagesFlowBothWays)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    std::vector<std::pair<uint16_t, Bytes>> received;
    peer.Serve([&](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        for (int i = 0; i < 2 && connection.ReadPackage(id, body); ++i)
            received.emplace_back(id, body);
        connection.SendPackage(7, {'h', 'i'});
        connection.ReadPackage(id, body);  // until the client closes
    });

    Client client;
    client.socket.Connect("localhost", peer.Port());
    EXPECT_EQ(client.socket.GetHost(), "127.0.0.1");
    // Sent during the handshake: kept, and written once TLS is up.
    EXPECT_TRUE(client.socket.SendJSON(0, "{\"early\":1}"));
    client.owner.m_OnNotify = [&](const Notification& note) {
        if (note.code == SOCKNOTIFY_READY)
            client.socket.SendJSON(0, "{\"ready\":1}");
    };
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_PACKET));
    EXPECT_EQ(client.owner.Count(SOCKNOTIFY_READY), 1);
    EXPECT_EQ(client.socket.GetState(), SOCKSTATE_READY);
    EXPECT_TRUE(client.socket.IsConnected());
    EXPECT_EQ(client.owner.m_Notes.back().id, 7);
    EXPECT_EQ(client.owner.m_Notes.back().body, Bytes({'h', 'i'}));

    client.socket.Close(false);
    peer.Finish();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first, qnp::PID_PROTOCOL_JSON);
    EXPECT_NE(std::string(received[0].second.begin(), received[0].second.end()).find("early"), std::string::npos);
    EXPECT_NE(std::string(received[1].second.begin(), received[1].second.end()).find("ready"), std::string::npos);
}

TEST(ClientSocket, CryptExchangeAfterTheHandshake)
{
    struct Case {
        const char* name;
        bool withCipher;
        uint16_t serverVersion;
        bool sendKeys;
        std::vector<WPARAM> codes;
        uint8_t state;
    };
    const Case cases[] = {
        {"equal_versions_then_keys", true, 1, true, {SOCKNOTIFY_READY, SOCKNOTIFY_READY}, SOCKSTATE_READY},
        {"version_mismatch", true, 2, false, {SOCKNOTIFY_READY, SOCKNOTIFY_CRYPTVER, SOCKNOTIFY_CLOSED}, SOCKSTATE_CLOSED},
        {"no_cipher_object_and_version_0", false, 0, false, {SOCKNOTIFY_READY, SOCKNOTIFY_READY}, SOCKSTATE_READY},
        {"version_mismatch_with_keys_behind_it", true, 2, true, {SOCKNOTIFY_READY, SOCKNOTIFY_CRYPTVER, SOCKNOTIFY_CLOSED}, SOCKSTATE_CLOSED},
    };
    const Bytes keys = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    for (const auto& c : cases) {
        CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
        peer.Serve([&](CPeerConnection& connection) {
            connection.SendPackage(qnp::PID_RESPCRYPTVER, U16(c.serverVersion));
            if (c.sendKeys)
                connection.SendPackage(qnp::PID_RESPCRYPTCODE, keys);
            uint16_t id;
            Bytes body;
            connection.ReadPackage(id, body);
        });
        qnp::CCryptV1* crypt = c.withCipher ? new qnp::CCryptV1 : nullptr;
        Client client(1000000, crypt);
        client.socket.Connect("127.0.0.1", peer.Port());
        ASSERT_TRUE(PumpUntil([&] { return client.owner.Codes().size() >= c.codes.size(); })) << c.name;
        PumpRounds(20);
        EXPECT_EQ(client.owner.Codes(), c.codes) << c.name;
        EXPECT_EQ(client.socket.GetState(), c.state) << c.name;
        if (c.sendKeys && c.state == SOCKSTATE_READY) {  // the server's six words replace the client's own
            EXPECT_EQ(crypt->m_Key, (std::array<uint32_t, 6>{1, 2, 3, 4, 5, 6})) << c.name;
        }
        client.socket.Close(false);
        peer.Finish();
    }
}

TEST(ClientSocket, ConnectsThatFailEndAsErrorsAndKeepTheStateByte)
{
    struct Case {
        const char* name;
        const TestCertificate* certificate;  // null: nothing listens
        std::string host;
    };
    const Case cases[] = {
        {"unresolvable_host", nullptr, "no-such-host.invalid"},
        {"refused_port", nullptr, "127.0.0.1"},
        {"untrusted_certificate", &Certs().untrusted, "localhost"},
        {"certificate_for_another_name", &Certs().misnamed, "localhost"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CTlsTestPeer> peer;
        uint16_t port = RefusingPort();
        if (c.certificate) {
            peer = std::make_unique<CTlsTestPeer>(c.certificate->certFile, c.certificate->keyFile);
            peer->Serve([](CPeerConnection&) { ADD_FAILURE() << "the client accepted the peer"; });
            port = peer->Port();
        }
        Client client;
        client.socket.SetState(SOCKSTATE_LOGIN);
        client.socket.Connect(c.host, port);
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_CLOSED)) << c.name;
        PumpRounds(20);
        EXPECT_EQ(client.owner.Codes(), std::vector<WPARAM>{SOCKNOTIFY_CLOSED}) << c.name;
        EXPECT_EQ(client.owner.m_Notes.back().param0, CLOSE_ERROR) << c.name;
        EXPECT_FALSE(client.socket.IsConnected()) << c.name;
        EXPECT_FALSE(client.socket.SendJSON(0, "{}")) << c.name;
        if (!c.certificate) {  // a failed TCP connect leaves the state byte alone
            EXPECT_EQ(client.socket.GetState(), SOCKSTATE_LOGIN) << c.name;
        }
        client.socket.Close(true);  // the socket is already closed: nothing happens
        EXPECT_EQ(client.owner.m_Notes.size(), 1u) << c.name;
        if (peer) {
            EXPECT_FALSE(peer->Finish()) << c.name;
        }
    }
}

TEST(ClientSocket, KeepAliveEveryFortySecondsOnTheDrivenClock)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    std::vector<uint32_t> ticks;  // written by the peer's thread until tickCount says 3
    std::atomic<size_t> tickCount{0};
    peer.Serve([&](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        while (tickCount < 3 && connection.ReadPackage(id, body))
            if (id == qnp::PID_CHECKACT && body.size() == 4) {
                ticks.push_back(body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24);
                ++tickCount;
            }
    });
    Client client(5000);
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY));

    struct Step {
        int64_t now;
        uint8_t state;
        uint32_t packagesSent;
    };
    const Step steps[] = {
        {5039, SOCKSTATE_LOGIN, 0},      // 39 s after the connect: not yet
        {5040, SOCKSTATE_LOGIN, 1},      // 40 s: one leaves
        {5079, SOCKSTATE_READY, 1},      // other traffic or not, the next is 40 s later
        {5080, SOCKSTATE_READY, 2},
        {5200, SOCKSTATE_CONNECTED, 2},  // never while the handshake state shows
        {5201, SOCKSTATE_LOGIN, 3},
    };
    for (const auto& step : steps) {
        client.clock.SetNow(step.now);
        client.clock.SetTickCount(static_cast<DWORD>(step.now * 7));
        client.socket.SetState(step.state);
        client.socket.SendCheckAct();
        EXPECT_EQ(client.socket.GetPackagesSent(), step.packagesSent) << step.now;
    }
    EXPECT_TRUE(PumpUntil([&] { return tickCount == 3; }));
    client.socket.Close(false);
    peer.Finish();
    EXPECT_EQ(ticks, (std::vector<uint32_t>{5040 * 7, 5080 * 7, 5201 * 7}));
}

TEST(ClientSocket, CloseNotifiesOnceAndAReconnectHandshakesAfresh)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    auto holdOpen = [](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);
    };
    peer.Serve(holdOpen);
    Client client;
    client.socket.Connect("localhost", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY));
    client.socket.Close(true);
    client.socket.Close(true);
    EXPECT_EQ(client.owner.Codes(), (std::vector<WPARAM>{SOCKNOTIFY_READY, SOCKNOTIFY_CLOSED}));
    EXPECT_EQ(client.owner.m_Notes.back().param0, CLOSE_NORMAL);
    EXPECT_EQ(client.socket.GetState(), SOCKSTATE_CLOSED);
    peer.Finish();

    peer.Serve(holdOpen);
    client.socket.Connect("localhost", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY, 2));
    EXPECT_TRUE(client.socket.IsConnected());
    client.socket.Close(false);
    peer.Finish();
}

TEST(ClientSocket, PackagesThatCameWithThePeersCloseArriveBeforeClosed)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    peer.Serve([](CPeerConnection& connection) {
        connection.SendPackage(101, {1});
        connection.SendPackage(102, Bytes(3000, 2));
    });
    Client client;
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_CLOSED));
    peer.Finish();
    EXPECT_EQ(client.owner.Codes(),
              (std::vector<WPARAM>{SOCKNOTIFY_READY, SOCKNOTIFY_PACKET, SOCKNOTIFY_PACKET, SOCKNOTIFY_CLOSED}));
    EXPECT_EQ(client.owner.m_Notes[2].body, Bytes(3000, 2));
    EXPECT_EQ(client.owner.m_Notes.back().param0, CLOSE_NORMAL);
}

TEST(ClientSocket, NestedDeliveryLeavesTheOuterHandlersParametersIntact)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    peer.Serve([](CPeerConnection& connection) {
        connection.SendPackage(101, {1});
        connection.SendPackage(102, {2, 2});
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);  // until the client closes
    });
    Client client;
    client.socket.PauseDispatch();
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return client.socket.GetPackagesReceived() == 2; }));

    auto params = [&] {
        return std::vector<intptr_t>{client.socket.GetParam(0), client.socket.GetParam(1), client.socket.GetParam(2)};
    };
    std::vector<intptr_t> outerBefore, outerAfter;
    uint8_t outerBodyAfter = 0;
    client.owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_PACKET || note.id != 101)
            return;
        outerBefore = params();
        client.socket.DispatchQueue();  // a nested message loop delivers the second package
        outerAfter = params();
        outerBodyAfter = reinterpret_cast<const uint8_t*>(client.socket.GetParam(0))[2];
    };
    client.socket.ResumeDispatch();
    ASSERT_EQ(client.owner.Count(SOCKNOTIFY_PACKET), 2);
    EXPECT_EQ(client.owner.m_Notes.back().id, 102);
    EXPECT_EQ(client.owner.m_Notes.back().body, Bytes({2, 2}));
    EXPECT_EQ(outerAfter, outerBefore);
    EXPECT_EQ(outerBefore[1], 3);  // id and the one body byte
    EXPECT_EQ(outerBodyAfter, 1);
    client.socket.Close(false);
    peer.Finish();
}

TEST(ClientSocket, SendsThatCannotBeFramedReturnFalseAndSendNothing)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    peer.Serve([](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);
    });
    Client client;
    EXPECT_FALSE(client.socket.SendJSON(0, "{}"));  // not connected
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY));

    CUnwritable unwritable;
    EXPECT_FALSE(client.socket.SendProtocol(unwritable));
    EXPECT_FALSE(client.socket.SendJSON(0, std::string(0x8000, 'j')));
    EXPECT_EQ(client.socket.GetPackagesSent(), 0u);
    EXPECT_EQ(client.socket.GetBytesSent(), 0u);
    EXPECT_TRUE(client.socket.SendJSON(0, std::string(0x7FFF, 'j')));
    EXPECT_EQ(client.socket.GetPackagesSent(), 1u);
    client.socket.FlushWait();
    client.socket.Close(false);
    peer.Finish();
}

TEST(ClientSocket, FlushWaitGivesUpWhenThePeerStopsReading)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    std::atomic<bool> clientDone{false};
    peer.Serve([&](CPeerConnection&) {
        while (!clientDone)
            Sleep(5);
    });
    Client client;
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY));
    // More than the kernel's socket buffers can take, so bytes stay behind.
    const std::string text(30000, 'f');
    while (client.socket.GetPendingSendSize() < 32u << 20)
        ASSERT_TRUE(client.socket.SendJSON(0, text));
    client.socket.FlushWait();  // returns although bytes are left
    EXPECT_GT(client.socket.GetPendingSendSize(), 0u);
    EXPECT_TRUE(client.socket.IsConnected());
    clientDone = true;
    client.socket.Close(false);
    peer.Finish();
}

}  // namespace
