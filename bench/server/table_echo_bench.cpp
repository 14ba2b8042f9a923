// A play's echo at a four-person table of tessoran-server over loopback
// TLS, against a bare TLS round trip in the same run.
//
//   table_echo_bench [--repetitions R] [--plays P] [--server PATH]
//
// Two processes run side by side on free loopback ports:
//   echo    this program as a bare TLS echo server (--bare-tls-echo): the
//           server's own TLS context and certificate; it writes back every
//           byte it reads;
//   server  tessoran-server with four guests at one table, each a
//           CClientSocket of this process, all playing one hand after the
//           other (the lowest single when leading a trick, else a pass).
// R repetitions of P samples, and every sample is a pair taken one after the
// other: the time from the seat with the turn sending its play to the last
// of the four seats receiving the server's relay of it, and the time of a
// 32-byte write and its echo read back over one TLS connection to the echo
// server. A refused play (a pass where the seat must lead) is not counted.
// Each repetition gives the ratio of the median echo to the median round
// trip; the summary prints the median of those ratios with the lowest and
// highest, and the load averages.

#include "bare_tls_listener.h"
#include "server_process.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "platform/net/client_socket.h"
#include "platform/net/socket_notify.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_game.h"
#include "qnp/messages_login.h"
#include "rules/card_codes.h"
#include "server/certificate_authority.h"
#include "server/tls_server.h"
#include "util/files.h"
#include "util/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SEATS = 4;
constexpr size_t ROUND_TRIP_BYTES = 32;
constexpr int WAIT_LIMIT_MS = 20000;
constexpr uint8_t FACE_DOWN = 55;
constexpr uint8_t TURN_KIND = 1;

struct BenchSettings {
    int repetitions = 5;
    int plays = 60;
    std::string serverBinary = std::string(TESSORAN_BIN_DIR) + "/tessoran-server";
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An odd count takes the middle value; an even count averages the two middle ones, so {3, 1,
    // 4, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MicrosecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// One guest at the table: its connection, its owner window, its seat and
// hand, and what the server last told it.
class CSeatClient {
public:
    // The window's handler routes select events for this socket to the socket and notifications
    // whose lParam is this socket to OnNotify. It tests m_Socket because the socket is made only
    // after the window exists.
    CSeatClient()
    {
        m_Login.guest = true;
        m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_SOCKET_SELECT && m_Socket && wParam == m_Socket->GetSocket())
                m_Socket->OnSelectEvent(wParam, lParam);
            else if (message == WM_SOCKET_NOTIFY && m_Socket && lParam == reinterpret_cast<LPARAM>(m_Socket.get()))
                OnNotify(wParam);
            return 0;
        });
        m_Socket = std::make_unique<CClientSocket>(L"GameSocket", m_Window, new qnp::CCryptV1, 1, 61440, true, true);
    }
    ~CSeatClient()
    {
        // The socket is destroyed first, while the window it reports to still exists.
        m_Socket.reset();
        DestroyWindow(m_Window);
    }

    void Connect(uint16_t port) { m_Socket->Connect("127.0.0.1", port); }
    void SendJson(const std::string& text) { m_Socket->SendJSON(0, text + "\n"); }
    void Send(const qnp::IProtocol& message) { m_Socket->SendProtocol(message); }

    uint32_t m_Uid = 0;
    int m_Seat = -1;
    bool m_Closed = false;
    int m_Deals = 0;
    int m_FirstSeat = 0;
    std::vector<uint8_t> m_Hand;
    int m_Relays = 0;
    qnp::CPaiOutPai m_LastRelay;
    Clock::time_point m_LastRelayTime;
    int m_Refusals = 0;
    int m_Results = 0;

