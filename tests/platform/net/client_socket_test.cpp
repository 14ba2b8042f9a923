// CClientSocket against a loopback TLS peer with a CA made at test time.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>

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
        intptr_t reason;
    };
    const Case cases[] = {
        {"unresolvable_host", nullptr, "no-such-host.invalid", CLOSE_ERROR},
        {"refused_port", nullptr, "127.0.0.1", CLOSE_ERROR},
        {"untrusted_certificate", &Certs().untrusted, "localhost", CLOSE_CERTIFICATE},
        {"certificate_for_another_name", &Certs().misnamed, "localhost", CLOSE_CERTIFICATE},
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
        EXPECT_EQ(client.owner.m_Notes.back().param0, c.reason) << c.name;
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

// The trusted certificates come from OpenSSL's default places: its bundle
// file as well as its hashed folder, or what the environment names instead.
// The folder is read only when a chain asks for it, so what the store holds
// at once is the file's certificates.
TEST(ClientSocket, TrustedCertificatesComeFromTheDefaultFileAndFolder)
{
    const auto certificatesIn = [](const std::string& file) {
        TlsContextPtr context(SSL_CTX_new(TLS_client_method()));
        SSL_CTX_load_verify_file(context.get(), file.c_str());
        ERR_clear_error();
        return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get())));
    };
    const auto held = [] {
        TlsContextPtr context = CreateClientTlsContext("");
        return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get())));
    };
    struct Variable {
        const char* name;
        std::optional<std::string> old;
    };
    std::vector<Variable> saved;
    for (const char* name : {X509_get_default_cert_file_env(), X509_get_default_cert_dir_env()}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    // A system without the hashed folder.
    setenv(X509_get_default_cert_dir_env(), MakeTempFolder("no-hashed-folder").c_str(), 1);

    unsetenv(X509_get_default_cert_file_env());
    const int bundle = certificatesIn(X509_get_default_cert_file());
    if (bundle > 0) {
        EXPECT_EQ(held(), bundle);
    }
    setenv(X509_get_default_cert_file_env(), Certs().trusted->CertFile().c_str(), 1);
    EXPECT_EQ(held(), 1);

    for (const Variable& variable : saved) {
        if (variable.old)
            setenv(variable.name, variable.old->c_str(), 1);
        else
            unsetenv(variable.name);
    }
}

// Connects a client to a peer serving certificate and holds the connection
// until it is ready or closed; reports whether TLS came up and on which context.
struct Handshake {
    bool ready = false;
    const SSL_CTX* context = nullptr;
    const SSL_CTX* contextAtConnect = nullptr;  // right after Connect returned
};

Handshake HandshakeWith(const TestCertificate& certificate)
{
    CTlsTestPeer peer(certificate.certFile, certificate.keyFile);
    peer.Serve([](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);  // until the client closes
    });
    Client client;
    client.socket.Connect("localhost", peer.Port());
    const SSL_CTX* atConnect = client.socket.GetTlsContext();
    EXPECT_TRUE(PumpUntil([&] { return client.owner.Count(SOCKNOTIFY_READY) + client.owner.Count(SOCKNOTIFY_CLOSED) > 0; }));
    Handshake handshake{client.owner.Count(SOCKNOTIFY_READY) == 1, client.socket.GetTlsContext(), atConnect};
    client.socket.Close(false);
    peer.Finish();
    return handshake;
}

// Loading the trusted certificates costs tens of milliseconds: a connect
// leaves it until TCP is up, so a program that connects as it starts shows
// its window first.
TEST(ClientSocket, TheTlsObjectIsMadeOnceTcpIsUpNotAtConnect)
{
    const Handshake handshake = HandshakeWith(Certs().good);
    EXPECT_EQ(handshake.contextAtConnect, nullptr);
    EXPECT_TRUE(handshake.ready);
    EXPECT_EQ(handshake.context, SharedClientTlsContext().get());
}

