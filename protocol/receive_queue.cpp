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

template <typename Callback>
void CReceiveQueue::RunGuarded(const char* what, Callback&& callback)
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

uint8_t* CReceiveQueue::DepthBuffer(std::vector<std::unique_ptr<uint8_t[]>>& buffers, size_t size) const
{
    if (buffers.size() <= m_DeliveryDepth)
        buffers.resize(m_DeliveryDepth + 1);
    std::unique_ptr<uint8_t[]>& buffer = buffers[m_DeliveryDepth];
    if (!buffer)
        buffer.reset(new uint8_t[size]);
    return buffer.get();
}

bool CReceiveQueue::ParseReceived()
{
    while (m_RecvBuffer.Size() > 0) {
        PackageLength found = ParseLength(m_RecvBuffer.Data(), m_RecvBuffer.Size(), m_Settings.varLength);
        if (found.declaredTotal > MAX_PACKAGE_LEN)
            return false;
        if (found.total == 0)
            return m_RecvBuffer.Size() < RECEIVE_OVERFLOW_MARK;

        const size_t length = found.total - found.prefixSize;
        ++m_PackagesReceived;
        if (m_Queue.empty() && m_DispatchEnabled) {
            // Nothing waits before it and delivery is open: the package is
            // opened from this delivery level's own buffer, without a queue
            // entry of its own.
            uint8_t* package = DepthBuffer(m_PackageBuffers, MAX_PACKAGE_LEN + RECEIVE_SPARE_LEN);
            std::memcpy(package, m_RecvBuffer.Data() + found.prefixSize, length);
            m_RecvBuffer.Pop(found.total);
            if (m_Cipher)
                m_Cipher->Decipher(package, length);
            Deliver(package, length, found.total);
            continue;
        }

        CProtoData package;
        package.length = length;
        package.rawLength = found.total;
        package.data.reset(new uint8_t[package.length + RECEIVE_SPARE_LEN]);
        std::memcpy(package.data.get(), m_RecvBuffer.Data() + found.prefixSize, package.length);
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
        CProtoData package = std::move(m_Queue.front());
        m_Queue.pop_front();
        Deliver(package.data.get(), package.length, package.rawLength);
    }
}

void CReceiveQueue::Deliver(const uint8_t* package, size_t length, size_t rawLength)
{
    uint8_t* scratch = DepthBuffer(m_InflateBuffers, PACKAGE_BUFFER_LEN);
    OpenedPackage opened = OpenPackage(package, length, m_Settings.crc, scratch);
    if (opened.check == PackageCheck::Close) {
        RunGuarded("corrupt package", m_Corrupt);
        return;
    }
    if (opened.check == PackageCheck::Drop)
        return;

    ++m_DeliveryDepth;
    struct DepthGuard {
        size_t& depth;
        ~DepthGuard() { --depth; }
    } guard{m_DeliveryDepth};
    RunGuarded("package delivery", [&] { m_Deliver(opened.data, opened.length, rawLength); });
}

void CReceiveQueue::Reset()
{
    m_Queue.clear();
    m_RecvBuffer.Clear();
    m_DispatchEnabled = true;
}

void CReceiveQueue::ResumeDispatch()
{
    m_DispatchEnabled = true;
    DispatchQueue();
}
