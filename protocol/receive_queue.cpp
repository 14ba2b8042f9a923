/*
 * Splits received bytes into length-prefixed packages and hands each opened body to the deliver
 * callback, in arrival order. When nothing is queued and dispatch is open, a package is opened and
 * delivered at once. Otherwise it is copied into a pooled queue entry, deciphered, and left for
 * DispatchQueue. Delivery may re-enter parsing, so each nesting depth gets its own package buffer.
 * Failures in callbacks are logged and never escape.
 */
#include "qnp/receive_queue.h"

#include <cstring>
#include <exception>

#include "qnp/cipher_step.h"
#include "qnp/exception.h"
#include "qnp/log.h"
#include "qnp/streams.h"

CReceiveQueue::CReceiveQueue(const FrameSettings& settings, CCipherStep* cipher, DeliverFunction deliver,
                             CorruptFunction corrupt)
    : m_Settings(settings), m_Cipher(cipher), m_Deliver(std::move(deliver)), m_Corrupt(std::move(corrupt))
{
}

// Catches every exception type and only logs it, so a failing callback never unwinds out of the
// parse or dispatch loop.
template <typename Callback>
[[gnu::always_inline]] inline void CReceiveQueue::RunGuarded(const char* what, Callback&& callback)
{
    try {
        callback();
    } catch (const qnp::biosexception& error) {
        Log(3, "%s: %s failed (biosexception %d)", "CReceiveQueue::DispatchQueue", what, error.code);
    } catch (const qnp::protocolexception& error) {
        Log(3, "%s: %s failed (protocolexception %d)", "CReceiveQueue::DispatchQueue", what, error.code);
    } catch (const CException& error) {
        Log(3, "%s: %s failed (%s)", "CReceiveQueue::DispatchQueue", what, error.text.c_str());
    } catch (const std::exception& error) {
        Log(3, "%s: %s failed (%s)", "CReceiveQueue::DispatchQueue", what, error.what());
    } catch (...) {
        Log(3, "%s: %s failed", "CReceiveQueue::DispatchQueue", what);
    }
}

// Indexed by the current delivery depth. A delivery that re-enters parsing therefore gets a
// different slot from the buffer the outer delivery is still reading. Replacing a slot frees its
// previous buffer.
uint8_t* CReceiveQueue::NewDepthBuffer(std::vector<std::unique_ptr<uint8_t[]>>& buffers, size_t size) const
{
    if (buffers.size() <= m_DeliveryDepth)
        buffers.resize(m_DeliveryDepth + 1);
    buffers[m_DeliveryDepth].reset(new uint8_t[size]);
    return buffers[m_DeliveryDepth].get();
}

inline bool CReceiveQueue::IsDeciphering() const
{
    return m_Cipher && m_Cipher->m_Encrypt;
}

// Only the last spare entry is tried. If it is too small a fresh one is allocated, even if other
// spares would fit. The capacity includes RECEIVE_SPARE_LEN beyond the length.
CProtoData CReceiveQueue::TakeQueueEntry(size_t length)
{
    CProtoData package;
    const size_t size = length + RECEIVE_SPARE_LEN;
    if (!m_SpareEntries.empty() && m_SpareEntries.back().capacity >= size) {
        package = std::move(m_SpareEntries.back());
        m_SpareEntries.pop_back();
    } else {
        package.data.reset(new uint8_t[size]);
        package.capacity = size;
    }
    package.length = length;
    return package;
}

void CReceiveQueue::KeepQueueEntry(CProtoData&& package)
{
    // Entries are pooled only up to SPARE_ENTRY_COUNT and SPARE_ENTRY_LIMIT; any other entry is
    // freed when package goes out of scope.
    if (m_SpareEntries.size() < SPARE_ENTRY_COUNT && package.capacity <= SPARE_ENTRY_LIMIT)
        m_SpareEntries.push_back(std::move(package));
}

[[gnu::always_inline]] inline void CReceiveQueue::Deliver(const OpenedPackage& opened, size_t rawLength)
{
    // Close runs the corrupt callback instead of delivering; Drop discards the package silently.
    if (opened.check == PackageCheck::Close) [[unlikely]] {
        RunGuarded("corrupt package", m_Corrupt);
        return;
    }
    if (opened.check == PackageCheck::Drop)
        return;

    // The guard lowers the depth on every exit path, so depth-indexed buffers match the nesting
    // level.
    ++m_DeliveryDepth;
    struct DepthGuard {
        size_t& depth;
        ~DepthGuard() { --depth; }
    } guard{m_DeliveryDepth};
    RunGuarded("package delivery", [&] { m_Deliver(opened.data, opened.length, rawLength); });
}

