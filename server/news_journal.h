#pragma once
// CNewsJournal: the news every online player is told (who arrived, who
// left, whose data changed), framed once per frame-settings variant and
// kept in one block per variant that all its followers share, instead of a
// copy in each session's send buffer.
//
// A following session keeps its position in its variant's block: the bytes
// behind it are its news not yet written. Positions count from the
// variant's first news ever, so cutting written news off the block's front
// moves no follower's position. A flush (NewsDelayMs after news
// was appended, lobby_presence.h) writes each follower's news to TLS
// straight from the block; what a socket does not take stays in the block
// (counted against the session's limit on unsent bytes) and is written
// when the socket takes more, so a burst's news to clients that read
// slowly is kept once, not copied per session. A session sent anything
// else first takes its news into its send buffer before that
// (CServerSession::TakeNews), so everything it is sent leaves in the order
// it was sent. After a flush the block is emptied up to the lowest
// follower's position, found while the flush walks the followers.
//
// The sessions are owned by CServer; a session stops following before it is
// freed, or is freed together with the journal (the server's end). Thread
// affinity: the event loop's.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qnp/frame.h"
#include "server/package_frames.h"

class CServerSession;

// The news of one frame-settings variant not yet written to all its
// followers, and where its first byte lies in all the news of the variant.
struct NewsBlock {
    std::vector<uint8_t> bytes;
    uint64_t start = 0;
    uint64_t End() const { return start + bytes.size(); }
};

class CNewsJournal {
public:
    CNewsJournal() = default;
    CNewsJournal(const CNewsJournal&) = delete;
    CNewsJournal& operator=(const CNewsJournal&) = delete;

    // Called (once until the next flush) when news waits to be flushed.
    void OnWaiting(std::function<void()> requestFlush) { m_RequestFlush = std::move(requestFlush); }
    // session is told the news appended from now on, framed with its settings.
    void Follow(CServerSession& session);
    // It is told nothing further; news appended before stays its own (taken
    // into its send buffer) while it is open. Nothing when it does not follow.
    void Unfollow(CServerSession& session);
    // Appends news to every follower: frame writes the packages for a
    // variant's settings. A variant it cannot frame for is told nothing.
    void Append(const CPackageFrames::FrameFunction& frame);
    // Writes every follower's news.
    void Flush();
    size_t FollowerCount() const;
    // Bytes kept in all blocks (for tests: empty after a flush that every
    // follower's socket took).
    size_t KeptBytes() const;

private:
    struct Variant {
        FrameSettings settings;
        NewsBlock news;
        std::vector<CServerSession*> followers;
    };
    // Empties the block up to position (the lowest follower's).
    static void Trim(Variant& variant, uint64_t position);

    // Held by pointer: followers point at the blocks.
    std::vector<std::unique_ptr<Variant>> m_Variants;
    std::function<void()> m_RequestFlush;
    bool m_FlushRequested = false;
    // A flush walks the variants: none is dropped meanwhile.
    bool m_Flushing = false;
};
