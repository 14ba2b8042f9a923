#pragma once
// The receive side of a client connection on byte buffers alone: bytes read
// from TLS are appended, whole packages are cut out (frame.h), queued and
// delivered in order to the owner's callback.
//
// Re-entrancy: delivery runs the owner's handler synchronously, and a handler
// may send, close, reconnect (ClearQueue and Clear) or run a nested message
// loop that delivers further packages. Each package is taken off the queue
// before it is delivered (a package with nothing queued before it, while
// dispatch is enabled, is not queued at all: without the cipher step it is
// CRC-checked and inflated where it lies in the receive buffer), nothing of
// the receive buffer is held across a delivery, and each nesting level of
// delivery has its own package and inflate buffers, so a nested delivery
// never overwrites a package a handler is still reading. Queue entries'
// buffers are kept for reuse (a few small ones), so a paused connection
// does not allocate per package once it has run for a while.
//
// Exceptions: an exception out of the owner's callbacks ends that one
// package (it is logged and dropped); the packages queued or buffered behind
// it are still delivered in the same call, so nothing already received is
// lost or left waiting for the next read.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "qnp/datastream.h"
#include "qnp/frame.h"

class CCipherStep;

// One received package waiting in the queue.
struct CProtoData {
    std::unique_ptr<uint8_t[]> data;  // the bytes after the prefix, RECEIVE_SPARE_LEN longer
    size_t capacity = 0;              // bytes in data
    size_t length = 0;                // CRC, id and body
    size_t rawLength = 0;             // the whole package on the wire, prefix included
};

class CReceiveQueue {
public:
    // data holds the id, then the body; valid only during the call.
    using DeliverFunction = std::function<void(const uint8_t* data, size_t length, size_t rawLength)>;
    // A package failed its CRC: the owner closes the connection.
    using CorruptFunction = std::function<void()>;

    // settings and cipher belong to the connection that owns this queue and outlive it.
    CReceiveQueue(const FrameSettings& settings, CCipherStep* cipher, DeliverFunction deliver, CorruptFunction corrupt);
    CReceiveQueue(const CReceiveQueue&) = delete;
    CReceiveQueue& operator=(const CReceiveQueue&) = delete;

    void Append(const uint8_t* bytes, size_t n) { m_RecvBuffer.Append(bytes, n); }
    // Room for n bytes at the end of the receive buffer, for a read to fill in
    // place; CommitReceived adds the bytes the read gave (at most n).
    uint8_t* ReceiveRoom(size_t n) { return m_RecvBuffer.Room(n); }
    void CommitReceived(size_t n) { m_RecvBuffer.Commit(n); }
    // Cuts every whole package out of the receive buffer, queuing and
    // dispatching each; false when the stream is unusable (a package above
    // MAX_PACKAGE_LEN, or RECEIVE_OVERFLOW_MARK bytes without a whole one).
    bool ParseReceived();
    // Delivers queued packages while dispatch is enabled.
    void DispatchQueue();
    void ClearQueue() { m_Queue.clear(); }
    // Empties the receive buffer (the queue stays).
    void ClearBuffer() { m_RecvBuffer.Clear(); }
    // Gives back receive buffer memory beyond capacity bytes (unread bytes
    // stay) and the queue entries kept for reuse.
    void ShrinkBuffer(size_t capacity)
    {
        m_RecvBuffer.ShrinkTo(capacity);
        m_SpareEntries.clear();
    }
    // Empties queue and buffer and enables dispatch: the state of a fresh
    // connection, whatever the previous one left paused.
    void Reset();
    void PauseDispatch() { m_DispatchEnabled = false; }
    void ResumeDispatch();

    // Where an inflated package goes relative to its received bytes (see InflateScratch).
    static constexpr uintptr_t INFLATE_PAGE = 4096;
    static constexpr uintptr_t INFLATE_DISTANCE = 1536;

    size_t QueuedCount() const { return m_Queue.size(); }
    size_t BufferedSize() const { return m_RecvBuffer.Size(); }
    size_t BufferCapacity() const { return m_RecvBuffer.Capacity(); }
    bool IsDispatchEnabled() const { return m_DispatchEnabled; }
    uint32_t PackagesReceived() const { return m_PackagesReceived; }

private:
    // Runs one of the owner's callbacks; an exception out of it is logged and dropped.
    template <typename Callback>
    void RunGuarded(const char* what, Callback&& callback);
    // Hands an opened package to the owner, or reports it corrupt, or drops it.
    void Deliver(const OpenedPackage& opened, size_t rawLength);
    // The cipher step is on: packages are copied and deciphered before they are opened.
    bool IsDeciphering() const;
    // A queue entry of length bytes (plus the spare), from the kept ones when one is large enough.
    CProtoData TakeQueueEntry(size_t length);
    // Keeps a delivered entry's buffer for reuse, within SPARE_ENTRY_COUNT and SPARE_ENTRY_LIMIT.
    void KeepQueueEntry(CProtoData&& package);
    // The buffer of the current delivery level in buffers, made when first needed.
    uint8_t* DepthBuffer(std::vector<std::unique_ptr<uint8_t[]>>& buffers, size_t size) const
    {
        if (m_DeliveryDepth < buffers.size() && buffers[m_DeliveryDepth]) [[likely]]
            return buffers[m_DeliveryDepth].get();
        return NewDepthBuffer(buffers, size);
    }
    uint8_t* NewDepthBuffer(std::vector<std::unique_ptr<uint8_t[]>>& buffers, size_t size) const;
    // The scratch (PACKAGE_BUFFER_LEN bytes) that received's package inflates
    // into: within this level's inflate buffer, at INFLATE_DISTANCE from
    // received modulo INFLATE_PAGE. A load whose address equals an earlier
    // store's in its low 12 bits waits for that store, so an output that
    // starts just behind its input in the page (as two heap blocks may)
    // slows the inflate of a short package by up to a half; placed this far
    // apart, the bytes a short package reads and writes never meet so.
    uint8_t* InflateScratch(const uint8_t* received)
    {
        uint8_t* buffer = DepthBuffer(m_InflateBuffers, PACKAGE_BUFFER_LEN + INFLATE_PAGE);
        const uintptr_t offset =
            (reinterpret_cast<uintptr_t>(received) + INFLATE_DISTANCE - reinterpret_cast<uintptr_t>(buffer)) %
            INFLATE_PAGE;
        return buffer + offset;
    }

    const FrameSettings& m_Settings;
    CCipherStep* m_Cipher;
    DeliverFunction m_Deliver;
    CorruptFunction m_Corrupt;
    CDataStream m_RecvBuffer{256};
    std::deque<CProtoData> m_Queue;
    static constexpr size_t SPARE_ENTRY_COUNT = 8;
    static constexpr size_t SPARE_ENTRY_LIMIT = 4096;
    std::vector<CProtoData> m_SpareEntries;
    bool m_DispatchEnabled = true;
    uint32_t m_PackagesReceived = 0;
    // Inflate buffers, and buffers of packages delivered without queuing,
    // one per nesting level of delivery, made when first needed.
    std::vector<std::unique_ptr<uint8_t[]>> m_InflateBuffers;
    std::vector<std::unique_ptr<uint8_t[]>> m_PackageBuffers;
    size_t m_DeliveryDepth = 0;
};
