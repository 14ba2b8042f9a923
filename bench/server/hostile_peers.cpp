/*
 * Drives a crowd of peers that load a server over raw TLS. Askers log in as guests and send a
 * batch of file requests each turn. Setup askers send one setup request to the update port. Pushed
 * peers log in as an older client version. Setup askers and pushed peers then send only
 * keep-alives. CHostileCrowd deals the peers over threads: ComeIn connects them kind by kind,
 * Start runs each thread's turn loop, and Stop or Leave end it. Every peer keeps the shared
 * HostileCounts current; a refused or dropped peer tries again from Turn.
 */
#include "hostile_peers.h"

#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"

namespace {

const char* const PAGE_PATH = "html/rules.html";
const char* const RANKING_LIST_PATH = "_RANKINGLIST_";
const char* const SETUP_PATH = "_SETUP_SINGLE_KAVREL";
// Requests an asker sends a turn, pages and ranking lists in turn.
constexpr int ASKS_PER_TURN = 16;
// A peer sends only while its socket holds less than this unacknowledged:
// the socket then takes a turn's bytes at once, and this program's side of
// the loopback holds little.
constexpr size_t UNACKNOWLEDGED_LIMIT = 4096;
constexpr auto TURN = std::chrono::milliseconds(10);
constexpr auto RETRY = std::chrono::seconds(1);
constexpr std::chrono::seconds SETUP_ASKER_KEEP_ALIVE{2};
constexpr std::chrono::seconds PUSHED_KEEP_ALIVE{10};
constexpr int GUESTS_PER_ADDRESS = 64;
constexpr int UNLOGGED_PER_ADDRESS = 32;

// Addresses 127.(block).x.y, a new one for each n.
std::string Address(int block, int n)
{
    // The increment keeps n = 0 off a zero last octet: block 1, n 0 gives 127.1.0.1.
    ++n;
    return "127." + std::to_string(block) + "." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
}

// An asker's requests of a turn, framed once.
const std::vector<uint8_t>& AskerBatch()
{
    // Built once on first call as a function-local static and shared by every asker; ids run 1 to
    // 16, alternating the page and ranking list.
    static const std::vector<uint8_t> batch = [] {
        std::vector<uint8_t> bytes;
        qnp::CReqFileData request;
        for (int i = 0; i < ASKS_PER_TURN; ++i) {
            request.requestId = static_cast<uint32_t>(i + 1);
            request.path = i % 2 == 0 ? PAGE_PATH : RANKING_LIST_PATH;
            AppendPackage(bytes, request, FrameSettings{});
        }
        return bytes;
    }();
    return batch;
}

// A guest login as a client of version sends it; true when the server let it in.
bool LogInGuestOfVersion(CRawPeer& peer, uint32_t version)
{
    qnp::CReqLobbyVersion request;
    request.version = version;
    qnp::CReqLobbyLogin login;
    login.kind = 3;
    // Version and login go out back to back; only a login reply result of 0 counts as let in.
    return peer.Connected() && peer.StartTls() && peer.SendPackage(request) && peer.SendPackage(login) &&
           LoginReplyResult(peer) == 0;
}

bool AskForTheSetup(CRawPeer& peer)
{
    qnp::CReqFileData request;
    request.requestId = 1;
    request.path = SETUP_PATH;
    // True once the request is sent; no answer is read.
    return peer.Connected() && peer.StartTls() && peer.SendPackage(request);
}

// How often a peer of kind sends a keep-alive (an asker's requests keep it
// alive).
std::chrono::seconds KeepAliveEvery(HostileKind kind)
{
    return kind == HostileKind::Pushed ? PUSHED_KEEP_ALIVE : SETUP_ASKER_KEEP_ALIVE;
}

bool SendKeepAlive(CRawPeer& peer)
{
    qnp::CCheckAct keepAlive;
    // The time since CHostilePeer::Clock's epoch in milliseconds, cut to 32 bits.
    keepAlive.tick = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(CHostilePeer::Clock::now().time_since_epoch()).count());
    return peer.SendPackage(keepAlive);
}

}  // namespace

CHostilePeer::CHostilePeer(HostileKind kind, std::string address, const HostileTarget& target,
                           HostileCounts& counts)
    : m_Kind(kind), m_Address(std::move(address)), m_Target(target), m_Counts(counts)
{
}

CHostilePeer::~CHostilePeer()
{
    Leave();
}