private:
    void OnNotify(WPARAM code)
    {
        if (code == SOCKNOTIFY_READY) {
            // Once the connection is up, the version request starts the login handshake, which
            // TakeWayInPackage carries on with.
            SendVersionRequest(*m_Socket, m_Login);
        } else if (code == SOCKNOTIFY_CLOSED) {
            m_Closed = true;
        } else if (code == SOCKNOTIFY_PACKET) {
            const auto* data = reinterpret_cast<const uint8_t*>(m_Socket->GetParam(0));
            const auto length = static_cast<size_t>(m_Socket->GetParam(1));
            if (data && length >= 2) {
                try {
                    // The first two bytes are the package id, low byte first: 0x34 then 0x12 give
                    // id 0x1234. The rest is the body.
                    OnPackage(static_cast<uint16_t>(data[0] | data[1] << 8), data + 2, length - 2);
                } catch (...) {
                    // A package this client cannot read is ignored.
                }
            }
        }
    }

    void OnPackage(uint16_t id, const uint8_t* body, size_t length)
    {
        // Handshake and login packages are handled there and go no further.
        if (TakeWayInPackage(*m_Socket, id, body, length, m_Login))
            return;
        qnp::bistream message(body, length);
        if (id == qnp::PID_PAI_OUTPAI) {
            // The time is taken before the body is parsed, so it marks the arrival as closely as
            // this loop allows.
            m_LastRelayTime = Clock::now();
            m_LastRelay.read(message);
            ++m_Relays;
            // Only the playing seat drops the played cards from its hand, one copy per card, so
            // the next lead picks from what is left.
            if (m_LastRelay.seat == m_Seat)
                for (int i = 0; i < m_LastRelay.count; ++i) {
                    const auto held = std::find(m_Hand.begin(), m_Hand.end(), m_LastRelay.cards[i]);
                    if (held != m_Hand.end())
                        m_Hand.erase(held);
                }
        } else if (id == qnp::PID_RESPLOBBYLOGIN) {
            qnp::CRespLobbyLogin login;
            login.read(message);
            // A nonzero uid is the sign SeatEveryone waits for; a failed login leaves it at 0.
            if (login.result == 0)
                m_Uid = login.uid;
        } else if (id == qnp::PID_PROTOCOL_JSON) {
            qnp::CProtocolJSON json;
            json.read(message);
            Json::Value command;
            if (qnp::ParseJson(json.text, command) && qnp::JsonString(command, "proto") == "join_table")
                m_Seat = command["idx"].asInt() < 0 ? -1 : command["sitidx"].asInt();
        } else if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
            qnp::CGameKavrelStartPai deal;
            deal.read(message);
            m_Hand.clear();
            // Cards are dealt round the table, so seat s takes indices s, s + 4, s + 8 and so on:
            // seat 2 of twelve cards takes 2, 6 and 10. An unseated guest reads as seat 0.
            for (size_t i = static_cast<size_t>(std::max(m_Seat, 0)); i < deal.cards.size(); i += SEATS)
                m_Hand.push_back(deal.cards[i]);
            m_FirstSeat = deal.firstSeat;
            ++m_Deals;
        } else if (id == qnp::PID_PAI_SENDPAI) {
            qnp::CPaiSendPai cards;
            cards.read(message);
            // A turn notice for this seat after its play means the play was refused. The hand is
            // replaced by the server's list, and the count lets PlayOnce see the refusal.
            if (cards.kind == TURN_KIND && cards.seat == m_Seat) {
                m_Hand.assign(cards.cards.begin(), cards.cards.begin() + cards.count);
                ++m_Refusals;
            }
        } else if (id == qnp::PID_GAME_KAVREL_RESULT) {
            ++m_Results;
        }
    }

    LoginSettings m_Login;
    HWND m_Window = nullptr;
    std::unique_ptr<CClientSocket> m_Socket;
};

// Pumps the loop until done() holds; false after WAIT_LIMIT_MS.
bool PumpUntil(const std::function<bool()>& done)
{
    // The limit is fixed at the start, so the whole wait, not each pass, is bounded by
    // WAIT_LIMIT_MS.
    const auto limit = Clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        ProcessMessages();
    }
    return true;
}

// The four seats and the script that plays their turns.
class CTableDriver {
public:
    // The driver keeps a reference to the clients' array, so the array must outlive it.
    explicit CTableDriver(std::array<std::unique_ptr<CSeatClient>, SEATS>& clients) : m_Clients(clients) {}

