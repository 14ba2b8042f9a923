#include "platform/hge/decodeahead.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace hgecore {

// One picture to decode. Its state goes from Queued to Decoding to Decoded
// on the worker, or to Abandoned on the using thread at any point before
// Decoded. The texture is the worker's until Decoded, the using thread's
// after.
struct CDecodeAhead::CJob {
    enum State { Queued, Decoding, Decoded, Abandoned };

    explicit CJob(CTexture pending) : m_Texture(std::move(pending)) {}

    // False when the job is no longer at from.
    bool Move(State from, State to) { return m_State.compare_exchange_strong(from, to, std::memory_order_acq_rel); }
    // Abandons the job unless it is decoded; true when it was abandoned.
    bool Abandon()
    {
        State state = m_State.load(std::memory_order_acquire);
        while (state != Decoded)
            if (m_State.compare_exchange_weak(state, Abandoned, std::memory_order_acq_rel, std::memory_order_acquire))
                return true;
        return false;
    }

    std::atomic<State> m_State{Queued};
    CTexture m_Texture;
};

struct CDecodeAhead::CHandOver {
    std::shared_ptr<CJob> m_Job;
    CHandOver* m_Next = nullptr; // the node added before it; owned by the list, as this one is
};

CDecodeAhead::CDecodeAhead(TextureDecoder decoder) : m_Decoder(std::move(decoder)) {}

CDecodeAhead::~CDecodeAhead()
{
    m_Stop = true;
    m_Signals.fetch_add(1, std::memory_order_release);
    m_Signals.notify_one();
    if (m_Thread.joinable())
        m_Thread.join();
    TakeHandedOver();
}

void CDecodeAhead::Add(HTEXTURE handle, CTexture pending)
{
    auto job = std::make_shared<CJob>(std::move(pending));
    m_Jobs[handle] = job;
    // The worker only ever takes the whole list at once: no node is taken
    // from under this push.
    auto* node = new CHandOver{std::move(job), m_HandedOver.load(std::memory_order_relaxed)};
    while (!m_HandedOver.compare_exchange_weak(node->m_Next, node, std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
    m_Signals.fetch_add(1, std::memory_order_release);
    m_Signals.notify_one();
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
}

DecodeAheadState CDecodeAhead::GetState(HTEXTURE handle) const
{
    auto found = m_Jobs.find(handle);
    if (found == m_Jobs.end())
        return DecodeAheadState::None;
    switch (found->second->m_State.load(std::memory_order_acquire)) {
    case CJob::Queued:
        return DecodeAheadState::Queued;
    case CJob::Decoding:
        return DecodeAheadState::Decoding;
    case CJob::Decoded:
        return DecodeAheadState::Decoded;
    case CJob::Abandoned:
        break;
    }
    return DecodeAheadState::None;
}

std::optional<CTexture> CDecodeAhead::Take(HTEXTURE handle)
{
    auto found = m_Jobs.find(handle);
    if (found == m_Jobs.end())
        return std::nullopt;
    const std::shared_ptr<CJob> job = std::move(found->second);
    m_Jobs.erase(found);
    if (job->Abandon())
        return std::nullopt;
    return std::move(job->m_Texture);
}

void CDecodeAhead::Drop(HTEXTURE handle)
{
    auto found = m_Jobs.find(handle);
    if (found == m_Jobs.end())
        return;
    found->second->Abandon();
    m_Jobs.erase(found);
}

std::vector<std::shared_ptr<CDecodeAhead::CJob>> CDecodeAhead::TakeHandedOver()
{
    std::vector<std::shared_ptr<CJob>> jobs;
    std::unique_ptr<CHandOver> node(m_HandedOver.exchange(nullptr, std::memory_order_acquire));
    while (node) {
        jobs.push_back(std::move(node->m_Job));
        node.reset(node->m_Next);
    }
    std::reverse(jobs.begin(), jobs.end());
    return jobs;
}

void CDecodeAhead::Run()
{
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    while (!m_Stop) {
        const uint32_t signals = m_Signals.load(std::memory_order_acquire);
        for (const std::shared_ptr<CJob>& job : TakeHandedOver()) {
            if (m_Stop)
                return;
            Decode(*job);
        }
        m_Signals.wait(signals, std::memory_order_acquire);
    }
}

void CDecodeAhead::Decode(CJob& job)
{
    if (!job.Move(CJob::Queued, CJob::Decoding))
        return; // abandoned before its turn
    m_Decoder(job.m_Texture, m_Stop);
    // Laid out for quarter-turned draws too, so that the first use need not.
    job.m_Texture.Columns();
    // Abandoned during the decode: the pixels go with the job.
    job.Move(CJob::Decoding, CJob::Decoded);
}

} // namespace hgecore