TEST(ClientSocket, ConnectionsShareOneTlsContextUntilTheCaFileChanges)
{
    const std::string trustedFile = Certs().trusted->CertFile();

    // Two connections up at once use one context, the process's shared one.
    CTlsTestPeer first(Certs().good.certFile, Certs().good.keyFile), second(Certs().good.certFile, Certs().good.keyFile);
    auto holdOpen = [](CPeerConnection& connection) {
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);
    };
    first.Serve(holdOpen);
    second.Serve(holdOpen);
    Client a, b;
    a.socket.Connect("localhost", first.Port());
    b.socket.Connect("localhost", second.Port());
    ASSERT_TRUE(a.WaitFor(SOCKNOTIFY_READY));
    ASSERT_TRUE(b.WaitFor(SOCKNOTIFY_READY));
    TlsContextPtr shared = SharedClientTlsContext();
    ASSERT_NE(a.socket.GetTlsContext(), nullptr);
    EXPECT_EQ(a.socket.GetTlsContext(), b.socket.GetTlsContext());
    EXPECT_EQ(a.socket.GetTlsContext(), shared.get());
    a.socket.Close(false);
    b.socket.Close(false);
    first.Finish();
    second.Finish();

    // The setting names another file (the same CA): a new context, which still trusts the peer.
    const std::string copy = MakeTempFolder("ca-copy") + "/ca.pem";
    std::filesystem::copy_file(trustedFile, copy);
    ASSERT_TRUE(WriteSetting("TlsCaFile", copy));
    Handshake renamed = HandshakeWith(Certs().good);
    EXPECT_TRUE(renamed.ready);
    EXPECT_NE(renamed.context, shared.get());  // shared is still held, so its address is not reused

    // The file is replaced by one naming a CA that never signed the peer: the
    // next connection is built on it and fails closed.
    std::filesystem::copy_file(Certs().stranger->CertFile(), copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(HandshakeWith(Certs().good).ready);

    ASSERT_TRUE(WriteSetting("TlsCaFile", trustedFile));
    EXPECT_TRUE(HandshakeWith(Certs().good).ready);
}

TEST(ClientSocket, KeepAliveEveryFortySecondsOfTicksWhateverTheCalendarDoes)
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
    // The tick count wraps 65.5 s after the connect.
    const DWORD connectTick = 0xFFFF0000u;
    Client client(5000);
    client.clock.SetTickCount(connectTick);
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY));

    struct Step {
        const char* name;
        DWORD sinceConnect;  // milliseconds
        int64_t now;         // calendar seconds
        uint8_t state;
        uint32_t packagesSent;
    };
    const Step steps[] = {
        {"39.999_s_not_yet", 39999, 5039, SOCKSTATE_LOGIN, 0},
        {"40_s_one_leaves", 40000, 5040, SOCKSTATE_LOGIN, 1},
        {"next_not_before_40_s_more", 79999, 5079, SOCKSTATE_READY, 1},
        {"calendar_set_back_an_hour_across_the_tick_wrap", 80000, 1480, SOCKSTATE_READY, 2},
        {"calendar_jump_forward_hurries_nothing", 81000, 90000, SOCKSTATE_READY, 2},
        {"never_while_the_handshake_state_shows", 200000, 90119, SOCKSTATE_CONNECTED, 2},
        {"due_again_in_a_ready_state", 201000, 90120, SOCKSTATE_LOGIN, 3},
    };
    for (const auto& step : steps) {
        client.clock.SetNow(step.now);
        client.clock.SetTickCount(connectTick + step.sinceConnect);
        client.socket.SetState(step.state);
        client.socket.SendCheckAct();
        EXPECT_EQ(client.socket.GetPackagesSent(), step.packagesSent) << step.name;
    }
    EXPECT_TRUE(PumpUntil([&] { return tickCount == 3; }));
    client.socket.Close(false);
    peer.Finish();
    EXPECT_EQ(ticks, (std::vector<uint32_t>{connectTick + 40000, connectTick + 80000, connectTick + 201000}));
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
    client.socket.Connect("127.0.0.1", peer.Port());
    client.socket.PauseDispatch();  // every connect starts with dispatch on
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
    ASSERT_EQ(outerBefore.size(), 3u);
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

// Waits, without pumping the client's events, until the peer has written
// bytes or its writes stall on full socket buffers, so that the client's next
// read event finds a backlog.
void WaitForPeerBacklog(const std::atomic<size_t>& written, size_t bytes)
{
    size_t last = 0;
    int stalledRounds = 0;
    for (int round = 0; round < 3000 && written < bytes && stalledRounds < 200; ++round) {
        Sleep(1);
        const size_t now = written;
        stalledRounds = now == last ? stalledRounds + 1 : 0;
        last = now;
    }
}

uint32_t SequenceOf(const Bytes& body)
{
    return body.size() < 4 ? ~0u : body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
}

// The descriptor of this process's connection to 127.0.0.1:port, -1 without one.
int DescriptorConnectedTo(uint16_t port)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

