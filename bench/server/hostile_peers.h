#pragma once
// The connections of unread_flood_bench that never read what the server
// sends them, each receiving into 4 KiB (CRawPeer::Receive::Small), as a
// client that stops reading on purpose may:
// - an asker: a guest that asks for a page and for the ranking list again
//   and again, a batch of requests a turn;
// - a setup asker: a peer of the update port that asks for the setup, once
//   a connection (the server serves each file once a session);
// - a pushed guest: a guest whose client is older than the setup, which the
//   server pushes it after the login; it sends a keep-alive now and then.
// A peer sends only while the server has acknowledged all but a few KiB of
// what it sent, so its socket takes the bytes at once: one the server no
// longer reads waits for a later turn and holds up no other, and the
// kernel holds little for this program's side of the loopback. The setup
// askers send a keep-alive every few seconds as well: a server that has
// closed the connection answers it with a reset, which the next send
// reports, whereas the close itself waits unseen behind the unread bytes. A
// peer whose send fails comes back with a new connection, as someone
// flooding the server would, so their number stays.
//
// CHostileCrowd runs the peers on a few threads, each with its share of
// them. Thread affinity: a peer is used by one thread at a time; the counts
// are read from any.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CRawPeer;

enum class HostileKind { Asker, SetupAsker, Pushed };
constexpr size_t HOSTILE_KINDS = 3;

struct HostileTarget {
    uint16_t lobbyPort = 0;
    uint16_t updatePort = 0;
    uint32_t olderVersion = 0;  // the pushed guests' client version, below the setup's
};

// For each kind: the peers connected now, the connections made anew after
// the server closed one, and the connections the server refused.
struct HostileCounts {
    std::array<std::atomic<int>, HOSTILE_KINDS> in{};
    std::array<std::atomic<int>, HOSTILE_KINDS> returns{};
    std::array<std::atomic<int>, HOSTILE_KINDS> refused{};
};

class CHostilePeer {
public:
    using Clock = std::chrono::steady_clock;

    CHostilePeer(HostileKind kind, std::string address, const HostileTarget& target, HostileCounts& counts);
    ~CHostilePeer();
    CHostilePeer(const CHostilePeer&) = delete;
    CHostilePeer& operator=(const CHostilePeer&) = delete;

    HostileKind Kind() const { return m_Kind; }
    // Connects, and logs in or asks for the setup; false when that failed
    // (it tries again a second later, on a turn).
    bool Come(Clock::time_point now);
    // Sends what its kind sends when it is due and the socket takes it; a
    // peer whose connection is gone comes again.
    void Turn(Clock::time_point now);
    // Closes its connection for good.
    void Leave();

private:
    bool Ask();
    void Drop(Clock::time_point now);

    HostileKind m_Kind;
    std::string m_Address;
    const HostileTarget& m_Target;
    HostileCounts& m_Counts;
    std::unique_ptr<CRawPeer> m_Peer;
    bool m_CameBefore = false;
    Clock::time_point m_NextTry;
    Clock::time_point m_NextKeepAlive;
};

class CHostileCrowd {
public:
    // Asker n comes from 127.1.x.y, pushed guest n from 127.4.x.y, 64 from
    // an address (the server's bound of guests per address); setup asker n
    // from 127.2.x.y, 32 from an address (its bound of connections not
    // logged in per address). Their turns run on threads threads.
    CHostileCrowd(const HostileTarget& target, int askers, int setupAskers, int pushed, int threads);
    ~CHostileCrowd();

    // Every peer comes in, each thread's own one after another: the guests
    // first, then the setup askers, which may fill the server's places for
    // connections not logged in that a guest's login takes for a moment.
    void ComeIn();
    // Turns every thread's peers, one turn at most every 10 ms, until Stop.
    void Start();
    void Stop();
    // Closes every connection.
    void Leave();
    const HostileCounts& Counts() const { return m_Counts; }

private:
    using Share = std::vector<std::unique_ptr<CHostilePeer>>;
    // Runs each of a thread's own peers through one at a time, on every thread.
    void OnEveryThread(HostileKind kind);

    HostileTarget m_Target;
    HostileCounts m_Counts;
    std::vector<Share> m_Shares;
    std::vector<std::thread> m_Threads;
    std::atomic<bool> m_Stop{false};
};
