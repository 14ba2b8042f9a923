#pragma once
// CServerSession: one client connection of the server. A non-blocking TCP
// socket, a server-side TLS object on it, and the package frame inside TLS
// (package_io.h). Sends are framed into the send buffer at once and written
// to TLS when the host flushes its sessions at the end of the event round,
// so many messages to one client leave in few TLS records. News of other
// players is shared by the online sessions (news_journal.h) and written with
// the next presence flush; the whole lobby (a newcomer's first view, or what
// a session that fell behind its news is shown instead) is written piece by
// piece from the lobby's own data as the socket takes it; a logged-in
// session's large block is written straight from where it lies, and any
// other burst every SEND_EAGER_FLUSH bytes. A file (outgoing_file.h) is
// framed a piece at a time from the one copy every session shares, as the
// socket takes it. TLS seals its records into the session's record output
// (tls_record_output.h), and what one write seals goes to the socket in one
// send. What a session sends goes out in this order: its sealed records,
// then (while the lobby is shown) what was sent before the lobby view began
// and the view, then its send buffer interleaved with its news (each run of
// the buffer behind the news told before it was framed: the news is never
// copied into the buffer), then the rest of its news, then its files, one
// after the other. So a file's head leaves behind what was framed before
// it, and what is framed later (news, other players' doings) does not wait
// for the file's last chunk.
//
// Replies are bounded by reading: between two packages read, a session
// whose replies (its send buffer and sealed records, READ_HOLD_BYTES or
// more of them, or a file) do not all go to the socket at once reads no
// further until they have: the peer's next requests wait in the kernel's
// socket buffers, which the kernel bounds, and are read in order once the
// socket has taken the replies. So a peer that asks and never reads makes
// the session hold at most about READ_HOLD_BYTES and a reply, whatever it
// asks for; a file it asks for costs it nothing of its own. While reading
// is held, the socket taking what was sent counts as the peer's activity
// (the idle time-out), since its requests are not read. Before the login,
// what bounds such a peer's time is its login deadline, which a download
// outlasts only while the socket keeps taking the file's bytes
// (session_deadlines.h; SendsFile, FileTakenMs).
//
// A round's share: in one round of the event loop a session reads at most
// READ_CHUNKS_PER_ROUND chunks of 16 KiB and hands over at most
// READ_PACKAGES_PER_ROUND packages, fewer once it has taken READ_SHARE_US of
// the round (its first package always goes), whatever its peer has sent; then
// every other session with something to read has its turn. So a reader's
// question waits at most about one round of everyone's shares, however many
// small requests others pipeline and whatever each costs. What the socket
// still holds brings the session back in the next round (its socket is
// watched level-triggered); what was already read from it (whole packages in
// the reader, records TLS has read ahead) is no socket event, so the host
// resumes such a session in the next round (ResumeReading) after that
// round's socket events.
//
// Life: accepted -> TLS handshake (SessionState::Handshake) -> ready
// (OnSessionReady; SOCKSTATE_READY-like bit 4) -> logged in (bit 8, lobby
// role only) -> closed. Close is immediate; CloseForError also logs why;
// CloseAfterFlush closes once all it was sent is written. A closed session
// is freed by its host at the end of the round, never inside its own
// handlers.
//
// What else a session is sent for itself alone (the table's news, private
// lines, invitations) is bounded too: a client whose socket leaves more
// than MAX_PENDING_SEND of its send buffer unwritten is dropped. What is
// shared by the lobby (its news, chat to everyone, arrivals) is not in that
// buffer and never counts against it: it stays once in the news journal,
// whose own bound (its lag limit, news_journal.h) shows a client far behind
// the lobby as it is instead of closing it. So a client that reads is never
// closed for what others send to everyone, however much and however slowly
// it reads. Before its login a session has little to receive (the version
// answer, a refusal, the quit answer), so it may hold only a small send
// buffer (MAX_PENDING_SEND_BEFORE_LOGIN); the files it is served are not
// framed into it.
//
// Thread affinity: the event loop's thread.

#include <openssl/ssl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qnp/protocolbase.h"
#include "qnp/records.h"
#include "server/news_journal.h"
#include "server/outgoing_file.h"
#include "server/package_frames.h"
#include "server/package_io.h"
#include "server/player_values.h"
#include "server/tls_record_output.h"

