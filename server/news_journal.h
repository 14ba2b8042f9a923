#pragma once
// CNewsJournal: the news every online player is told (who arrived, who
// left, whose data changed, chat to everyone and the administrators'
// notices), framed once per frame-settings variant and kept in one block
// per variant that all its followers share, instead of a copy in each
// session's send buffer.
//
// A following session keeps its position in its variant's block: the bytes
// behind it are its news not yet written. Positions count from the
// variant's first news ever, so cutting written news off the block's front
// moves no follower's position. A flush (NewsDelayMs after news
// was appended, lobby_presence.h) writes each follower's news to TLS
// straight from the block; what a socket does not take stays in the block
// and is written when the socket takes more, so a burst's news to clients
// that read slowly is kept once, not copied per session. What a session is
// sent for itself leaves behind the news told before it (the session keeps
// the block's position with it, CServerSession's send runs), so everything
// it is sent leaves in the order it was sent without a copy of the news.
// After a flush the block is emptied up to the lowest follower's position,
// found while the flush walks the followers.
//
// Lines to everyone (chat to the lobby, an administrator's notice) are
// news too, flushed at the next round instead of after the news delay so
// that a line is not held back, and counted in the block.
//
// The whole lobby in place of news. A follower is first shown the whole
// lobby (ILobbyView: every online player's record and game data, then the
// online list), written piece by piece from the lobby's own data as its
// socket takes it, so that a newcomer's first view is kept once for all
// newcomers and not in each one's buffers. A follower whose socket stopped
// taking its news, and which is more news behind than the journal's lag
// limit, is shown the whole lobby again instead: the news it missed is
// dropped (the block need not keep it), and the news from then on follows
// the view. The news told after the view began is written after it, so
// what the view showed earlier than the news is set right by it: the
// client ends with the lobby as it is. The lines to everyone it missed so
// are not in the view: it is told how many (OnLinesMissed). The lag limit
// is the larger of the unread limit and the whole view, and the unread
// limit is generous (several MiB by default): a reader on an ordinary
// line takes a burst of the lobby's chat at the message's limit from many
// players whole and in order, and only a reader that far behind misses
// lines. So what a client that reads nothing costs is bounded, and does
// not grow with the lobby's traffic: the journal keeps at most the lag
// limit for it (one copy shared by all, per variant), its own buffers
// nothing of it but a notice each time it is shown the lobby again, which
// its own bound (MAX_PENDING_SEND) holds. A session that leaves the lobby
// is told none of the news not yet written to it.
//
// The sessions are owned by CServer; a session stops following before it is
// freed, or is freed together with the journal (the server's end). Thread
// affinity: the event loop's.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "qnp/frame.h"
#include "server/package_frames.h"

class CServerSession;

// How far behind its news a follower may fall by default before it is shown
// the lobby again (CNewsJournal::SetUnreadLimit): the lobby's chat from many
// players at once, at the message's limit (six times ten lines of 45,000
// bytes is 2.7 MB), with room to spare, so that a reader on an ordinary line
// misses none of it. One copy for all: what it costs is the same with one
// reader behind or thousands.
constexpr size_t NEWS_UNREAD_LIMIT = 8 * 1024 * 1024;

// The news of one frame-settings variant not yet written to all its
// followers, and where its first byte lies in all the news of the variant.
struct NewsBlock {
    std::vector<uint8_t> bytes;
    uint64_t start = 0;
    uint64_t End() const { return start + bytes.size(); }
};

// How far a follower has been shown the whole lobby.
struct ViewCursor {
    // The arrival number (CServerSession::PresenceArrival) of the next
    // player to show: 0 before the first.
    uint64_t arrival = 0;
    // The players' records are shown; the online list is being shown.
    bool listing = false;
    // The lobby's count of returns (ILobbyView) when the list began.
    uint64_t returns = 0;
    bool done = false;
};