    // Everyone says it is ready; true once all four have the new deal.
    bool StartHand()
    {
        int deals[SEATS];
        for (int i = 0; i < SEATS; ++i) {
            // Each seat's deal count is noted before the start is sent, so only a deal that comes
            // after it ends the wait.
            deals[i] = m_Clients[i]->m_Deals;
            qnp::CGameClientStart start;
            start.uid = m_Clients[i]->m_Uid;
            m_Clients[i]->Send(start);
        }
        if (!PumpUntil([&] {
                for (int i = 0; i < SEATS; ++i)
                    if (m_Clients[i]->m_Deals == deals[i])
                        return false;
                return true;
            }))
            return false;
        // The first seat comes from client 0's deal; every seat gets the same deal package.
        m_Turn = m_Clients[0]->m_FirstSeat;
        m_LastPlayer = -1;
        m_MustLead = false;
        return true;
    }

    // The seat with the turn plays; its echo time in microseconds, 0 when
    // the play was refused, negative when something never came.
    double PlayOnce()
    {
        CSeatClient& player = *BySeat(m_Turn);
        qnp::CPaiOutPai play;
        play.seat = static_cast<int16_t>(m_Turn);
        play.nextSeat = -1;
        // The seat leads when a refusal forced it, when no one has played yet this hand, or when
        // the last cards played were its own because everyone else passed. Otherwise no card is
        // set, which is the script's pass.
        if (m_MustLead || m_LastPlayer < 0 || m_LastPlayer == m_Turn) {
            uint8_t lowest = 0;
            for (uint8_t card : player.m_Hand)
                if (card != 0 && card != FACE_DOWN && (lowest == 0 || CompareCards(card, lowest) < 0))
                    lowest = card;
            // With no playable card left, the sample fails as if nothing had come.
            if (lowest == 0)
                return -1;
            play.count = 1;
            play.cards[0] = lowest;
        }
        int relays[SEATS];
        for (int i = 0; i < SEATS; ++i)
            relays[i] = m_Clients[i]->m_Relays;
        // Relay and refusal counts are noted before sending, so only answers to this play count.
        const int refusals = player.m_Refusals;
        const Clock::time_point sent = Clock::now();
        player.Send(play);
        bool everyone = false;
        if (!PumpUntil([&] {
                // A refusal ends the wait at once, with everyone still false.
                if (player.m_Refusals != refusals)
                    return true;
                everyone = true;
                for (int i = 0; i < SEATS; ++i)
                    everyone = everyone && m_Clients[i]->m_Relays > relays[i];
                return everyone;
            }))
            return -1;
        if (!everyone) {
            // The next call makes the same seat lead with its lowest card; a refused sample
            // returns 0 and is not counted.
            m_MustLead = true;
            return 0;
        }
        // The echo ends at the latest relay among the four seats; starting from sent keeps an
        // earlier relay time from giving a negative span.
        Clock::time_point last = sent;
        for (const auto& client : m_Clients)
            last = std::max(last, client->m_LastRelayTime);
        const qnp::CPaiOutPai& relay = player.m_LastRelay;
        m_MustLead = false;
        // A pass leaves the last player unchanged, so the trick goes back to whoever last put down
        // cards.
        if (relay.count > 0)
            m_LastPlayer = relay.seat;
        m_Turn = relay.nextSeat;
        // A negative next seat ends the hand: every result is awaited and a new hand is dealt
        // before this sample is returned.
        if (m_Turn < 0 && !FinishHand())
            return -1;
        return MicrosecondsBetween(sent, last);
    }

private:
    CSeatClient* BySeat(int seat)
    {
        for (const auto& client : m_Clients)
            if (client->m_Seat == seat)
                return client.get();
        // With no seat matching, client 0 plays.
        return m_Clients[0].get();
    }

    // The hand is over: every seat's result, then the next hand.
    bool FinishHand()
    {
        return PumpUntil([&] {
                   for (const auto& client : m_Clients)
                       if (client->m_Results <= m_HandsDone)
                           return false;
                   return true;
               }) &&
               (++m_HandsDone, StartHand());
    }

    std::array<std::unique_ptr<CSeatClient>, SEATS>& m_Clients;
    int m_Turn = 0;
    int m_LastPlayer = -1;
    bool m_MustLead = false;
    int m_HandsDone = 0;
};