class CEventLoop;
class CServerSession;

enum class ServerRole { Lobby, Update };

// Bits of a session's state, the same values as the connection states that
// a message's state mask names: a message is taken only in a state its mask
// includes.
constexpr uint8_t SESSION_READY = 4;
constexpr uint8_t SESSION_LOGIN = 8;

// Beyond this many bytes in its send buffer, not taken by the socket, a
// client that does not read is dropped. Its own replies stay far below
// (reading is held at READ_HOLD_BYTES); the rest is what others made it be
// sent alone (the table's news, invitations, and private and table lines,
// which it is given only while it holds less than CHAT_ROOM_BYTES,
// lobby_chat.h), which a reader's socket takes as it comes. The lobby's news
// and chat to everyone wait in the journal and count in its own bounds, not
// here.
constexpr size_t MAX_PENDING_SEND = 256 * 1024;
// The same for a session that has not logged in.
constexpr size_t MAX_PENDING_SEND_BEFORE_LOGIN = 64 * 1024;
// With this many bytes of replies (or a file) framed, the session writes
// them before it reads the next package, and reads no further while the
// socket does not take them all.
constexpr size_t READ_HOLD_BYTES = 16 * 1024;
// A session's share of one round of the event loop (see above).
constexpr int READ_CHUNKS_PER_ROUND = 4;
constexpr int READ_PACKAGES_PER_ROUND = 8;
constexpr int64_t READ_SHARE_US = 200;
// What the kernel may hold for one connection that it has not sent yet:
// past it the socket refuses, so a client that stops reading reaches the
// session's own bounds (MAX_PENDING_SEND, the news journal's unread and lag
// limits) instead of having the kernel grow its send buffer toward
// tcp_wmem's top (4 MiB by default) for it, which a few thousand such
// clients turn into gigabytes and memory pressure for every TCP socket of
// the machine. Bytes in flight do not count: a reader on a distant link
// keeps its whole window. So the kernel holds for a client that stops
// reading about this much, one segment more (at most 64 KiB) and what the
// client's receive window took. Between writes the socket still holds
// half of it, enough for the news of a second and a piece of the lobby
// view; a large write (the view, a file) goes on as the socket drains.
constexpr size_t KERNEL_UNSENT_LIMIT = 64 * 1024;
constexpr size_t SEND_BUFFER_START = 256;
constexpr size_t SEND_BUFFER_KEEP = 16 * 1024;
// News of other players waits this long (and longer with many players
// online, NewsDelayMs in lobby_presence.h), so that one write to each online
// session carries every arrival and departure of that time.
constexpr int64_t PRESENCE_FLUSH_MS = 50;
// With this many bytes framed, a session writes at once instead of at the
// end of the round (below the allocator's mapping threshold when doubled).
constexpr size_t SEND_EAGER_FLUSH = 32 * 1024;
// News and the lobby view are sealed SEAL_START at first, or up to
// SEAL_START_KEEPING_UP when the peer keeps up (has acknowledged nearly all
// that was sent) and its socket is sure to take that much whole, and twice
// as much each time the socket took all while the peer keeps up, up to 256
// KiB, but never more than the socket surely takes whether or not the peer
// reads (the kernel's unsent limit less what it holds unsent), or
// SEAL_START, and nothing more once it holds the limit. The socket of a
// client that stops reading stops taking in the middle of one such piece at
// most, and what it did not take stays sealed in the session: at most about
// SEAL_START past a first seal, however large the lobby view or the news
// behind it; the rest stays in the journal or the lobby's own data. Whether the peer
// keeps up is not asked for a write of SEAL_START or less (sealed whole
// either way), nor at first while the room its socket was measured with
// lasts (CTlsRecordOutput::RoomKeepingUp): news to a reader costs one send.
constexpr size_t SEAL_START = 4 * 1024;
constexpr size_t SEAL_START_KEEPING_UP = 32 * 1024;

