#pragma once
// CLobbyPresence: the logged-in players in order of arrival, and what the
// clients are told when one arrives or leaves.
//
// To the newcomer, after its login reply: each online player's user record
// (13052) and game data (13053, no refresh), then the online list (13044) in
// parts of at most 1000 players, the first replacing the client's list and
// the last asking it to refresh, carrying each player's rank and status.
// To everyone else: the newcomer's record (13052), game data (13053), status
// (13050) and rank (13047), all without refresh, then its arrival (13043),
// which the client shows and refreshes on. A departure is one 13009.
//
// A player who is coming back is not told to leave and come: a session
// replaced by a new login of its account, or closed while its seat is kept
// for a new login (table_hall.h), steps aside (it leaves the list, nobody is
// told); the next login of the account is told to the others without its
// arrival, and Depart tells the departure of one that did not come back.
//
// Cost at scale: each player's 13052 and 13053 are framed once (per frame
// settings variant) and kept with its session until its data changes, and
// all online players' are kept joined in arrival order (the lobby view), so
// a newcomer's burst is written from one ready block in large writes; the
// view grows by each newcomer and is joined again after a departure or a
// change of a player's data. The online list is framed from a compact copy
// of every player's entry (uid, rank, status) kept the same way, not
// gathered from every online session at each login. A newcomer's first view
// is written from these as its socket takes it (ILobbyView, news_journal.h):
// what its socket does not take yet stays here, once for everyone, not in
// the newcomer's buffers. What everyone else is told is framed once per
// message, not once per receiver, kept once in the news journal and written
// to every online session from there with the next presence flush
// (NewsDelayMs). A session that falls too far behind its news is shown the
// whole lobby again in the same way instead (news_journal.h). Lines to
// everyone (Broadcast: chat to the lobby, notices) go the same way, once
// for all, so a reader that falls behind a burst of chat costs nothing of
// its own and is not closed for it.
//
// The logged-in guests are also counted by their session's origin (an IPv4
// address or an IPv6 /64, socket_addresses.h), for the bounds a guest login
// is held to (lobby_login.cpp).
//
// The sessions are owned by CServer; a session leaves here before it is freed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/news_journal.h"
#include "server/sessions_by_address.h"

class CServerSession;
namespace qnp {
class IProtocol;
}

// How long news waits for the next presence flush with online players
// online: PRESENCE_FLUSH_MS (server_session.h) and 1 ms more per 10 of them,
// at most half a second. A flush writes once to every online session, so
// the wait grows with their number and a busy lobby's news costs a bounded
// number of writes per second however many are online.
int64_t NewsDelayMs(size_t online);
// The same after a flush that took lastFlushCpuUs of the thread's processor
// time: at least NEWS_COST_SHARE times that (at most NEWS_DELAY_CEILING_MS).
// A flush costs a sealed write to every online session, which at thousands
// online and on a busy machine takes tens of milliseconds: news waits so
// that its writes take at most 1/NEWS_COST_SHARE of the loop's time, and
// the more arrivals and departures come meanwhile, the more share a write.
constexpr int64_t NEWS_COST_SHARE = 20;
constexpr int64_t NEWS_DELAY_CEILING_MS = 2000;
int64_t NewsDelayMs(size_t online, int64_t lastFlushCpuUs);
// Processor time of the calling thread, in microseconds.
int64_t ThreadCpuUs();

class CLobbyPresence : public ILobbyView {
public:
    CLobbyPresence();
    CLobbyPresence(const CLobbyPresence&) = delete;
    CLobbyPresence& operator=(const CLobbyPresence&) = delete;

