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

bool CReceiveQueue::ParseReceived()
{
    while (m_RecvBuffer.Size() > 0) {
        PackageLength found = ParseLength(m_RecvBuffer.Data(), m_RecvBuffer.Size(), m_Settings.varLength);
        if (found.declaredTotal > MAX_PACKAGE_LEN)
            return false;
        if (found.total == 0)
            return m_RecvBuffer.Size() < RECEIVE_OVERFLOW_MARK;

        CProtoData package;
        package.length = found.total - found.prefixSize;
        package.rawLength = found.total;
        package.data.reset(new uint8_t[package.length + RECEIVE_SPARE_LEN]);
        std::memcpy(package.data.get(), m_RecvBuffer.Data() + found.prefixSize, package.length);
        m_RecvBuffer.Pop(found.total);
        if (m_Cipher)
            m_Cipher->Decipher(package.data.get(), package.length);

        ++m_PackagesReceived;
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

        if (m_InflateBuffers.size() <= m_DeliveryDepth)
            m_InflateBuffers.emplace_back(new uint8_t[PACKAGE_BUFFER_LEN]);
        uint8_t* scratch = m_InflateBuffers[m_DeliveryDepth].get();
        OpenedPackage opened = OpenPackage(package.data.get(), package.length, m_Settings.crc, scratch);
        if (opened.check == PackageCheck::Close) {
            RunGuarded("corrupt package", m_Corrupt);
            continue;
        }
        if (opened.check == PackageCheck::Drop)
            continue;

        ++m_DeliveryDepth;
        struct DepthGuard {
            size_t& depth;
            ~DepthGuard() { --depth; }
        } guard{m_DeliveryDepth};
        RunGuarded("package delivery", [&] { m_Deliver(opened.data, opened.length, package.rawLength); });
    }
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