class ISessionHost {
public:
    virtual ~ISessionHost() = default;
    virtual void OnSessionReady(CServerSession& session) = 0;
    virtual void OnSessionLoggedIn(CServerSession& session) = 0;
    // body is positioned after the id.
    virtual void OnPackage(CServerSession& session, uint16_t id, qnp::bistream& body) = 0;
    // Whether a package of id too long for a frame is read past and answered
    // (OnOversizedPackage) rather than closing the session.
    virtual bool AnswersOversizedPackage(const CServerSession& session, uint16_t id) = 0;
    // Such a package once read past; head holds the start of its body.
    virtual void OnOversizedPackage(CServerSession& session, uint16_t id, qnp::bistream& head) = 0;
    // The session framed bytes; the host flushes it at the end of the round.
    virtual void OnSessionOutput(CServerSession& session) = 0;
    // The session framed news it did not ask for (what other players did);
    // the host flushes it within PRESENCE_FLUSH_MS, or earlier with other output.
    virtual void OnSessionDeferredOutput(CServerSession& session) = 0;
    virtual void OnSessionClosed(CServerSession& session) = 0;
    // The session stopped at its round's share with what it read from the
    // socket not yet handed over: the host calls its ResumeReading in the
    // next round, since no socket event comes for it.
    virtual void OnSessionReadWaiting(CServerSession& session) = 0;
};

// What the lobby knows of a logged-in player; filled by the login.
struct SessionPlayer {
    uint32_t uid = 0;
    bool guest = false;
    qnp::UserRecord record;
    std::string gameDataText;  // the compact item text of message 13053
    uint32_t rank = 0;
    uint8_t status = 0;
    // The machine id the account logged in with; empty for none (or a
    // malformed one). Failures the session makes count against it.
    std::string machineId;
};

class CServerSession {
public:
    // fd and tls are owned from here on. origin: the peer's origin
    // (socket_addresses.h), which the bounds per address count it by.
    CServerSession(uint64_t id, int fd, SSL* tls, std::string peerAddress, std::string origin, ServerRole role,
                   CEventLoop& loop, ISessionHost& host);
    ~CServerSession();
    CServerSession(const CServerSession&) = delete;
    CServerSession& operator=(const CServerSession&) = delete;

    // Starts watching the socket; false when the loop refuses it.
    bool Start();
    void OnEvents(uint32_t events);
    // Goes on reading what waits from an earlier round (OnSessionReadWaiting),
    // within this round's share.
    void ResumeReading();

    bool Send(const qnp::IProtocol& message);
    // Packages framed with Settings() elsewhere (a broadcast, kept frames).
    bool SendPackage(std::span<const uint8_t> packages);
    // The same for news of other players: written with the next presence
    // flush (or earlier output), in order with everything else sent.
    bool SendDeferred(std::span<const uint8_t> packages);
    // Sends file behind what was framed before it and the files before it,
    // a piece at a time as the socket takes it; false when closed.
    bool SendFile(std::unique_ptr<COutgoingFile> file);
    bool SendJson(const std::string& text);
    // Writes the send buffer to TLS as far as the socket takes it.
    void Flush();
    void Close();
    void CloseForError(const std::string& reason);
    void CloseAfterFlush();

    uint64_t Id() const { return m_Id; }
    ServerRole Role() const { return m_Role; }
    const std::string& PeerAddress() const { return m_PeerAddress; }
    const std::string& Origin() const { return m_Origin; }
    bool IsClosed() const { return m_Closed; }
    // The client's first handshake message has come.
    bool TlsBegun() const { return m_HandshakeDone || !SSL_in_before(m_Tls); }
    uint8_t State() const { return m_State; }
    bool IsLoggedIn() const { return m_State & SESSION_LOGIN; }
    int64_t LastActivityMs() const { return m_LastActivityMs; }
    int64_t AcceptedMs() const { return m_AcceptedMs; }
    // Bytes framed for this session alone and not yet written to TLS (its
    // send buffer; not its news, which the journal keeps for everyone).
    size_t PendingSendSize() const { return m_SendBuffer->Size(); }
    // Bytes kept for this session that its socket has not taken: the send
    // buffer, the sealed records and the news not yet written (which the
    // journal keeps for it). The files it is sent are shared, not its own.
    size_t UnsentBytes() const { return m_SendBuffer->Size() + m_Records.PendingSize() + NewsWaiting(); }
    // Files not yet written whole.
    size_t FilesWaiting() const { return m_Files.size(); }
    // A file is being sent: one is not framed whole yet, or the socket has
    // not taken the last of one.
    bool SendsFile() const { return !m_Files.empty() || m_FileTailUnsent; }
    // When the socket last took bytes sent to this session (at first, when
    // it was accepted).
    int64_t LastTakenMs() const { return m_LastTakenMs; }
    // When it last took bytes while a file was being sent; 0: never.
    int64_t FileTakenMs() const { return m_FileTakenMs; }
    // Reading waits for the socket to take the replies.
    bool ReadingHeld() const { return m_ReadHeld; }
    // Bytes of frames read from and written to TLS so far.
    uint64_t BytesReceived() const { return m_BytesReceived; }
    uint64_t BytesSent() const { return m_BytesSent; }
    FrameSettings& Settings() { return m_Settings; }
    const FrameSettings& Settings() const { return m_Settings; }

