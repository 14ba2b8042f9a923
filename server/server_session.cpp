#include "server/server_session.h"

#include <openssl/err.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "qnp/frame.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "server/event_loop.h"
#include "server/heap_trim.h"
#include "server/log_summary.h"
#include "server/tls_server.h"

namespace {

constexpr size_t READ_CHUNK = 16384;
// About what a session holds at rest besides its buffers: its TLS object,
// its player and presence frames (a logged-in guest costs the server 24 -
// 32 KiB in all).
constexpr size_t SESSION_AT_REST_BYTES = 20 * 1024;
// Plaintext sealed at most before its records go to the socket in one send.
constexpr size_t SEAL_CHUNK = 256 * 1024;

}  // namespace

CServerSession::CServerSession(uint64_t id, int fd, SSL* tls, std::string peerAddress, std::string origin,
                               ServerRole role, CEventLoop& loop, ISessionHost& host)
    : m_Id(id), m_Fd(fd), m_Tls(tls), m_PeerAddress(std::move(peerAddress)), m_Origin(std::move(origin)), m_Role(role),
      m_Loop(loop), m_Host(host), m_Records(fd), m_AcceptedMs(CEventLoop::NowMs()), m_LastActivityMs(m_AcceptedMs),
      m_LastTakenMs(m_AcceptedMs)
{
    m_Settings.varLength = true;
    // Without it TLS writes each record to the socket itself, which works the same, only slower.
    m_Records.Attach(m_Tls);
    if (!m_Records.LimitUnsent(KERNEL_UNSENT_LIMIT))
        LogSummarised(4, "unsent limit refused", "the sessions", "the kernel refused to limit a socket's unsent bytes: %s",
                      std::strerror(errno));
}

CServerSession::~CServerSession()
{
    // A wave of sessions gone leaves the allocator their memory, spread
    // between what lives on: counted, so that it is given back once the
    // wave is over (heap_trim.h).
    CountFreedBuffer(SESSION_AT_REST_BYTES + m_SendBuffer->Capacity() + m_Reader.BufferCapacity());
    if (!m_Closed)
        m_Loop.Unwatch(m_Fd);
    SSL_free(m_Tls);
    close(m_Fd);
}

bool CServerSession::Start()
{
    m_WatchedEvents = EPOLLIN;
    return m_Loop.Watch(m_Fd, EPOLLIN, [this](uint32_t events) { OnEvents(events); });
}

