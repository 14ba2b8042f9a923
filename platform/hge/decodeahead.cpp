#include "platform/hge/decodeahead.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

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

// The worker's side: the jobs handed over to it, its wake-ups and its stop.
class CDecodeAhead::CWorker {
public:
    explicit CWorker(TextureDecoder decoder) : m_Decoder(std::move(decoder)) {}
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;
    ~CWorker() { TakeHandedOver(); }

    // On the using thread.
    void HandOver(std::shared_ptr<CJob> job)
    {
        // The worker only ever takes the whole list at once: no node is taken
        // from under this push.
        auto* node = new CHandOver{std::move(job), m_HandedOver.load(std::memory_order_relaxed)};
        while (!m_HandedOver.compare_exchange_weak(node->m_Next, node, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
        }
        Wake();
    }
    void Stop()
    {
        m_Stop = true;
        Wake();
    }

    // The worker's thread.
    static void Run(const std::shared_ptr<CWorker>& worker)
    {
        sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        while (!worker->m_Stop) {
            const uint32_t wakes = worker->m_Wakes.load(std::memory_order_acquire);
            for (const std::shared_ptr<CJob>& job : worker->TakeHandedOver()) {
                if (worker->m_Stop)
                    return;
                worker->Decode(*job);
            }
            worker->m_Wakes.wait(wakes, std::memory_order_acquire);
        }
    }

private:
    struct CHandOver {
        std::shared_ptr<CJob> m_Job;
        CHandOver* m_Next = nullptr; // the node handed over before it; owned by the list, as this one is
    };

    void Wake()
    {
        m_Wakes.fetch_add(1, std::memory_order_release);
        m_Wakes.notify_one();
    }

    // The jobs handed over since the last call, in the order they came.
    std::vector<std::shared_ptr<CJob>> TakeHandedOver()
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

    void Decode(CJob& job)
    {
        if (!job.Move(CJob::Queued, CJob::Decoding))
            return; // abandoned before its turn
        m_Decoder(job.m_Texture);
        // Laid out for quarter-turned draws too, so that the first use need not.
        job.m_Texture.Columns();
        // Abandoned during the decode: the pixels go with the job.
        job.Move(CJob::Decoding, CJob::Decoded);
    }

    const TextureDecoder m_Decoder;
    // Jobs handed over and not yet taken by the worker, the latest first.
    std::atomic<CHandOver*> m_HandedOver{nullptr};
    std::atomic<uint32_t> m_Wakes{0}; // changes with every job handed over and at the stop
    std::atomic<bool> m_Stop{false};
};

CDecodeAhead::CDecodeAhead(TextureDecoder decoder) : m_Worker(std::make_shared<CWorker>(std::move(decoder))) {}

CDecodeAhead::~CDecodeAhead()
{
    for (auto& [handle, job] : m_Jobs)
        job->Abandon();
    m_Worker->Stop();
}

void CDecodeAhead::Add(HTEXTURE handle, CTexture pending)
{
    auto job = std::make_shared<CJob>(std::move(pending));
    m_Jobs[handle] = job;
    m_Worker->HandOver(std::move(job));
    if (!m_Started) {
        m_Started = true;
        std::thread([worker = m_Worker] { CWorker::Run(worker); }).detach();
    }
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

} // namespace hgecore
