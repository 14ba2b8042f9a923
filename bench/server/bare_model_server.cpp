/*
 * Runs a single-threaded epoll TLS server that models the lobby's sending cost without its logic.
 * The first online clients to finish the handshake only hold a session. Each later one is a
 * newcomer that gets newcomerBytes of its own, and every other ready session gets newsBytes more
 * at a flush scheduled NewsDelayMs after the first newcomer not yet flushed. Bytes are sealed with
 * SSL_write in chunks of at most SealedPerSend and handed to the kernel through CTlsRecordOutput,
 * and a full socket makes the session watch EPOLLOUT until it drains. Incoming bytes are read and
 * discarded, and the loop never returns once listening.
 */
#include "bare_model_server.h"

#include "bare_tls_listener.h"

#include "server/lobby_presence.h"
#include "server/tls_record_output.h"
#include "server/tls_server.h"

#include <openssl/err.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// No message of the protocol: the benchmark's clients let it pass.
constexpr uint16_t ModelMessageId = 0x7EFE;
constexpr size_t LargestModelPackage = 8192;
// What a session seals before it hands the records to the kernel.
constexpr size_t SealedPerSend = 256 * 1024;

// One package of exactly size bytes (at least 3): the prefix, the id and a
// body of zeros.
void AppendPackage(std::vector<uint8_t>& bytes, size_t size)
{
    // The id goes low byte first.
    const auto id = [&] {
        bytes.push_back(static_cast<uint8_t>(ModelMessageId & 0xFF));
        bytes.push_back(static_cast<uint8_t>(ModelMessageId >> 8));
    };
    // Short form: one byte holding size - 1, the bytes after it; size 10 gives 9, the id and 7
    // zeros.
    if (size <= 255) {
        bytes.push_back(static_cast<uint8_t>(size - 1));
        id();
        bytes.insert(bytes.end(), size - 3, 0);
        return;
    }
    // Above 255 the short byte would reach 0xFF, the long form's marker; here a little-endian size
    // - 5 follows it, so 8192 gives 8187, the id and 8185 zeros.
    const auto length = static_cast<uint32_t>(size - 5);
    bytes.push_back(0xFF);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(length >> shift));
    id();
    bytes.insert(bytes.end(), size - 7, 0);
}

// Packages of at most LargestModelPackage bytes, total bytes in all.
std::vector<uint8_t> Packages(size_t total)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(total);
    size_t left = total;
    while (left >= 3) {
        size_t size = std::min(left, LargestModelPackage);
        // Keeps a rest of 1 or 2, which the loop would leave out, from happening: total 8193
        // becomes 8184 and 9, meeting the total exactly.
        if (left > size && left - size < 8)
            size -= 8;
        AppendPackage(bytes, size);
        left -= size;
    }
    return bytes;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Session {
    SSL* tls = nullptr;
    std::unique_ptr<CTlsRecordOutput> output;
    bool ready = false;
    size_t viewLeft = 0;      // of the newcomer's own bytes, not sealed yet
    int newsGathered = 0;     // newcomers this session will be told of at the next flush
    size_t newsLeft = 0;      // bytes of news being sent now, not sealed yet
    uint64_t newsSealed = 0;  // bytes of news sealed so far: where in its packages the next byte is
    // Whether EPOLLOUT is requested now; watch compares against it to skip redundant epoll_ctl
    // calls.
    bool watchingWrite = false;
};

}  // namespace