// The whole lobby as a newcomer is shown it, framed piece by piece.
class ILobbyView {
public:
    virtual ~ILobbyView() = default;
    // The packages that follow cursor, for settings: about limit bytes, of
    // whole packages (at least one player's, or one part of the list), with
    // cursor moved past them; empty when the view is shown whole. Valid
    // until the lobby changes.
    virtual std::span<const uint8_t> NextPiece(const FrameSettings& settings, ViewCursor& cursor, size_t limit) = 0;
    // About how many bytes the whole view is for settings.
    virtual size_t ViewBytes(const FrameSettings& settings) const = 0;
};

class CNewsJournal {
public:
    explicit CNewsJournal(ILobbyView& view) : m_View(view) {}
    CNewsJournal(const CNewsJournal&) = delete;
    CNewsJournal& operator=(const CNewsJournal&) = delete;

    // Called (once until the next flush, or once more for a line to
    // everyone, soon) when news waits to be flushed: soon asks for a flush
    // at the next round rather than after the news delay.
    void OnWaiting(std::function<void(bool soon)> requestFlush) { m_RequestFlush = std::move(requestFlush); }
    // Called for a follower shown the lobby instead of its news with the
    // number of lines to everyone it missed so (never with 0).
    void OnLinesMissed(std::function<void(CServerSession& session, size_t lines)> missed)
    {
        m_LinesMissed = std::move(missed);
    }
    // The least a follower may lag behind its news before it is shown the
    // lobby again (the whole view when that is more).
    void SetUnreadLimit(size_t bytes) { m_UnreadLimit = bytes; }
    size_t UnreadLimit() const { return m_UnreadLimit; }
    // session is shown the whole lobby, then told the news appended from
    // now on, framed with its settings. The session may close meanwhile
    // (a failed write), and then no longer follows.
    void Follow(CServerSession& session);
    // It is told nothing further, nor the news not yet written to it
    // (CServerSession::DropNews). Nothing when it does not follow.
    void Unfollow(CServerSession& session);
    // Appends news to every follower but except (when given): frame writes
    // the packages for a variant's settings. A variant it cannot frame for
    // is told nothing.
    void Append(const CPackageFrames::FrameFunction& frame, CServerSession* except = nullptr);
    // Appends a line to everyone (chat to the lobby, a notice): flushed at
    // the next round, and counted for those who miss it.
    void AppendLine(const CPackageFrames::FrameFunction& frame);
    // Writes every follower's news.
    void Flush();
    // The next piece of the whole lobby for a follower (ILobbyView::NextPiece).
    std::span<const uint8_t> ViewPiece(const FrameSettings& settings, ViewCursor& cursor, size_t limit)
    {
        return m_View.NextPiece(settings, cursor, limit);
    }
    size_t FollowerCount() const;
    // Bytes kept in all blocks (for tests: empty after a flush that every
    // follower's socket took).
    size_t KeptBytes() const;

private:
    struct Variant {
        FrameSettings settings;
        NewsBlock news;
        std::vector<CServerSession*> followers;
        // Where each line to everyone in the block begins, in order.
        std::deque<uint64_t> lines;
    };
    // Appends to every variant (a line: counted); true when something was.
    bool AppendTo(const CPackageFrames::FrameFunction& frame, CServerSession* except, bool line);
    // Empties the block up to position (the lowest follower's).
    static void Trim(Variant& variant, uint64_t position);
    // The lines to everyone that begin in the block from position on.
    static size_t LinesFrom(const Variant& variant, uint64_t position);

    ILobbyView& m_View;
    // Held by pointer: followers point at the blocks.
    std::vector<std::unique_ptr<Variant>> m_Variants;
    std::function<void(bool soon)> m_RequestFlush;
    std::function<void(CServerSession& session, size_t lines)> m_LinesMissed;
    size_t m_UnreadLimit = NEWS_UNREAD_LIMIT;
    bool m_FlushRequested = false;
    bool m_SoonRequested = false;
    // A flush walks the variants: none is dropped meanwhile.
    bool m_Flushing = false;
};