void CServerSession::OnEvents(uint32_t events)
{
    if (m_Closed)
        return;
    if ((events & EPOLLOUT) && m_Records.HasPending() && !SendRecords())
        return;
    bool handshakeEnded = false;
    if (!m_HandshakeDone) {
        if (!Handshake())
            return;
        handshakeEnded = true;  // the client's first request may already be waiting
    }
    if (handshakeEnded || (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        ReadAll();
    if (!m_Closed && (events & EPOLLOUT))
        Flush();
    if (m_Closed || !m_ReadHeld || !(events & EPOLLOUT))
        return;
    // The socket took what was sent: the peer reads. Once it has taken all
    // the replies, the packages that waited are read.
    m_LastActivityMs = CEventLoop::NowMs();
    if (RepliesWaiting())
        return;
    m_ReadHeld = false;
    UpdateWatch();
    ReadAll();
}

bool CServerSession::Handshake()
{
    ERR_clear_error();
    int result = SSL_accept(m_Tls);
    if (!SendRecords())
        return false;
    if (result == 1) {
        m_HandshakeDone = true;
        m_State = SESSION_READY;
        m_LastActivityMs = CEventLoop::NowMs();
        m_Host.OnSessionReady(*this);
        if (!m_Closed && m_SendBuffer->Size() > 0)
            Flush();
        return !m_Closed;
    }
    int error = SSL_get_error(m_Tls, result);
    if (error == SSL_ERROR_WANT_READ) {
        WatchWrite(m_Records.HasPending());
        return false;
    }
    if (error == SSL_ERROR_WANT_WRITE) {
        WatchWrite(true);
        return false;
    }
    CloseForTlsFailure("TLS handshake", error);
    return false;
}

void CServerSession::CloseForTlsFailure(const char* what, int error)
{
    const int savedErrno = errno;  // SSL_get_error leaves it as the failed call set it
    // After a fatal error OpenSSL must not send close_notify.
    m_TlsFailed = error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL;
    const std::string reason = std::string(what) + " failed, " + TlsFailureText(error, savedErrno);
    if (error == SSL_ERROR_ZERO_RETURN) {
        LogSummarised(7, "connection closed by the peer", m_PeerAddress, "%s closed the connection", m_PeerAddress);
        Close();
    } else {
        CloseForError(reason);
    }
}

void CServerSession::ResumeReading()
{
    m_ResumeAsked = false;
    if (!m_Closed && m_HandshakeDone && !m_ReadHeld)
        ReadAll();
}

bool CServerSession::RoundShareUsed()
{
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (m_ShareRound != m_Loop.Round()) {
        m_ShareRound = m_Loop.Round();
        m_SharePackages = 0;
        m_ShareStartUs = nowUs;
        return false;
    }
    return m_SharePackages >= READ_PACKAGES_PER_ROUND ||
           (m_SharePackages > 0 && nowUs - m_ShareStartUs >= READ_SHARE_US);
}

void CServerSession::ReadAll()
{
    // Packages are cut after every chunk, so a client that keeps sending
    // never makes the reader hold more than one package and one chunk: an
    // unframeable stream, or an oversized package that has no answer, closes
    // the session at once. The reader gives back what a large package grew
    // its buffer to once the package has passed (package_io.h).
    const OversizedPackages oversized{
        [this](uint16_t id) { return m_Host.AnswersOversizedPackage(*this, id); },
        [this](const uint8_t* data, size_t length) { Deliver(data, length, true); }};
    // False when the session closed.
    const auto cut = [this, &oversized] {
        const bool usable = m_Reader.CutPackages([this](const uint8_t* data, size_t length) { Deliver(data, length); },
                                                 [this] { return m_Closed || RoundShareUsed() || HoldsReading(); },
                                                 &oversized);
        if (!usable && !m_Closed)
            CloseForError("unusable package stream");
        return !m_Closed;
    };
    RoundShareUsed();  // begins this round's share
    if (m_Reader.BufferedSize() > 0 && !cut())
        return;
    uint8_t chunk[READ_CHUNK];
    bool shareUsed = false;
    for (int chunks = 0; !m_ReadHeld; ++chunks) {
        // A peer that sends without pause gets its share of the round and
        // the others theirs: the socket, watched level-triggered, brings the
        // session back in the next round, the host what was read already.
        if (chunks >= READ_CHUNKS_PER_ROUND || RoundShareUsed()) {
            shareUsed = true;
            break;
        }
        ERR_clear_error();
        int n = SSL_read(m_Tls, chunk, sizeof chunk);
        if (n > 0) {
            m_BytesReceived += static_cast<size_t>(n);
            m_Reader.Append(chunk, static_cast<size_t>(n));
            if (!cut())
                return;
            continue;
        }
        int error = SSL_get_error(m_Tls, n);
        if (error == SSL_ERROR_WANT_WRITE)
            WatchWrite(true);
        else if (error != SSL_ERROR_WANT_READ)
            CloseForTlsFailure("TLS read", error);  // the peer has closed, or TLS failed for good
        break;
    }
    // Reading may have sealed records of its own (a key update's answer).
    if (!m_Closed && m_Records.HasPending())
        SendRecords();
    if (!m_Closed && shareUsed && !m_ReadHeld && !m_ResumeAsked &&
        (m_Reader.BufferedSize() > 0 || SSL_has_pending(m_Tls))) {
        m_ResumeAsked = true;
        m_Host.OnSessionReadWaiting(*this);
    }
    TrimHeapWhenDue(m_Loop);
}

bool CServerSession::HoldsReading()
{
    if (m_ReadHeld)
        return true;
    if (!m_HandshakeDone || (m_Files.empty() && m_SendBuffer->Size() + m_Records.PendingSize() < READ_HOLD_BYTES))
        return false;
    // A reader's replies leave now, and reading goes on.
    if (!m_WatchingWrite)
        Flush();
    if (m_Closed)
        return true;
    if (!m_WatchingWrite || !RepliesWaiting())
        return false;
    m_ReadHeld = true;
    UpdateWatch();
    return true;
}

bool CServerSession::RepliesWaiting() const
{
    return !m_Files.empty() || m_SendBuffer->Size() > 0 || m_Records.HasPending() || m_ShowingLobby;
}

void CServerSession::Deliver(const uint8_t* data, size_t length, bool oversized)
{
    m_LastActivityMs = CEventLoop::NowMs();
    ++m_SharePackages;
    uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
    qnp::bistream body(data + 2, length - 2);
    if (oversized)
        m_Host.OnOversizedPackage(*this, id, body);
    else
        m_Host.OnPackage(*this, id, body);
}

bool CServerSession::Send(const qnp::IProtocol& message)
{
    if (m_Closed)
        return false;
    const size_t before = m_SendBuffer->Size();
    if (!AppendPackage(*m_SendBuffer, message, m_Settings))
        return false;
    Framed(m_SendBuffer->Size() - before);
    return Queued();
}

bool CServerSession::SendPackage(std::span<const uint8_t> packages)
{
    if (m_Closed || packages.empty())
        return false;
    // A logged-in player's large block is written to TLS from where it
    // lies, behind what was framed before it; only what the socket does not
    // take is kept in the send buffer. Not while the lobby is shown: the
    // block leaves after the view.
    if (packages.size() >= SEND_EAGER_FLUSH && IsLoggedIn() && m_HandshakeDone && !m_WatchingWrite &&
        !m_ShowingLobby) {
        // What waits before it (the send buffer, the news told before it)
        // is written first.
        const bool before = WriteFramed();
        if (m_Closed)
            return false;
        if (before) {
            packages = packages.subspan(WriteFrom(packages, SEAL_CHUNK));
            if (m_Closed)
                return false;
            if (packages.empty()) {
                if (m_CloseAfterFlush && !m_Records.HasPending())
                    Close();
                return true;
            }
        }
    }
    m_SendBuffer->Append(packages.data(), packages.size());
    Framed(packages.size());
    return Queued();
}

bool CServerSession::SendDeferred(std::span<const uint8_t> packages)
{
    if (m_Closed || packages.empty())
        return false;
    m_SendBuffer->Append(packages.data(), packages.size());
    Framed(packages.size());
    return Queued(true);
}

bool CServerSession::SendFile(std::unique_ptr<COutgoingFile> file)
{
    if (m_Closed)
        return false;
    // Files leave behind the send buffer and all the news.
    m_Files.push_back(std::move(file));
    RequestOutput();
    return true;
}

void CServerSession::Framed(size_t bytes)
{
    if (bytes == 0)
        return;
    const uint64_t newsBefore = m_News ? m_News->End() : 0;
    if (!m_SendRuns.empty() && m_SendRuns.back().newsBefore == newsBefore)
        m_SendRuns.back().bytes += bytes;
    else
        m_SendRuns.push_back({bytes, newsBefore});
}

void CServerSession::PopSent(size_t bytes)
{
    m_SendBuffer->Pop(bytes);
    while (bytes > 0) {
        SendRun& run = m_SendRuns.front();
        const size_t popped = std::min(bytes, run.bytes);
        run.bytes -= popped;
        bytes -= popped;
        if (run.bytes == 0)
            m_SendRuns.pop_front();
    }
}

bool CServerSession::Queued(bool deferred)
{
    const size_t limit = IsLoggedIn() ? MAX_PENDING_SEND : MAX_PENDING_SEND_BEFORE_LOGIN;
    if (PendingSendSize() > limit) {
        CloseForError("it does not read its messages (" + std::to_string(PendingSendSize()) + " bytes unsent)");
        return false;
    }
    // A logged-in player's burst (its first view of the lobby) leaves as it
    // is framed, so it never piles up in one large buffer; unless the socket
    // is known to be full. Before the login the small limit above applies to
    // what a round frames, so a client that floods without reading is caught.
    if (IsLoggedIn() && m_SendBuffer->Size() >= SEND_EAGER_FLUSH && m_HandshakeDone && !m_WatchingWrite) {
        Flush();
        if (m_Closed)
            return false;
    }
    if (m_OutputRequested || m_SendBuffer->Size() == 0)
        return true;
    if (!deferred) {
        RequestOutput();
    } else if (!m_DeferredRequested) {
        m_DeferredRequested = true;
        m_Host.OnSessionDeferredOutput(*this);
    }
    return true;
}

bool CServerSession::SendJson(const std::string& text)
{
    if (text.size() > qnp::CProtocolJSON::MAX_TEXT) {
        LogSummarised(3, "JSON too long to send", m_PeerAddress, "JSON of %d bytes to %s is too long to send",
                      static_cast<int>(text.size()), m_PeerAddress);
        return false;
    }
    qnp::CProtocolJSON message;
    message.subId = 0;
    message.text = text;
    return Send(message);
}

void CServerSession::FollowNews(CNewsJournal* journal, const NewsBlock* news, uint64_t position)
{
    m_Journal = journal;
    m_News = news;
    m_NewsPosition = m_NewsPackageEnd = position;
    if (!journal) {
        m_ShowingLobby = false;
        m_SendBeforeView = 0;
    }
}

void CServerSession::ShowLobby()
{
    if (!m_Journal)
        return;
    m_ShowingLobby = true;
    m_ViewCursor = {};
    m_SendBeforeView = m_SendBuffer->Size();
    if (m_HandshakeDone && !m_WatchingWrite)
        Flush();
    else
        RequestOutput();
}

void CServerSession::SkipNews()
{
    // A package whose start was written is finished before anything else:
    // the client would read what follows as the rest of it. Every run of the
    // send buffer leaves after it (their news was written before it began).
    if (m_NewsPackageEnd > m_NewsPosition) {
        const size_t rest = static_cast<size_t>(m_NewsPackageEnd - m_NewsPosition);
        auto buffer = std::make_unique<CDataStream>(std::max(SEND_BUFFER_START, rest + m_SendBuffer->Size()));
        buffer->Append(m_News->bytes.data() + (m_NewsPosition - m_News->start), rest);
        buffer->Append(m_SendBuffer->Data(), m_SendBuffer->Size());
        CountFreedBuffer(m_SendBuffer->Capacity());
        m_SendBuffer = std::move(buffer);
        m_SendRuns.push_front({rest, 0});
    }
    m_NewsPosition = m_NewsPackageEnd = m_News->End();
}

void CServerSession::ShowLobbyInsteadOfNews()
{
    SkipNews();
    ShowLobby();
}

void CServerSession::DropNews()
{
    if (!m_News)
        return;
    SkipNews();
    // The positions of the runs mean nothing once the news is not followed.
    for (SendRun& run : m_SendRuns)
        run.newsBefore = 0;
}

size_t CServerSession::NewsWaiting() const
{
    return m_News && m_NewsPosition < m_News->End() ? static_cast<size_t>(m_News->End() - m_NewsPosition) : 0;
}

bool CServerSession::WriteNews(size_t lagLimit)
{
    if (m_Closed || NewsWaiting() == 0)
        return false;
    if (m_WatchingWrite) {
        // The socket has not taken what came before: the news waits in the
        // journal, unless the client is so far behind that the lobby costs
        // no more than the news.
        if (NewsWaiting() <= lagLimit)
            return false;
        ShowLobbyInsteadOfNews();
        return true;
    }
    if (m_SendBuffer->Size() > 0 || m_ShowingLobby) {
        // It leaves behind what waits before it.
        RequestOutput();
        return false;
    }
    // Written as far as the socket takes it; the rest stays in the journal
    // until the socket takes more (Flush).
    if (m_HandshakeDone)
        WriteNewsUpTo(m_News->End());
    return false;
}

bool CServerSession::WriteNewsUpTo(uint64_t end)
{
    if (!m_News || m_NewsPosition >= end)
        return !m_Records.HasPending();
    end = std::min(end, m_News->End());
    const size_t waiting = static_cast<size_t>(end - m_NewsPosition);
    // A failed write closes the session, and the journal then lets go of it.
    const size_t written =
        WriteFrom({m_News->bytes.data() + (m_NewsPosition - m_News->start), waiting}, FirstSeal(waiting));
    if (m_Closed || !m_News)
        return false;
    m_NewsPosition += written;
    if (m_NewsPosition == end && m_NewsPackageEnd <= end) {
        // Runs and the block's end lie between packages.
        m_NewsPackageEnd = m_NewsPosition;
        return !m_Records.HasPending();
    }
    // The write stopped where the socket did, mostly in the middle of a
    // package: walk the packages written now to find where that one ends.
    while (m_NewsPackageEnd < m_NewsPosition) {
        const uint64_t left = m_News->End() - m_NewsPackageEnd;
        const PackageLength package = ParseLength(m_News->bytes.data() + (m_NewsPackageEnd - m_News->start),
                                                  static_cast<size_t>(left), m_Settings.varLength);
        // The journal holds whole packages; should one not parse, no end
        // beyond the position is claimed.
        m_NewsPackageEnd = package.total > 0 ? m_NewsPackageEnd + package.total : m_NewsPosition;
    }
    return false;
}

size_t CServerSession::FirstSeal(size_t bytes)
{
    if (bytes <= SEAL_START)
        return SEAL_START;
    const size_t room = m_Records.RoomKeepingUp(std::min(bytes, SEAL_START_KEEPING_UP), SEAL_START);
    return std::clamp(room, SEAL_START, SEAL_START_KEEPING_UP);
}

bool CServerSession::WritePieces(const std::function<std::span<const uint8_t>(size_t limit)>& next, const char* what)
{
    // The size of what is left is not known ahead; it is mostly more than the first seal.
    size_t limit = FirstSeal(SEAL_START_KEEPING_UP);
    bool growing = limit > SEAL_START;
    for (;;) {
        const std::span<const uint8_t> piece = next(limit);
        if (m_Closed)
            return false;
        if (piece.empty())
            return true;
        if (Seal(piece) < piece.size()) {
            // What is left cannot go on from the middle of a package.
            if (!m_Closed)
                CloseForError(std::string("TLS did not take ") + what + " whole");
            return false;
        }
        if (!SendRecords() || m_Records.HasPending())
            return false;
        // What is left is not known: mostly more than the next seal.
        if (!NextSeal(limit, growing, SIZE_MAX)) {
            WatchWrite(true);
            return false;
        }
    }
}

bool CServerSession::WriteView()
{
    const auto next = [this](size_t limit) { return m_Journal->ViewPiece(m_Settings, m_ViewCursor, limit); };
    if (!WritePieces(next, "the lobby view"))
        return false;
    m_ShowingLobby = false;
    // What was sealed before the view leaves even when the view had nothing more.
    return !m_Records.HasPending() || (SendRecords() && !m_Records.HasPending());
}

bool CServerSession::WriteFiles()
{
    // Framed here and sealed at once: one buffer serves every session.
    thread_local CDataStream framed(SEAL_START);
    const auto next = [this](size_t limit) -> std::span<const uint8_t> {
        framed.Clear();
        while (!m_Files.empty() && framed.Size() == 0) {
            if (!m_Files.front()->FrameNext(framed, limit, m_Settings)) {
                CloseForError("a file could not be framed");
                return {};
            }
            if (m_Files.front()->Done()) {
                m_Files.erase(m_Files.begin());
                m_FileTailUnsent = true;
            }
        }
        return {framed.Data(), framed.Size()};
    };
    return m_Files.empty() || WritePieces(next, "a file");
}

bool CServerSession::WriteFramed()
{
    if (m_Records.HasPending() && (!SendRecords() || m_Records.HasPending()))
        return false;
    if (m_ShowingLobby) {
        // What was sent before the view began is sealed first and leaves
        // with the view's first piece.
        if (m_SendBeforeView > 0) {
            const size_t sealed = Seal({m_SendBuffer->Data(), m_SendBeforeView});
            if (m_Closed)
                return false;
            PopSent(sealed);
            m_SendBeforeView -= sealed;
            if (m_SendBeforeView > 0) {
                // TLS wants to read first.
                SendRecords();
                return false;
            }
        }
        if (!WriteView())
            return false;
    }
    // Each run of the send buffer behind the news told before it was framed.
    while (!m_SendRuns.empty()) {
        if (!WriteNewsUpTo(m_SendRuns.front().newsBefore))
            return false;
        const size_t bytes = m_SendRuns.front().bytes;
        const size_t written = WriteFrom({m_SendBuffer->Data(), bytes}, SEAL_CHUNK);
        if (m_Closed)
            return false;
        PopSent(written);
        if (written < bytes || m_Records.HasPending())
            return false;
    }
    // News the socket did not take before comes behind everything sent before it.
    return !m_News || WriteNewsUpTo(m_News->End());
}

bool CServerSession::WriteWaiting()
{
    return WriteFramed() && WriteFiles();
}

size_t CServerSession::Seal(std::span<const uint8_t> bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ERR_clear_error();
        int n = SSL_write(m_Tls, bytes.data() + written, static_cast<int>(std::min<size_t>(bytes.size() - written, INT_MAX)));
        if (n > 0) {
            m_BytesSent += static_cast<size_t>(n);
            written += static_cast<size_t>(n);
            continue;
        }
        int error = SSL_get_error(m_Tls, n);
        if (error == SSL_ERROR_WANT_WRITE)
            WatchWrite(true);
        else if (error != SSL_ERROR_WANT_READ)
            CloseForTlsFailure("TLS write", error);
        break;
    }
    return written;
}

size_t CServerSession::WriteFrom(std::span<const uint8_t> bytes, size_t firstSeal)
{
    // Seals up to firstSeal, then twice as much each time while the peer
    // keeps up (at most SEAL_CHUNK), and sends the records, with any sealed
    // before, in one call; stops while the socket holds some back. The peer
    // is asked only when more is left than the next seal takes anyway.
    size_t written = 0;
    size_t sealLimit = firstSeal;
    bool growing = firstSeal > SEAL_START;
    while (written < bytes.size()) {
        const size_t chunk = std::min(bytes.size() - written, sealLimit);
        const size_t sealed = Seal(bytes.subspan(written, chunk));
        written += sealed;
        if (m_Closed || !SendRecords() || m_Records.HasPending() || sealed < chunk)
            break;
        if (!NextSeal(sealLimit, growing, bytes.size() - written)) {
            WatchWrite(true);
            break;
        }
    }
    return written;
}

bool CServerSession::NextSeal(size_t& limit, bool& growing, size_t left)
{
    // What is left fits the smallest seal: sealed whole either way.
    if (left <= SEAL_START)
        return true;
    if (growing && left > limit && limit < SEAL_CHUNK) {
        growing = m_Records.PeerKeepsUp(SEAL_START);
        if (growing)
            limit = std::min(2 * limit, SEAL_CHUNK);
    }
    // The peer may stop reading at any time, and what its socket does not
    // take of the next seal then stays sealed here: no more is sealed than
    // the socket surely takes whether or not the peer reads, and nothing
    // while it holds its unsent limit (it says when it takes more).
    const std::optional<size_t> room = m_Records.RoomUnsent();
    if (room && *room == 0)
        return false;
    limit = std::clamp(room.value_or(SEAL_START), SEAL_START, limit);
    return true;
}

bool CServerSession::SendRecords()
{
    const size_t pending = m_Records.PendingSize();
    const CTlsRecordOutput::SendResult result = m_Records.Send();
    if (m_Records.PendingSize() < pending)
        NoteTaken();
    switch (result) {
    case CTlsRecordOutput::SendResult::Done:
        return true;
    case CTlsRecordOutput::SendResult::Full:
        WatchWrite(true);
        return true;
    case CTlsRecordOutput::SendResult::Failed:
        break;
    }
    const int savedErrno = errno;
    m_TlsFailed = true;  // the stream is cut: no close_notify can follow
    CloseForError(std::string("socket write failed: ") + std::strerror(savedErrno));
    return false;
}

void CServerSession::NoteTaken()
{
    m_LastTakenMs = CEventLoop::NowMs();
    if (SendsFile())
        m_FileTakenMs = m_LastTakenMs;
    if (!m_Records.HasPending())
        m_FileTailUnsent = false;
}

void CServerSession::Flush()
{
    m_OutputRequested = false;
    m_DeferredRequested = false;
    if (m_Closed || !m_HandshakeDone || !WriteWaiting())
        return;
    WatchWrite(false);
    if (m_SendBuffer->Capacity() > SEND_BUFFER_KEEP) {
        CountFreedBuffer(m_SendBuffer->Capacity());
        m_SendBuffer = std::make_unique<CDataStream>(SEND_BUFFER_START);
    }
    TrimHeapWhenDue(m_Loop);
    if (m_CloseAfterFlush)
        Close();
}

void CServerSession::Close()
{
    if (m_Closed)
        return;
    m_Closed = true;
    if (m_HandshakeDone && !m_TlsFailed) {
        // Best effort: the answer is not judged, and nothing it leaves in
        // the error queue survives the next call's clearing.
        ERR_clear_error();
        SSL_shutdown(m_Tls);
        ERR_clear_error();
    }
    // Best effort too: what is still gathered (the close_notify, a fatal
    // alert) goes out if the socket takes it now.
    if (m_Records.HasPending())
        m_Records.Send();
    m_Loop.Unwatch(m_Fd);
    m_Host.OnSessionClosed(*this);
}

void CServerSession::CloseForError(const std::string& reason)
{
    if (m_Closed)
        return;
    // A flood of connections closes many alike: a line and a count; the
    // figures in a reason (the bytes a slow reader left unsent) are no kind.
    LogSummarised(6, "closing a session: " + LogKind(reason), m_PeerAddress, "closing the session of %s: %s", m_PeerAddress,
                  reason);
    Close();
}

void CServerSession::CloseAfterFlush()
{
    m_CloseAfterFlush = true;
    if (m_HandshakeDone && UnsentBytes() == 0 && !m_ShowingLobby && m_Files.empty())
        Close();
    else
        m_Host.OnSessionOutput(*this);
}

void CServerSession::RequestOutput()
{
    if (m_OutputRequested)
        return;
    m_OutputRequested = true;
    m_Host.OnSessionOutput(*this);
}

void CServerSession::WatchWrite(bool on)
{
    if (m_WatchingWrite == on)
        return;
    m_WatchingWrite = on;
    UpdateWatch();
}

void CServerSession::UpdateWatch()
{
    // While reading is held the socket is watched for taking more even once
    // it took all: that event is where the held packages are read (never
    // inside another session's handler that wrote to this one).
    const uint32_t events = (m_ReadHeld ? 0u : static_cast<uint32_t>(EPOLLIN)) |
                            (m_WatchingWrite || m_ReadHeld ? static_cast<uint32_t>(EPOLLOUT) : 0u);
    if (m_Closed || events == m_WatchedEvents)
        return;
    m_WatchedEvents = events;
    m_Loop.Rewatch(m_Fd, events);
}

namespace {

uint64_t& PlayerChanges()
{
    thread_local uint64_t changes = 0;
    return changes;
}

uint64_t& LobbyStatusChanges()
{
    thread_local uint64_t changes = 0;
    return changes;
}

}  // namespace

uint64_t CServerSession::PlayerChangeCount()
{
    return PlayerChanges();
}

uint64_t CServerSession::LobbyStatusChangeCount()
{
    return LobbyStatusChanges();
}

void CServerSession::SetLobbyStatus(uint8_t status)
{
    m_Player.status = status;
    ++LobbyStatusChanges();
}

void CServerSession::SetLoggedIn(const SessionPlayer& player)
{
    m_Player = player;
    m_PresenceFrames.Clear();
    const bool first = !IsLoggedIn();
    if (!first)
        ++PlayerChanges();
    m_State = SESSION_LOGIN;
    if (first)
        m_Host.OnSessionLoggedIn(*this);
}