int RunBareModelServer(const std::string& certFile, const std::string& keyFile, const std::string& portsFile,
                       int online, size_t newcomerBytes, size_t newsBytes)
{
    RaiseDescriptorLimit();
    TlsContextPtr context = StartBareTlsServer(certFile, keyFile);
    if (!context)
        return 1;
    // Built once and shared; sessions keep only counts into them.
    const std::vector<uint8_t> view = Packages(newcomerBytes);
    const std::vector<uint8_t> oneNews = Packages(newsBytes);
    // oneNews over and over, enough for any chunk from any place in a package.
    std::vector<uint8_t> news;
    // Repeats oneNews until any offset below oneNews.size() has SealedPerSend bytes after it;
    // 1000-byte news needs 263144, so 264 copies. Empty news stays empty and newsLeft never grows.
    while (!oneNews.empty() && news.size() < SealedPerSend + oneNews.size())
        news.insert(news.end(), oneNews.begin(), oneNews.end());

    const int listener = ListenOnLoopback(SOCK_NONBLOCK | SOCK_CLOEXEC, SOMAXCONN, portsFile);
    if (listener < 0)
        return 1;
    const int epoll = EpollWatching(listener);

    std::unordered_map<int, Session> sessions;
    int handshakes = 0;
    size_t readySessions = 0;
    // -1 means no flush is scheduled.
    int64_t flushAt = -1;
    int64_t lastFlushCpuUs = 0;  // the server's rule: the next flush waits the longer for a costly one
    // Subtracts the ready flag (0 or 1) from the count before the session is erased.
    auto drop = [&](int fd) {
        Session& session = sessions[fd];
        readySessions -= session.ready;
        SSL_free(session.tls);
        sessions.erase(fd);
        close(fd);
    };
    // Calls EPOLL_CTL_MOD only when the wanted mask differs from the recorded one.
    auto watch = [&](int fd, Session& session, bool write) {
        if (session.watchingWrite == write)
            return;
        session.watchingWrite = write;
        epoll_event event{write ? EPOLLIN | EPOLLOUT : EPOLLIN, {.fd = fd}};
        epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
    };
    // Seals and sends what the session has due as far as its socket takes
    // it; false when the session failed.
    auto pump = [&](int fd, Session& session) {
        // Sealed records go to the kernel before more are sealed, and a session's view is sealed
        // wholly before any of its news.
        for (;;) {
            if (session.output->HasPending()) {
                const CTlsRecordOutput::SendResult sent = session.output->Send();
                if (sent == CTlsRecordOutput::SendResult::Failed)
                    return false;
                // The socket took what it could; the EPOLLOUT event calls pump again.
                if (sent == CTlsRecordOutput::SendResult::Full) {
                    watch(fd, session, true);
                    return true;
                }
            }
            // The context writes partially: a call may seal less than asked.
            if (session.viewLeft > 0) {
                const size_t chunk = std::min(session.viewLeft, SealedPerSend);
                const size_t offset = view.size() - session.viewLeft;
                const int written = SSL_write(session.tls, view.data() + offset, static_cast<int>(chunk));
                if (written <= 0)
                    return false;
                session.viewLeft -= static_cast<size_t>(written);
                continue;
            }
            if (session.newsLeft > 0) {
                const size_t chunk = std::min(session.newsLeft, SealedPerSend);
                // newsSealed counts all news ever sealed, and each flush adds whole copies, so its
                // remainder is the place within the repeating packages.
                const size_t offset = static_cast<size_t>(session.newsSealed % oneNews.size());
                const int written = SSL_write(session.tls, news.data() + offset, static_cast<int>(chunk));
                if (written <= 0)
                    return false;
                session.newsLeft -= static_cast<size_t>(written);
                session.newsSealed += static_cast<uint64_t>(written);
                continue;
            }
            // Nothing left to seal or send, so EPOLLOUT is no longer watched.
            watch(fd, session, false);
            return true;
        }
    };
    // Each session gets oneNews.size() bytes per gathered newcomer: three newcomers and 500-byte
    // news add 1500. Sessions with pending records are left to their EPOLLOUT event. Failed fds
    // are dropped after the loop because drop erases from the map being walked.
    auto flush = [&] {
        flushAt = -1;
        const int64_t start = ThreadCpuUs();
        std::vector<int> failed;
        for (auto& [fd, session] : sessions) {
            if (session.newsGathered == 0)
                continue;
            session.newsLeft += oneNews.size() * static_cast<size_t>(session.newsGathered);
            session.newsGathered = 0;
            if (!session.output->HasPending() && !pump(fd, session))
                failed.push_back(fd);
        }
        for (int fd : failed)
            drop(fd);
        lastFlushCpuUs = ThreadCpuUs() - start;
    };

    std::vector<epoll_event> events(1024);
    uint8_t scratch[16384];
    for (;;) {
        int timeout = -1;
        if (flushAt >= 0)
            timeout = static_cast<int>(std::max<int64_t>(0, flushAt - NowMs()));
        int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
        // The flush runs before the events, whether epoll woke by time-out or by events.
        if (flushAt >= 0 && NowMs() >= flushAt)
            flush();
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == listener) {
                AcceptWaiting(listener, epoll, [&](int accepted) {
                    Session& session = sessions[accepted];
                    session.tls = SSL_new(context.get());
                    SSL_set_fd(session.tls, accepted);
                    session.output = std::make_unique<CTlsRecordOutput>(accepted);
                    session.output->Attach(session.tls);
                    SSL_set_accept_state(session.tls);
                });
                continue;
            }
            auto found = sessions.find(fd);
            if (found == sessions.end())
                continue;
            Session& session = found->second;
            // Drains pending records first; a failed send ends the session.
            if ((events[i].events & EPOLLOUT) && !pump(fd, session)) {
                drop(fd);
                continue;
            }
            // Clears the thread's OpenSSL error queue so SSL_get_error reflects only the next
            // call.
            ERR_clear_error();
            if (!session.ready) {
                const int result = SSL_accept(session.tls);
                if (result != 1) {
                    const int code = SSL_get_error(session.tls, result);
                    // Want read or want write means the handshake waits for more; pump sends any
                    // handshake records it produced.
                    if ((code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) || !pump(fd, session))
                        drop(fd);
                    continue;
                }
                session.ready = true;
                ++readySessions;
                // handshakes counts every completed handshake, not live sessions: with online 100
                // the 101st is the first newcomer, and dropped sessions free no place.
                if (++handshakes > online) {
                    // A newcomer: its own bytes now, its news with the next flush.
                    session.viewLeft = view.size();
                    // Only sessions past their handshake are told, and the newcomer is not told of
                    // itself.
                    for (auto& [otherFd, other] : sessions) {
                        if (otherFd != fd && other.ready)
                            ++other.newsGathered;
                    }
                    // Only the first newcomer since the last flush schedules one; later ones join
                    // it.
                    if (flushAt < 0)
                        flushAt = NowMs() + NewsDelayMs(readySessions, lastFlushCpuUs);
                }
                if (!pump(fd, session)) {
                    drop(fd);
                    continue;
                }
            }
            bool closed = false;
            // Reads and discards until OpenSSL wants more; any other result, a close included,
            // ends the session.
            for (;;) {
                ERR_clear_error();
                const int result = SSL_read(session.tls, scratch, sizeof scratch);
                if (result > 0)
                    continue;
                const int code = SSL_get_error(session.tls, result);
                closed = code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE;
                break;
            }
            // Records still pending are pumped here unless the EPOLLOUT watch already covers them.
            if (closed || (session.output->HasPending() && !session.watchingWrite && !pump(fd, session)))
                drop(fd);
        }
    }
}
