/*
 * Drives the two readers. LogIn makes each a guest from its own loopback address. Start runs a
 * thread that asks each reader that has not failed, then reads whatever arrives until the next
 * one-second tick. Stop joins that thread before an optional last round of questions. Ask keeps
 * the longest wait for each beside flag in atomics, and it publishes the question in flight
 * through m_WaitingSinceUs and m_WaitingBeside so that LongestMs, called from another thread, can
 * count it while it waits. A reader that fails once is not asked or read again.
 */
#include "answering_readers.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "raw_peer.h"

namespace {

void Ignore(uint16_t, qnp::bistream&) {}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CAnsweringReaders::CAnsweringReaders() = default;

CAnsweringReaders::~CAnsweringReaders()
{
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

bool CAnsweringReaders::LogIn(uint16_t lobbyPort)
{
    for (int r = 0; r < READERS; ++r) {
        m_Readers[r] = std::make_unique<CRawPeer>(lobbyPort, "127.3.0." + std::to_string(r + 1));
        if (LogInGuestAs(*m_Readers[r], Ignore) == 0)
            return false;
    }
    return true;
}

bool CAnsweringReaders::Ask(int r)
{
    // The flag is read once, so the waiting record and the slot in m_LongestUs agree even if
    // SetBeside changes it during the question.
    const bool beside = m_Beside;
    const int64_t asked = NowUs();
    m_WaitingBeside = beside;
    m_WaitingSinceUs = asked;
    const bool answered = AskAndReadTheAnswer(*m_Readers[r], Ignore);
    const int64_t took = NowUs() - asked;
    std::atomic<int64_t>& longest = m_LongestUs[beside];
    // Raises the maximum without a lock: on failure compare_exchange_weak reloads before, and the
    // loop ends once took is no longer larger or the store succeeded.
    for (int64_t before = longest; took > before && !longest.compare_exchange_weak(before, took);) {
    }
    // Cleared only after the maximum holds this question's time, so LongestMs sees it in one of
    // the two throughout.
    m_WaitingSinceUs = 0;
    ++m_Asked;
    if (answered)
        return true;
    ++m_Failures;
    m_Failed[r] = true;
    std::printf("READER %d HAD NO ANSWER (or was closed) %.0f s after the readers began\n", r + 1,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count());
    return false;
}

double CAnsweringReaders::LongestMs(bool beside) const
{
    const int64_t since = m_WaitingSinceUs;
    const int64_t waiting = since > 0 && m_WaitingBeside == beside ? NowUs() - since : 0;
    return std::max<int64_t>(m_LongestUs[beside], waiting) / 1000.0;
}

void CAnsweringReaders::Start()
{
    m_Started = std::chrono::steady_clock::now();
    m_Stop = false;
    m_Thread = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (!m_Stop) {
            for (int r = 0; r < READERS && !m_Stop; ++r)
                if (!m_Failed[r])
                    Ask(r);
            // Reads what comes meanwhile, as a client does; a question that
            // waited long for its answer is followed by the next at once.
            next = std::max(next + std::chrono::seconds(1), std::chrono::steady_clock::now());
            while (!m_Stop && std::chrono::steady_clock::now() < next)
                for (int r = 0; r < READERS; ++r)
                    if (!m_Failed[r])
                        m_Readers[r]->ReadPackages(1 << 20, Ignore, 10);
        }
    });
}

bool CAnsweringReaders::Stop(bool askOnceMore)
{
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    for (int r = 0; r < READERS && askOnceMore; ++r)
        if (!m_Failed[r])
            Ask(r);
    return m_Failures == 0;
}
