#pragma once
// CTlsRecordOutput: the write side of a session's TLS object. The records
// TLS seals are gathered here instead of going to the socket one by one,
// and Send hands what was gathered to the kernel in one call: a burst of
// several 16 KiB records (a newcomer's first view of the lobby, a flush of
// news) costs one write and one loopback/TCP transmit instead of one per
// record. Reading stays with the socket's own BIO.
//
// The BIO never refuses bytes, so TLS calls never want to write; the owner
// calls Send after every TLS call that may have sealed records (accept,
// write, read, shutdown) and does not seal more while bytes are pending
// (the socket is full): then it waits for the socket to take them.
//
// The gathering buffer is lent from one spare per thread while in use and
// given back once all is sent, so an idle session holds none; when the
// socket is full, what it did not take is moved to a buffer of its own size
// and the large one given back, so a client that stops reading holds only
// its unsent bytes.
//
// The kernel is told to hold at most about a limit of bytes not yet sent
// for the socket (LimitUnsent), whatever its send buffer grows to for the
// bytes in flight: past it the socket refuses, so a peer that stops reading
// costs the machine that limit, not the buffer's size.
//
// Thread affinity: the thread that uses the TLS object (the event loop's).

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CTlsRecordOutput {
public:
    enum class SendResult { Done, Full, Failed };

    explicit CTlsRecordOutput(int fd) : m_Fd(fd) {}
    CTlsRecordOutput(const CTlsRecordOutput&) = delete;
    CTlsRecordOutput& operator=(const CTlsRecordOutput&) = delete;
    virtual ~CTlsRecordOutput();

    // Makes this tls's write side; tls keeps reading from its socket BIO.
    // False (tls unchanged, writing straight to the socket) when the BIO
    // cannot be made. This object must outlive tls.
    bool Attach(SSL* tls);
    // Has the kernel refuse more once bytes are queued and not yet sent
    // (TCP_NOTSENT_LOWAT; it may take one segment's worth past them), and
    // counts on no more room than that; false when the socket refused the
    // option (then only the room is held to it).
    bool LimitUnsent(size_t bytes);
    // Writes the gathered records to the socket as far as it takes them:
    // Done (nothing left), Full (the rest waits for the socket) or Failed
    // (the socket failed; errno as the write left it).
    SendResult Send();
    bool HasPending() const { return m_Start < m_Bytes.size(); }
    size_t PendingSize() const { return m_Bytes.size() - m_Start; }
    // The peer has acknowledged all but less than bytes of what was sent to
    // it: it takes what comes as fast as it comes. Asks the socket; a peer
    // found behind loses the room below.
    bool PeerKeepsUp(size_t bytes);
    // How much may be sealed at once for a peer that keeps up, with the
    // socket sure to take it whole: 0 for a peer behind by behind bytes or
    // more. The room is measured when the peer is seen keeping up (a quarter
    // of the socket's send buffer, which holds at least that much besides
    // its overhead, or the unsent limit when that is less, less what was
    // unacknowledged then) and spent by every byte sent since; the socket is
    // asked again only once it holds less than wanted, so writes to a peer
    // that keeps up cost no question each.
    size_t RoomKeepingUp(size_t wanted, size_t behind);
    // How much the socket surely takes now whether or not the peer reads:
    // the unsent limit less what the socket holds not yet sent; none when
    // it cannot say (or has no limit).
    std::optional<size_t> RoomUnsent() const;
    // Gathers sealed bytes behind those pending (the BIO's write).
    void Append(const uint8_t* data, size_t length);

protected:
    // What the kernel says of the socket: the bytes sent that the peer has
    // not acknowledged yet, and the send buffer's size; none when it cannot
    // say.
    virtual std::optional<size_t> Unacknowledged() const;
    virtual std::optional<size_t> SendBufferSize() const;
    // The bytes the socket holds that it has not sent yet.
    virtual std::optional<size_t> Unsent() const;

private:
    // Gives the emptied buffer back to the thread's spare, or frees it.
    void Release();
    // Moves the pending bytes into a buffer of their size when the one they
    // lie in is far larger, and releases that.
    void KeepOnlyPending();

    int m_Fd;
    std::vector<uint8_t> m_Bytes;
    size_t m_Start = 0;  // bytes before this were sent
    size_t m_Room = 0;   // RoomKeepingUp's, less what was sent since
    size_t m_UnsentLimit = SIZE_MAX;
};