    void Join(CServerSession& newcomer);
    // Nothing when the session is not here.
    void Leave(CServerSession& session);
    // Leaves without a word; its account's next Join is a return.
    void StepAside(CServerSession& session);
    // The departure of uid after StepAside, unless it came back meanwhile.
    void Depart(uint32_t uid);
    CServerSession* FindByUid(uint32_t uid) const;
    // Tells every online player message as news (a player's changed game data).
    void Tell(const qnp::IProtocol& message);
    // Sends every online player a line to everyone (a lobby chat line, an
    // administrator's notice or update): kept once in the news journal and
    // flushed at the next round, behind the news before it. One who falls
    // so far behind that it is shown the lobby instead is told how many
    // such lines it missed.
    void Broadcast(const qnp::IProtocol& message);
    size_t Count() const { return m_Online.size(); }
    // Guests online, in all and from origin.
    size_t GuestCount() const { return m_Guests.Count(); }
    size_t GuestsFrom(const std::string& origin) const { return m_Guests.CountFrom(origin); }
    // The online players in order of arrival, as a copy: a send may make a
    // failed session leave meanwhile.
    std::vector<CServerSession*> Online() const { return m_Online; }
    // requestFlush is called when news waits; FlushNews, called
    // NewsDelay() after that (at the next round when soon), writes it to
    // the online sessions.
    void OnNewsWaiting(std::function<void(bool soon)> requestFlush) { m_News.OnWaiting(std::move(requestFlush)); }
    void FlushNews();
    // The news a session may leave unread (CNewsJournal::SetUnreadLimit).
    void SetUnreadNewsLimit(size_t bytes) { m_News.SetUnreadLimit(bytes); }
    // Bytes the news journal keeps (CNewsJournal::KeptBytes).
    size_t NewsKeptBytes() const { return m_News.KeptBytes(); }
    int64_t NewsDelay() const { return NewsDelayMs(Count(), m_LastFlushCpuUs); }

    // ILobbyView: the online players' 13052 and 13053 from the lobby view,
    // then the online list (13044) in parts of at most 1000 players.
    std::span<const uint8_t> NextPiece(const FrameSettings& settings, ViewCursor& cursor, size_t limit) override;
    size_t ViewBytes(const FrameSettings& settings) const override;

private:
    // 13052 and 13053 of the first ends.size() players of m_Online, framed
    // with settings, as of CServerSession::PlayerChangeCount() == changes;
    // stale after a departure. ends holds where each player's packages end
    // in bytes (a player whose packages cannot be framed has none). Its
    // bytes are freed only when it is joined anew.
    struct LobbyView {
        FrameSettings settings;
        std::vector<uint8_t> bytes;
        std::vector<size_t> ends;
        uint64_t changes = 0;
        bool stale = false;
    };
    // The view of every online player for settings: extended by the players
    // who came since, or joined anew when stale.
    const LobbyView& View(const FrameSettings& settings);
    // The index in m_Online of the first player that arrived at arrival or later.
    size_t IndexOfArrival(uint64_t arrival) const;

    // Each online player's entry of the online list (13044), in the order of
    // m_Online: a newcomer's list is framed from here instead of from every
    // online session's data. Extended by the players who came since, and
    // built anew after a change of a player's data or lobby status.
    struct ListEntry {
        uint32_t uid = 0;
        uint32_t rank = 0;
        uint8_t status = 0;
    };
    const std::vector<ListEntry>& ListEntries();

    // Removes session from the online list; false when it is not there.
    bool Remove(CServerSession& session);

    std::vector<CServerSession*> m_Online;
    // The arrival number of each session of m_Online, in its order (so
    // rising): a departure finds its place by a binary search
    // (CServerSession::PresenceArrival) instead of a walk over everyone online.
    std::vector<uint64_t> m_Arrivals;
    uint64_t m_LastArrival = 0;
    // Per uid online: its first session in m_Online (FindByUid without a walk
    // over everyone online at every login) and how many sessions have it, so
    // that a departure looks for the next of them only when there is one.
    struct UidSessions {
        CServerSession* first = nullptr;
        size_t count = 0;
    };
    std::unordered_map<uint32_t, UidSessions> m_ByUid;
    std::set<uint32_t> m_SteppedAside;
    // The guests of m_Online by session id.
    CSessionsByAddress m_Guests;
    std::vector<LobbyView> m_Views;
    // ListEntries() of the first m_ListEntries.size() players of m_Online, as
    // of these counts of changes (CServerSession::PlayerChangeCount and
    // LobbyStatusChangeCount).
    std::vector<ListEntry> m_ListEntries;
    uint64_t m_ListPlayerChanges = 0;
    uint64_t m_ListStatusChanges = 0;
    // How many players who stepped aside came back: the online list a
    // session is shown part by part begins again after a return.
    uint64_t m_Returns = 0;
    // The online list's parts that NextPiece last framed.
    std::vector<uint8_t> m_ListPiece;
    CNewsJournal m_News{*this};
    int64_t m_LastFlushCpuUs = 0;
};