// Waits, with a hang guard, until the next TLS record lies whole in the
// receive queue of fd (a record's 5-byte header ends with its body's
// length), so that a TLS read there gives its bytes at once.
bool WaitForWholeRecord(int fd)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        uint8_t header[5];
        int queued = 0;
        if (recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof header) &&
            ioctl(fd, FIONREAD, &queued) == 0 &&
            static_cast<size_t>(queued) >= sizeof header + (static_cast<size_t>(header[3]) << 8 | header[4]))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Wakes at the first bytes; a record still coming in is looked at again shortly.
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 1) > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// Lets a writer go on package by package, each once the reader allows it.
class CPackageGate {
public:
    // The packages before count may be written.
    void Allow(uint32_t count)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Allowed = count;
        }
        m_Changed.notify_all();
    }
    // Waits until package sequence may be written; false after a hang guard.
    bool WaitFor(uint32_t sequence)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Allowed > sequence; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint32_t m_Allowed = 1;
};

TEST(ClientSocket, AFloodIsReadABoundedShareAtATimeAndArrivesInOrder)
{
    constexpr uint32_t FLOOD_PACKAGES = 1500;
    constexpr uint16_t FLOOD_ID = 300;
    struct Case {
        const char* name;
        bool peerClosesAfterwards;
    };
    for (const Case& c : {Case{"peer_stays_open", false}, Case{"peer_closes_behind_the_flood", true}}) {
        // Each package of the flood is one TLS record, written once the
        // client has read the one before it; before the client reads on,
        // the record lies whole in its socket. So every read event finds
        // more waiting, and only the client's own limit ends it, while the
        // kernel has to hold one record at a time: it takes that much from
        // any socket, even with TCP memory so short that each socket may
        // queue only a few KiB.
        CPackageGate gate;
        CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
        peer.Serve([&](CPeerConnection& connection) {
            for (uint32_t sequence = 0; sequence < FLOOD_PACKAGES; ++sequence) {
                Bytes body(1000, static_cast<uint8_t>(sequence));
                for (int i = 0; i < 4; ++i)
                    body[static_cast<size_t>(i)] = static_cast<uint8_t>(sequence >> (8 * i));
                if (!gate.WaitFor(sequence) || !connection.SendPackage(FLOOD_ID, body))
                    return;
            }
            uint16_t id;
            Bytes body;
            if (!c.peerClosesAfterwards)
                connection.ReadPackage(id, body);  // until the client closes
        });
        Client client;
        int fd = -1;
        uint32_t delivered = 0;
        bool fed = true;  // until a wait for the next record fails
        client.owner.m_OnNotify = [&](const Notification& note) {
            if (note.code == SOCKNOTIFY_READY) {
                fd = DescriptorConnectedTo(peer.Port());
            } else if (note.code == SOCKNOTIFY_PACKET && note.id == FLOOD_ID && ++delivered < FLOOD_PACKAGES && fed) {
                gate.Allow(delivered + 1);
                fed = fd >= 0 && WaitForWholeRecord(fd);
            }
        };
        client.socket.Connect("127.0.0.1", peer.Port());
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY)) << c.name;
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_PACKET, FLOOD_PACKAGES)) << c.name;
        ASSERT_TRUE(fed) << c.name << ": the next package never lay whole in the client's socket";
        if (c.peerClosesAfterwards) {
            ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_CLOSED)) << c.name;
            EXPECT_EQ(client.owner.m_Notes.back().param0, CLOSE_NORMAL) << c.name;
        }

        std::vector<uint32_t> sequences;
        for (const auto& note : client.owner.m_Notes)
            if (note.code == SOCKNOTIFY_PACKET && note.id == FLOOD_ID)
                sequences.push_back(SequenceOf(note.body));
        ASSERT_EQ(sequences.size(), FLOOD_PACKAGES) << c.name;
        for (uint32_t i = 0; i < FLOOD_PACKAGES; ++i)
            ASSERT_EQ(sequences[i], i) << c.name;

        const auto& perEvent = client.owner.m_BytesPerEvent;
        EXPECT_LE(*std::max_element(perEvent.begin(), perEvent.end()), READ_EVENT_LIMIT) << c.name;
        EXPECT_GE(std::count(perEvent.begin(), perEvent.end(), READ_EVENT_LIMIT), 1)
            << c.name << ": no event stopped at the limit";
        EXPECT_LE(client.owner.m_LargestReceiveCapacity, RETAINED_BUFFER_LEN) << c.name;
        client.socket.Close(false);
        EXPECT_LE(client.socket.GetReceiveCapacity(), RETAINED_BUFFER_LEN) << c.name;
        peer.Finish();
    }
}

