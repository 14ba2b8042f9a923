#include "platform/hge/decodeahead.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace hgecore {

CDecodeAhead::~CDecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Queue.clear();
    }
    m_Changed.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void CDecodeAhead::Add(HTEXTURE handle, CTexture pending)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.emplace_back(handle, std::move(pending));
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
    }
    m_Changed.notify_all();
}

DecodeAheadState CDecodeAhead::GetState(HTEXTURE handle) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Decoded.count(handle))
        return DecodeAheadState::Decoded;
    if (m_Current == handle && !m_CurrentDropped)
        return DecodeAheadState::Decoding;
    const bool queued = std::any_of(m_Queue.begin(), m_Queue.end(),
                                    [handle](const auto& entry) { return entry.first == handle; });
    return queued ? DecodeAheadState::Queued : DecodeAheadState::None;
}

std::optional<CTexture> CDecodeAhead::Take(HTEXTURE handle)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    auto queued = std::find_if(m_Queue.begin(), m_Queue.end(),
                               [handle](const auto& entry) { return entry.first == handle; });
    if (queued != m_Queue.end()) {
        m_Queue.erase(queued);
        return std::nullopt;
    }
    // Waiting leaves the processor to the worker.
    if (m_Current == handle && !m_CurrentDropped)
        m_Changed.wait(lock, [this, handle] { return m_Current != handle; });
    auto decoded = m_Decoded.find(handle);
    if (decoded == m_Decoded.end())
        return std::nullopt;
    CTexture texture = std::move(decoded->second);
    m_Decoded.erase(decoded);
    return texture;
}

void CDecodeAhead::Drop(HTEXTURE handle)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [handle](const auto& entry) { return entry.first == handle; }),
                  m_Queue.end());
    m_Decoded.erase(handle);
    if (m_Current == handle)
        m_CurrentDropped = true;
}

void CDecodeAhead::Run()
{
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
        if (m_Stop)
            return;
        auto [handle, texture] = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Current = handle;
        m_CurrentDropped = false;
        lock.unlock();
        DecodeTextureFile(texture, &m_Stop);
        // Laid out for quarter-turned draws too, so that the first use need not.
        texture.Columns();
        lock.lock();
        if (!m_CurrentDropped && !m_Stop)
            m_Decoded.emplace(handle, std::move(texture));
        m_Current = 0;
        m_CurrentDropped = false;
        m_Changed.notify_all();
    }
}

} // namespace hgecore