bool CReceiveQueue::ParseReceived()
{
    while (m_RecvBuffer.Size() > 0) {
        // A total of zero means no whole package is buffered yet. The function then reports false
        // only once the leftover bytes reach RECEIVE_OVERFLOW_MARK. An oversized declared length
        // also returns false.
        PackageLength found = ParseLength(m_RecvBuffer.Data(), m_RecvBuffer.Size(), m_Settings.varLength);
        if (found.declaredTotal > MAX_PACKAGE_LEN)
            return false;
        if (found.total == 0)
            return m_RecvBuffer.Size() < RECEIVE_OVERFLOW_MARK;

        // The body excludes the length prefix, while rawLength passed to delivery counts it. For
        // example, a 1-byte prefix with a total of 131 gives a 130-byte body.
        const size_t length = found.total - found.prefixSize;
        const uint8_t* received = m_RecvBuffer.Data() + found.prefixSize;
        ++m_PackagesReceived;
        if (m_Queue.empty() && m_DispatchEnabled && !IsDeciphering()) {
            // Nothing waits before it and delivery is open: the package is
            // opened without a queue entry, where it lies in the receive
            // buffer (one pass of the CRC and one of LZ4 over the received
            // bytes, no copy before them), into this delivery level's
            // buffers. Only an uncompressed body is copied, since nothing
            // of the receive buffer may be held across a delivery.
            uint8_t* inflated = InflateScratch(received);
            const OpenedPackage opened = OpenPackage(received, length, m_Settings.crc, inflated);
            // Bodies that are not delivered, or that were inflated into scratch, no longer point
            // into the receive buffer, so Pop can come before delivery. Otherwise the body is
            // copied out first.
            if (opened.check != PackageCheck::Deliver || opened.data == inflated) {
                m_RecvBuffer.Pop(found.total);
                Deliver(opened, found.total);
                continue;
            }
            uint8_t* copy = DepthBuffer(m_PackageBuffers, MAX_PACKAGE_LEN + RECEIVE_SPARE_LEN);
            std::memcpy(copy, opened.data, opened.length);
            m_RecvBuffer.Pop(found.total);
            Deliver({PackageCheck::Deliver, copy, opened.length}, found.total);
            continue;
        }
        if (m_Queue.empty() && m_DispatchEnabled) {
            // The same with the cipher step on: deciphered in a copy first.
            uint8_t* package = DepthBuffer(m_PackageBuffers, MAX_PACKAGE_LEN + RECEIVE_SPARE_LEN);
            // Copied out before deciphering, so the receive buffer is never modified and can be
            // popped at once.
            std::memcpy(package, received, length);
            m_RecvBuffer.Pop(found.total);
            m_Cipher->Decipher(package, length);
            Deliver(OpenPackage(package, length, m_Settings.crc, InflateScratch(package)),
                    found.total);
            continue;
        }

        // A package is queued here when others are already waiting or dispatch is closed, so it
        // never overtakes earlier packages. It is deciphered at enqueue time.
        CProtoData package = TakeQueueEntry(length);
        package.rawLength = found.total;
        std::memcpy(package.data.get(), received, length);
        m_RecvBuffer.Pop(found.total);
        if (m_Cipher)
            m_Cipher->Decipher(package.data.get(), package.length);
        m_Queue.push_back(std::move(package));
        DispatchQueue();
    }
    return true;
}

void CReceiveQueue::DispatchQueue()
{
    while (!m_Queue.empty() && m_DispatchEnabled) {
        // Removed from the queue before delivery, so a re-entrant dispatch never sees this package
        // again.
        CProtoData package = std::move(m_Queue.front());
        m_Queue.pop_front();
        OpenedPackage opened =
            OpenPackage(package.data.get(), package.length, m_Settings.crc, InflateScratch(package.data.get()));
        Deliver(opened, package.rawLength);
        KeepQueueEntry(std::move(package));
    }
}

// Queued packages and unparsed bytes are dropped, not returned to the spare pool, and dispatch
// reopens.
void CReceiveQueue::Reset()
{
    m_Queue.clear();
    m_RecvBuffer.Clear();
    m_DispatchEnabled = true;
}

void CReceiveQueue::ResumeDispatch()
{
    m_DispatchEnabled = true;
    // The backlog drains in arrival order until dispatch closes again.
    DispatchQueue();
}