// The bare echo server: one connection at a time, blocking; every byte read
// is written back. Writes its port to portsFile.
int RunBareTlsEcho(const std::string& certFile, const std::string& keyFile, const std::string& portsFile)
{
    TlsContextPtr context = StartBareTlsServer(certFile, keyFile);
    if (!context)
        return 1;
    // The port goes to portsFile, which is what StartProcess waits for.
    const int listener = ListenOnLoopback(SOCK_CLOEXEC, 8, portsFile);
    if (listener < 0)
        return 1;
    // The loop never returns; the process runs until Stop sends it SIGTERM.
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        int on = 1;
        // TCP_NODELAY turns off Nagle's algorithm, so each small echo is sent at once rather than
        // held back for more data.
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL* tls = SSL_new(context.get());
        SSL_set_fd(tls, connection);
        if (SSL_accept(tls) == 1) {
            char buffer[4096];
            // Echoing goes on until the peer closes or an error or short write occurs; then the
            // next connection is accepted.
            for (int read; (read = SSL_read(tls, buffer, sizeof buffer)) > 0;)
                if (SSL_write(tls, buffer, read) != read)
                    break;
        }
        SSL_free(tls);
        close(connection);
    }
}

// A blocking TLS client of the echo server, verifying its certificate.
class CBareTlsClient {
public:
    ~CBareTlsClient()
    {
        if (m_Tls)
            SSL_free(m_Tls);
        if (m_Context)
            SSL_CTX_free(m_Context);
        if (m_Socket >= 0)
            close(m_Socket);
    }

    bool Connect(uint16_t port, const std::string& caFile)
    {
        m_Context = SSL_CTX_new(TLS_client_method());
        if (!m_Context || SSL_CTX_load_verify_locations(m_Context, caFile.c_str(), nullptr) != 1)
            return false;
        // SSL_VERIFY_PEER together with SSL_set1_host makes the handshake fail unless the echo
        // server's certificate chains to caFile and names 127.0.0.1.
        SSL_CTX_set_verify(m_Context, SSL_VERIFY_PEER, nullptr);
        m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // On failure the socket stays open and the destructor closes it.
        if (connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        int on = 1;
        setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_Tls = SSL_new(m_Context);
        SSL_set_fd(m_Tls, m_Socket);
        SSL_set1_host(m_Tls, "127.0.0.1");
        return SSL_connect(m_Tls) == 1;
    }

    // One write and its echo; microseconds, negative on failure.
    double RoundTrip()
    {
        std::array<uint8_t, ROUND_TRIP_BYTES> out{}, back{};
        // Each round trip sends a new pattern: with m_Count 0 the bytes are 0, 7, 14 and so on,
        // and the next call adds 1 to each, wrapping at 256. A stale reply from an earlier write
        // would not match.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(i * 7 + m_Count);
        ++m_Count;
        const Clock::time_point sent = Clock::now();
        if (SSL_write(m_Tls, out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size()))
            return -1;
        size_t got = 0;
        // SSL_read may return fewer bytes than asked, so reading goes on until all 32 are back.
        while (got < back.size()) {
            const int read = SSL_read(m_Tls, back.data() + got, static_cast<int>(back.size() - got));
            if (read <= 0)
                return -1;
            got += static_cast<size_t>(read);
        }
        const Clock::time_point received = Clock::now();
        return back == out ? MicrosecondsBetween(sent, received) : -1;
    }

private:
    SSL_CTX* m_Context = nullptr;
    SSL* m_Tls = nullptr;
    int m_Socket = -1;
    uint8_t m_Count = 0;
};

BenchSettings ParseArguments(int argc, char** argv)
{
    BenchSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        // Options come in name and value pairs; counts below 1 become 1, unknown names are skipped
        // and a trailing lone argument is ignored.
        if (name == "--repetitions")
            settings.repetitions = std::max(1, std::atoi(value.c_str()));
        else if (name == "--plays")
            settings.plays = std::max(1, std::atoi(value.c_str()));
        else if (name == "--server")
            settings.serverBinary = value;
    }
    return settings;
}

// Four guests logged in and seated at table 0, seats 0 to 3.
bool SeatEveryone(std::array<std::unique_ptr<CSeatClient>, SEATS>& clients, uint16_t port)
{
    for (auto& client : clients) {
        client = std::make_unique<CSeatClient>();
        // All four connect before any waiting, so their handshakes run side by side in the same
        // message loop.
        client->Connect(port);
    }
    if (!PumpUntil([&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->m_Uid != 0; });
        }))
        return false;
    // Seats are taken one at a time, each confirmed by the server's join_table reply before the
    // next guest asks.
    for (int seat = 0; seat < SEATS; ++seat) {
        clients[seat]->SendJson(R"({"proto":"sitclk","id":0,"sit":)" + std::to_string(seat) + "}");
        if (!PumpUntil([&] { return clients[seat]->m_Seat == seat; }))
            return false;
    }
    return true;
}