bool CHostilePeer::Come(Clock::time_point now)
{
    const size_t kind = static_cast<size_t>(m_Kind);
    // Setup askers go to the update port, all others to the lobby port.
    const uint16_t port = m_Kind == HostileKind::SetupAsker ? m_Target.updatePort : m_Target.lobbyPort;
    m_Peer = std::make_unique<CRawPeer>(port, m_Address, CRawPeer::Receive::Small);
    if (!Ask()) {
        m_Peer.reset();
        ++m_Counts.refused[kind];
        // A refused peer waits RETRY before Turn lets it try again.
        m_NextTry = now + RETRY;
        return false;
    }
    ++m_Counts.in[kind];
    // returns counts only entries after the first successful one.
    if (m_CameBefore)
        ++m_Counts.returns[kind];
    m_CameBefore = true;
    m_NextKeepAlive = now + KeepAliveEvery(m_Kind);
    return true;
}

bool CHostilePeer::Ask()
{
    switch (m_Kind) {
    case HostileKind::Asker:
        return LogInGuestAs(*m_Peer) != 0;
    case HostileKind::SetupAsker:
        return AskForTheSetup(*m_Peer);
    case HostileKind::Pushed:
        return LogInGuestOfVersion(*m_Peer, m_Target.olderVersion);
    }
    return false;
}

void CHostilePeer::Turn(Clock::time_point now)
{
    if (!m_Peer) {
        if (now >= m_NextTry)
            Come(now);
        return;
    }
    // While the server leaves this much unacknowledged, the peer skips the turn rather than fill
    // its socket.
    if (m_Peer->Unacknowledged() >= UNACKNOWLEDGED_LIMIT)
        return;
    if (m_Kind == HostileKind::Asker) {
        if (!m_Peer->SendTlsBytes(AskerBatch()))
            Drop(now);
        return;
    }
    if (now < m_NextKeepAlive)
        return;
    m_NextKeepAlive = now + KeepAliveEvery(m_Kind);
    if (!SendKeepAlive(*m_Peer))
        Drop(now);
}

void CHostilePeer::Drop(Clock::time_point now)
{
    m_Peer.reset();
    --m_Counts.in[static_cast<size_t>(m_Kind)];
    // A dropped peer tries again at its next turn, unlike a refused one, which waits RETRY.
    m_NextTry = now;
}

void CHostilePeer::Leave()
{
    // Only a connected peer leaves in, so Leave after Drop or a refusal does not count it twice.
    if (m_Peer)
        --m_Counts.in[static_cast<size_t>(m_Kind)];
    m_Peer.reset();
}

CHostileCrowd::CHostileCrowd(const HostileTarget& target, int askers, int setupAskers, int pushed, int threads)
    : m_Target(target), m_Shares(static_cast<size_t>(threads))
{
    size_t next = 0;
    auto add = [&](HostileKind kind, int count, int block, int perAddress) {
        for (int n = 0; n < count; ++n, ++next)
            m_Shares[next % m_Shares.size()].push_back(
                std::make_unique<CHostilePeer>(kind, Address(block, n / perAddress), m_Target, m_Counts));
    };
    add(HostileKind::Asker, askers, 1, GUESTS_PER_ADDRESS);
    add(HostileKind::Pushed, pushed, 4, GUESTS_PER_ADDRESS);
    add(HostileKind::SetupAsker, setupAskers, 2, UNLOGGED_PER_ADDRESS);
}

CHostileCrowd::~CHostileCrowd()
{
    Stop();
}

void CHostileCrowd::OnEveryThread(HostileKind kind)
{
    std::vector<std::thread> threads;
    // Each thread touches only its own share of peers.
    for (Share& share : m_Shares)
        threads.emplace_back([&share, kind] {
            for (auto& peer : share)
                if (peer->Kind() == kind)
                    peer->Come(CHostilePeer::Clock::now());
        });
    for (std::thread& thread : threads)
        thread.join();
}

// Kinds come in one after another; within a kind, the threads come in at once.
void CHostileCrowd::ComeIn()
{
    OnEveryThread(HostileKind::Asker);
    OnEveryThread(HostileKind::Pushed);
    OnEveryThread(HostileKind::SetupAsker);
}

void CHostileCrowd::Start()
{
    // Reset so that Start works again after Stop, which clears m_Threads.
    m_Stop = false;
    for (Share& share : m_Shares)
        m_Threads.emplace_back([this, &share] {
            while (!m_Stop) {
                const auto start = CHostilePeer::Clock::now();
                for (auto& peer : share)
                    peer->Turn(CHostilePeer::Clock::now());
                // Each turn starts TURN after the last one began; a turn longer than that starts
                // the next at once.
                std::this_thread::sleep_until(start + TURN);
            }
        });
}

void CHostileCrowd::Stop()
{
    m_Stop = true;
    // Joins nothing when Start was never called, so the destructor may call it either way.
    for (std::thread& thread : m_Threads)
        thread.join();
    m_Threads.clear();
}

void CHostileCrowd::Leave()
{
    Stop();
    // The turn threads are stopped first, so none runs Turn on a peer while it leaves.
    for (Share& share : m_Shares)
        for (auto& peer : share)
            peer->Leave();
}