    // Lobby role: the way in (lobby_login.cpp) and the speed test. The host
    // hears of the login.
    void SetLoggedIn(const SessionPlayer& player);
    const SessionPlayer& Player() const { return m_Player; }
    // The lobby status changes alone: the presence frames do not carry it
    // (the online list and 13050 do), so they stay.
    void SetLobbyStatus(uint8_t status);
    // How often a logged-in player's data changed on this thread (each
    // SetLoggedIn of a session already logged in): what is built from many
    // players' data keeps the count it was built at to know when it is stale.
    static uint64_t PlayerChangeCount();
    // The same for the lobby status (each SetLobbyStatus).
    static uint64_t LobbyStatusChangeCount();
    // This player's presence packages as the lobby presence framed them from
    // Player(); emptied whenever Player() changes.
    CPackageFrames& PresenceFrames() { return m_PresenceFrames; }
    // The lobby presence's number of this session's arrival (0: it never
    // joined), by which it finds the session's place in its list.
    uint64_t PresenceArrival() const { return m_PresenceArrival; }
    void SetPresenceArrival(uint64_t arrival) { m_PresenceArrival = arrival; }
    // The news shared by the online players (news_journal.h): the journal
    // and its block this session follows (null: none, and no lobby is
    // shown) and its position in the block's news; the bytes from the
    // position on are its news not yet written.
    void FollowNews(CNewsJournal* journal, const NewsBlock* news, uint64_t position);
    const NewsBlock* FollowedNews() const { return m_News; }
    uint64_t NewsPosition() const { return m_NewsPosition; }
    // Shows this session the whole lobby (the followed journal's view, from
    // its first player on) before its news from the current position on:
    // what waits in the send buffer leaves before the view, what is sent
    // from now on after it. Writes at once as far as the socket takes it;
    // the session may close (a failed write).
    void ShowLobby();
    // The lobby is being shown and not yet written whole.
    bool ShowsLobby() const { return m_ShowingLobby; }
    // Drops the followed news not yet written, as a session that leaves the
    // lobby is told nothing more of it: only the rest of a package whose
    // start was written still leaves, before what waits in the send buffer.
    void DropNews();
    // Writes the followed news not yet written: straight from the block when
    // nothing else waits, as far as the socket takes it (the rest stays in
    // the block and is written when the socket takes more), else with the
    // round's end behind what waits. A client whose socket takes nothing
    // and which is more than lagLimit bytes of news behind is shown the
    // lobby again instead, and true is answered (its news from the position
    // it had up to the block's end was dropped). The session may close (a
    // failed write).
    bool WriteNews(size_t lagLimit);
    // Bytes of followed news not yet written.
    size_t NewsWaiting() const;
    int m_VersionRequests = 0;
    bool m_VersionAnswered = false;
    bool m_VersionRefused = false;  // the client is older than the minimum
    uint32_t m_ClientVersion = 0;
    bool m_LoginStarted = false;    // the session's one login attempt has begun
    bool m_LoginChecking = false;   // and waits for its password check
    int m_SpeedBurstsLeft = 0;
    int64_t m_SpeedBurstStartMs = 0;
    // Lobby life: the ids of pop-ups sent with the answer flag and not yet
    // answered (popup_desk.h); a password change on the password workers.
    std::vector<uint32_t> m_PopupsAwaitingAnswer;
    bool m_PasswordChanging = false;
    // Private and table lines this session missed since the last it was
    // given, its own send buffer too full to take them (lobby_chat.h).
    size_t m_ChatLinesMissed = 0;
    bool m_UsageReportAsked = false;  // an "analyzeset" unanswered (usage_reports.h)
    // A guest's game settings ("alts"), kept for this session only: nothing
    // of a guest is stored (an account's are in the player values).
    AltSettings m_GuestAlts;
    // Update role: the setup answer is out, the session closes soon.
    bool m_UpdateAnswered = false;
    // Update role: the served files' request names (each is served once).
    std::vector<std::string> m_FilesServed;

private:
    bool Handshake();
    // After a failed TLS call (error: SSL_get_error's answer), with errno as
    // the call left it: logs why and closes.
    void CloseForTlsFailure(const char* what, int error);
    // Reads and hands over packages until the socket has no more, the
    // round's share is used, or reading is held; packages read before
    // reading was held or the share was used go first.
    void ReadAll();
    // Whether this round's share is used (a new round begins a new share).
    bool RoundShareUsed();
    // Asked between two packages read: whether reading waits for the
    // replies framed so far (written first as far as the socket takes
    // them) to leave.
    bool HoldsReading();
    // Replies framed and not yet taken by the socket (the send buffer, the
    // sealed records, the files), or held behind the lobby view.
    bool RepliesWaiting() const;
    // A package cut by the reader, or one too long for a frame read past.
    void Deliver(const uint8_t* data, size_t length, bool oversized = false);
    // Writes bytes to TLS as far as the socket takes them; the count
    // written. Watches for the socket to take more when it is full, closes
    // the session when TLS fails.
    // The first seal takes up to firstSeal bytes.
    size_t WriteFrom(std::span<const uint8_t> bytes, size_t firstSeal);
    // Writes the followed news from the position up to end (the block's end
    // at most) as far as the socket takes it; true when it is all written
    // and the socket took it, false otherwise or when the session closed.
    bool WriteNewsUpTo(uint64_t end);
    // Writes, in order and as far as the socket takes it, all that waits
    // but the files (records, the lobby view, the send buffer's runs each
    // behind its news, the rest of the news); true when all of it is written.
    bool WriteFramed();
    // The same, then the files.
    bool WriteWaiting();
    // After bytes were framed at the send buffer's end: they leave behind
    // the followed news told until now (a run of their own).
    void Framed(size_t bytes);
    // Drops bytes written from the front of the send buffer and its runs.
    void PopSent(size_t bytes);
    // Writes the lobby view from where it has come, as far as the socket
    // takes it; true when it is written whole.
    bool WriteView();
    // Writes the files from where they have come, as far as the socket
    // takes them; true when all are written.
    bool WriteFiles();
    // Writes what next frames, a piece at a time (of up to the size it is
    // given, empty once nothing is left), as far as the socket takes it;
    // true when all is written. what names it when TLS does not take a piece.
    bool WritePieces(const std::function<std::span<const uint8_t>(size_t limit)>& next, const char* what);
    // Drops the news not yet written and shows the lobby in its place.
    void ShowLobbyInsteadOfNews();
    // Moves the position to the block's end; the rest of a package whose
    // start was written goes in front of the send buffer, as it must leave
    // before anything else does.
    void SkipNews();
    // Asks the host for a flush at the round's end (once until it runs).
    void RequestOutput();
    // How much of a write of bytes (news or lobby view) to seal first
    // (SEAL_START). A first seal of SEAL_START grows no further in its
    // write: the peer was found behind, or its socket holds little.
    size_t FirstSeal(size_t bytes);
    // After a seal the socket took whole, with left bytes still to write
    // (nothing when they fit SEAL_START): doubles limit (at most SEAL_CHUNK)
    // while the peer keeps up, asked only when more is left than the limit;
    // a peer found behind does not catch up within one write, so growing is
    // cleared and it is not asked again in it. Either way the next seal is
    // no more than the socket surely takes whether or not the peer reads
    // (CTlsRecordOutput::RoomUnsent), or SEAL_START; false when the socket
    // holds its unsent limit: the write stops there and waits for it.
    bool NextSeal(size_t& limit, bool& growing, size_t left);
    // Seals bytes into TLS records, kept for the next SendRecords; the count
    // sealed (all unless TLS failed, which closes the session).
    size_t Seal(std::span<const uint8_t> bytes);
    // Sends the records TLS sealed; when the socket is full, watches for it
    // to take more. False when the session closed (the socket failed).
    bool SendRecords();
    // The socket took bytes: stamps when (LastTakenMs, FileTakenMs).
    void NoteTaken();
    void WatchWrite(bool on);
    // Watches the socket for what the session waits for: reading unless it
    // is held, the socket taking more while it is full or reading is held.
    void UpdateWatch();
    // After bytes were framed: drops a client that stopped reading, else
    // asks the host for a flush (at the round's end, or deferred).
    bool Queued(bool deferred = false);