TEST(ClientSocket, APackageAnnouncedAboveTheLimitClosesAsAnErrorAtItsPrefix)
{
    struct Case {
        const char* name;
        Bytes prefix;
    };
    const Case cases[] = {
        {"two_gigabytes", {0xFF, 0x00, 0x00, 0x00, 0x80}},
        {"one_byte_above_the_limit", {0xFF, 0xFC, 0xEF, 0x00, 0x00}},  // 5 + 61436 = 61441
    };
    const Bytes greeting = {1, 2, 3};
    for (const auto& c : cases) {
        CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
        std::atomic<size_t> written{0};
        peer.Serve([&](CPeerConnection& connection) {
            if (!connection.SendPackage(101, greeting) || !connection.SendRaw(c.prefix))
                return;
            // What the announced package would hold, until the client hangs up.
            const Bytes filler(16 * 1024, 0x5A);
            while (written < (8u << 20) && connection.SendRaw(filler))
                written += filler.size();
        });
        Client client;
        client.socket.Connect("127.0.0.1", peer.Port());
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_READY)) << c.name;
        WaitForPeerBacklog(written, 512 * 1024);
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_CLOSED)) << c.name;
        peer.Finish();

        EXPECT_EQ(client.owner.Codes(), (std::vector<WPARAM>{SOCKNOTIFY_READY, SOCKNOTIFY_PACKET, SOCKNOTIFY_CLOSED}))
            << c.name;
        EXPECT_EQ(client.owner.m_Notes[1].body, greeting) << c.name;
        EXPECT_EQ(client.owner.m_Notes.back().param0, CLOSE_ERROR) << c.name;
        EXPECT_EQ(client.socket.GetState(), SOCKSTATE_CLOSED) << c.name;
        // The greeting (1 + 2 + 3 bytes) and the prefix, and at most one chunk behind them.
        EXPECT_LE(client.socket.GetBytesReceived(), 6 + c.prefix.size() + READ_CHUNK_LEN) << c.name;
        EXPECT_LE(client.owner.m_LargestReceiveCapacity, 2 * READ_CHUNK_LEN) << c.name;
    }
}

TEST(ClientSocket, AConnectDeliversAgainWhatAPausedConnectionHeldBack)
{
    CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
    auto greetThenHoldOpen = [](CPeerConnection& connection) {
        connection.SendPackage(7, {'v'});
        uint16_t id;
        Bytes body;
        connection.ReadPackage(id, body);
    };
    peer.Serve(greetThenHoldOpen);
    Client client;
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_PACKET));
    // A deal animation pauses delivery; the connection drops before it ends.
    client.socket.PauseDispatch();
    client.socket.Close(false);
    peer.Finish();

    peer.Serve(greetThenHoldOpen);
    client.socket.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_PACKET, 2));
    EXPECT_EQ(client.owner.m_Notes.back().id, 7);
    client.socket.Close(false);
    peer.Finish();
}

TEST(ClientSocket, CryptExchangeCutShortClosesAsAnErrorAndKeepsTheKeys)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, Bytes>> packages;
    };
    const Case cases[] = {
        {"empty_version", {{qnp::PID_RESPCRYPTVER, {}}}},
        {"version_of_one_byte", {{qnp::PID_RESPCRYPTVER, {1}}}},
        {"key_words_cut_short", {{qnp::PID_RESPCRYPTVER, U16(1)}, {qnp::PID_RESPCRYPTCODE, Bytes(10, 9)}}},
        {"key_words_missing", {{qnp::PID_RESPCRYPTVER, U16(1)}, {qnp::PID_RESPCRYPTCODE, {}}}},
    };
    for (const auto& c : cases) {
        CTlsTestPeer peer(Certs().good.certFile, Certs().good.keyFile);
        peer.Serve([&](CPeerConnection& connection) {
            for (const auto& [id, body] : c.packages)
                connection.SendPackage(id, body);
            uint16_t id;
            Bytes body;
            connection.ReadPackage(id, body);  // until the client closes
        });
        auto* crypt = new qnp::CCryptV1;
        Client client(1000000, crypt);
        const std::array<uint32_t, 6> keysBefore = crypt->m_Key;
        client.socket.Connect("127.0.0.1", peer.Port());
        ASSERT_TRUE(client.WaitFor(SOCKNOTIFY_CLOSED)) << c.name;
        peer.Finish();
        EXPECT_EQ(client.owner.Codes(), (std::vector<WPARAM>{SOCKNOTIFY_READY, SOCKNOTIFY_CLOSED})) << c.name;
        // The close is reported from inside the package's own handling, so it is recorded first.
        auto closed = std::find_if(client.owner.m_Notes.begin(), client.owner.m_Notes.end(),
                                   [](const Notification& note) { return note.code == SOCKNOTIFY_CLOSED; });
        ASSERT_NE(closed, client.owner.m_Notes.end()) << c.name;
        EXPECT_EQ(closed->param0, CLOSE_ERROR) << c.name;
        EXPECT_EQ(client.socket.GetState(), SOCKSTATE_CLOSED) << c.name;
        EXPECT_EQ(crypt->m_Key, keysBefore) << c.name;
    }
}

}  // namespace