int Measure(const BenchSettings& settings, uint16_t serverPort, uint16_t echoPort, const std::string& caFile)
{
    std::array<std::unique_ptr<CSeatClient>, SEATS> clients;
    if (!SeatEveryone(clients, serverPort)) {
        std::fprintf(stderr, "the four guests could not sit down\n");
        return 1;
    }
    CBareTlsClient bare;
    if (!bare.Connect(echoPort, caFile)) {
        std::fprintf(stderr, "the echo server's TLS connection failed\n");
        return 1;
    }
    CTableDriver table(clients);
    if (!table.StartHand()) {
        std::fprintf(stderr, "the first hand was not dealt\n");
        return 1;
    }
    std::vector<double> ratios;
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        std::vector<double> echoes, roundTrips;
        // A refused play returns 0 and is skipped without a round trip, so echoes and round trips
        // stay paired one to one.
        while (static_cast<int>(echoes.size()) < settings.plays) {
            const double echo = table.PlayOnce();
            if (echo < 0) {
                std::fprintf(stderr, "a play's echo did not reach every seat\n");
                return 1;
            }
            if (echo == 0)
                continue;
            const double roundTrip = bare.RoundTrip();
            if (roundTrip < 0) {
                std::fprintf(stderr, "the bare round trip failed\n");
                return 1;
            }
            echoes.push_back(echo);
            roundTrips.push_back(roundTrip);
        }
        const double echo = Median(echoes), roundTrip = Median(roundTrips);
        // The ratio of medians: an echo median of 300 us against a round trip median of 100 us
        // gives 3.00x.
        ratios.push_back(echo / roundTrip);
        std::printf("repetition %d: echo at four seats %.1f us, bare TLS round trip %.1f us (medians of %d): %.2fx\n",
                    repetition + 1, echo, roundTrip, settings.plays, ratios.back());
    }
    std::printf("play echo at four seats / bare TLS round trip: median %.2fx (lowest %.2fx, highest %.2fx)\n",
                Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    double load[3] = {};
    // The load averages are printed only when all three could be read.
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // This branch runs when StartProcess starts this same program as the echo server, with the
    // certificate, key and ports file.
    if (argc == 5 && std::string(argv[1]) == "--bare-tls-echo")
        return RunBareTlsEcho(argv[2], argv[3], argv[4]);

    const BenchSettings settings = ParseArguments(argc, argv);
    // With SIGPIPE ignored, a write to a closed connection returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    const std::string config = TempFolder("tessoran-bench-config");
    // The configuration home points at a temporary folder before the application object is made;
    // that folder is removed at the end.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QCoreApplication application(argc, argv);

    const std::string data = TempFolder("tessoran-bench-echo");
    ServerCertificateFiles files;
    std::string error;
    // The certificates are made in the server's own data folder, so the echo server and
    // tessoran-server present the same certificate, and the CA file verifies both.
    if (!EnsureServerCertificates(data, "127.0.0.1", files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    WriteSetting("TlsCaFile", files.caFile);

    unsigned echoPort = 0, serverPort = 0;
    // This program's own path, so the echo child runs the same binary.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t echo = StartProcess({self, "--bare-tls-echo", files.certFile, files.keyFile, data + "/echo-ports"},
                                    data + "/echo-ports", echoPort);
    const pid_t server = StartProcess({settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0",
                                       "--game-port", "0", "--ports-file", data + "/ports", "--tables", "1"},
                                      data + "/ports", serverPort);
    int result = 1;
    if (echo && server)
        result = Measure(settings, static_cast<uint16_t>(serverPort), static_cast<uint16_t>(echoPort), files.caFile);
    else
        std::fprintf(stderr, "a server did not start\n");
    // Stop does nothing for a process that failed to start (0), so both calls are always made.
    Stop(echo);
    Stop(server);
    std::error_code ignored;
    // The error_code overloads keep a failed removal from throwing during cleanup.
    std::filesystem::remove_all(data, ignored);
    std::filesystem::remove_all(config, ignored);
    return result;
}
