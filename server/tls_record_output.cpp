#include "server/tls_record_output.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "server/heap_trim.h"

namespace {

// A buffer grows to hold at least this much at once: four full records and
// their overhead, the most a burst seals before it sends.
constexpr size_t GATHER_START = 66 * 1024;

// One buffer per thread that the sessions borrow while they gather, so
// gathering allocates nothing in the common case (all sent at once).
std::vector<uint8_t>& SpareBuffer()
{
    thread_local std::vector<uint8_t> spare;
    return spare;
}

int CreateBio(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

int WriteRecords(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    static_cast<CTlsRecordOutput*>(BIO_get_data(bio))->Append(reinterpret_cast<const uint8_t*>(data),
                                                               static_cast<size_t>(length));
    return length;
}

long Control(BIO* bio, int command, long number, void* pointer)
{
    // A flush has nothing to do: the owner sends after each TLS call. Every
    // other request (pending counts, kernel TLS, ...) is answered "none".
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Made once; lives as long as the process.
BIO_METHOD* RecordMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "session records");
        if (made && (BIO_meth_set_create(made, CreateBio) != 1 || BIO_meth_set_write(made, WriteRecords) != 1 ||
                     BIO_meth_set_ctrl(made, Control) != 1)) {
            BIO_meth_free(made);
            made = nullptr;
        }
        return made;
    }();
    return method;
}

}  // namespace

CTlsRecordOutput::~CTlsRecordOutput()
{
    if (m_Bytes.capacity() > 0) {
        m_Bytes.clear();
        m_Start = 0;
        Release();
    }
}

bool CTlsRecordOutput::Attach(SSL* tls)
{
    BIO_METHOD* method = RecordMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio)
        return false;
    BIO_set_data(bio, this);
    SSL_set0_wbio(tls, bio);  // tls owns bio from here on
    return true;
}

bool CTlsRecordOutput::LimitUnsent(size_t bytes)
{
    m_UnsentLimit = bytes;
    const int limit = static_cast<int>(std::min<size_t>(bytes, INT_MAX));
    return setsockopt(m_Fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit) == 0;
}

void CTlsRecordOutput::Append(const uint8_t* data, size_t length)
{
    if (m_Bytes.capacity() == 0)
        m_Bytes.swap(SpareBuffer());
    const size_t needed = m_Bytes.size() + length;
    if (needed > m_Bytes.capacity()) {
        // What was sent of a part-taken burst goes before it grows.
        if (m_Start > 0) {
            m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Start));
            m_Start = 0;
        }
        m_Bytes.reserve(std::max({m_Bytes.size() + length, 2 * m_Bytes.capacity(), GATHER_START}));
    }
    m_Bytes.insert(m_Bytes.end(), data, data + length);
}

CTlsRecordOutput::SendResult CTlsRecordOutput::Send()
{
    while (m_Start < m_Bytes.size()) {
        const size_t length = std::min<size_t>(m_Bytes.size() - m_Start, INT_MAX);
        const ssize_t sent = send(m_Fd, m_Bytes.data() + m_Start, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_Start += static_cast<size_t>(sent);
            m_Room -= std::min(m_Room, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_Room = 0;
            KeepOnlyPending();
            return SendResult::Full;
        }
        if (sent == 0)
            errno = EPIPE;
        return SendResult::Failed;
    }
    m_Bytes.clear();
    m_Start = 0;
    Release();
    return SendResult::Done;
}

std::optional<size_t> CTlsRecordOutput::Unacknowledged() const
{
    int unacknowledged = 0;
    if (ioctl(m_Fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0)
        return std::nullopt;
    return static_cast<size_t>(unacknowledged);
}

std::optional<size_t> CTlsRecordOutput::Unsent() const
{
    int unsent = 0;
    if (ioctl(m_Fd, SIOCOUTQNSD, &unsent) != 0 || unsent < 0)
        return std::nullopt;
    return static_cast<size_t>(unsent);
}

std::optional<size_t> CTlsRecordOutput::RoomUnsent() const
{
    if (m_UnsentLimit == SIZE_MAX)
        return std::nullopt;
    const std::optional<size_t> unsent = Unsent();
    if (!unsent)
        return std::nullopt;
    return *unsent < m_UnsentLimit ? m_UnsentLimit - *unsent : 0;
}

std::optional<size_t> CTlsRecordOutput::SendBufferSize() const
{
    int sendBuffer = 0;
    socklen_t length = sizeof sendBuffer;
    if (getsockopt(m_Fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) != 0 || sendBuffer < 0)
        return std::nullopt;
    return static_cast<size_t>(sendBuffer);
}

bool CTlsRecordOutput::PeerKeepsUp(size_t bytes)
{
    const std::optional<size_t> unacknowledged = Unacknowledged();
    if (unacknowledged && *unacknowledged < bytes)
        return true;
    m_Room = 0;
    return false;
}

size_t CTlsRecordOutput::RoomKeepingUp(size_t wanted, size_t behind)
{
    if (m_Room >= wanted)
        return m_Room;
    m_Room = 0;
    const std::optional<size_t> unacknowledged = Unacknowledged();
    if (!unacknowledged || *unacknowledged >= behind)
        return 0;
    const std::optional<size_t> sendBuffer = SendBufferSize();
    if (!sendBuffer)
        return 0;
    // Not yet sent is at most what is unacknowledged, so the unsent limit
    // lets at least the difference in.
    const size_t sure = std::min(*sendBuffer / 4, m_UnsentLimit);
    m_Room = sure > *unacknowledged ? sure - *unacknowledged : 0;
    return m_Room;
}

void CTlsRecordOutput::KeepOnlyPending()
{
    if (m_Bytes.capacity() - PendingSize() < GATHER_START / 2)
        return;
    std::vector<uint8_t> pending(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Start), m_Bytes.end());
    m_Bytes.clear();
    m_Start = 0;
    Release();
    m_Bytes.swap(pending);
}

void CTlsRecordOutput::Release()
{
    std::vector<uint8_t>& spare = SpareBuffer();
    if (spare.capacity() == 0) {
        spare.swap(m_Bytes);
    } else {
        CountFreedBuffer(m_Bytes.capacity());
        std::vector<uint8_t>().swap(m_Bytes);
    }
}