    uint64_t m_Id;
    int m_Fd;
    SSL* m_Tls;
    std::string m_PeerAddress;
    std::string m_Origin;
    ServerRole m_Role;
    CEventLoop& m_Loop;
    ISessionHost& m_Host;
    // TLS's write side: sealed records wait here until one send takes them.
    // m_Tls, which writes into it, is freed in the destructor's body.
    CTlsRecordOutput m_Records;
    FrameSettings m_Settings;
    CPackageReader m_Reader{m_Settings};
    // Replaced by a small one once a large burst (the lobby's first pushes)
    // has been written, so idle sessions do not keep its capacity.
    std::unique_ptr<CDataStream> m_SendBuffer = std::make_unique<CDataStream>(SEND_BUFFER_START);
    // The send buffer's bytes in runs, first to leave first: each leaves
    // after the followed news up to its position (the block's end when it
    // was framed; 0 when framed while no news was followed).
    struct SendRun {
        size_t bytes = 0;
        uint64_t newsBefore = 0;
    };
    std::deque<SendRun> m_SendRuns;
    bool m_HandshakeDone = false;
    bool m_Closed = false;
    bool m_CloseAfterFlush = false;
    bool m_WatchingWrite = false;
    bool m_ReadHeld = false;
    uint32_t m_WatchedEvents = 0;
    // The host has been asked for a flush that has not run yet: at the
    // round's end, or with the next presence flush.
    bool m_OutputRequested = false;
    bool m_DeferredRequested = false;
    // A TLS call failed for good: no close_notify may be sent any more.
    bool m_TlsFailed = false;
    uint8_t m_State = 0;
    uint64_t m_BytesReceived = 0;
    uint64_t m_BytesSent = 0;
    // This round's share: the loop's round it is of, the packages handed
    // over and when its first read began.
    uint64_t m_ShareRound = 0;
    int m_SharePackages = 0;
    int64_t m_ShareStartUs = 0;
    // The host was asked to resume reading and has not yet.
    bool m_ResumeAsked = false;
    int64_t m_AcceptedMs;
    int64_t m_LastActivityMs;
    SessionPlayer m_Player;
    CPackageFrames m_PresenceFrames;
    uint64_t m_PresenceArrival = 0;
    // Owned by the lobby presence, whose news journal lets go of this
    // session before the session is freed.
    CNewsJournal* m_Journal = nullptr;
    const NewsBlock* m_News = nullptr;
    uint64_t m_NewsPosition = 0;
    // Where the package the position lies in ends: the position itself,
    // unless a write stopped in the middle of a package, whose rest must
    // leave before anything else does.
    uint64_t m_NewsPackageEnd = 0;
    // Files being sent, in order; the first is under way.
    std::vector<std::unique_ptr<COutgoingFile>> m_Files;
    // The last file is framed whole, and its last records wait for the socket.
    bool m_FileTailUnsent = false;
    int64_t m_LastTakenMs;
    int64_t m_FileTakenMs = 0;
    // The lobby is being shown: how far, and how many bytes at the front of
    // the send buffer were sent before the view began.
    bool m_ShowingLobby = false;
    ViewCursor m_ViewCursor;
    size_t m_SendBeforeView = 0;
};
