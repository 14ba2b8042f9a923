#pragma once
// Two guests that read everything they are sent and, on a thread of their
// own, ask the quit question every second (the server answers it behind all
// it sent them before, raw_peer.h), timing each answer: players who read,
// beside peers that do not. A question whose answer does not come within
// the hang guard (a minute), or a reader the server closed, is a failure.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class CRawPeer;

class CAnsweringReaders {
public:
    CAnsweringReaders();
    ~CAnsweringReaders();
    CAnsweringReaders(const CAnsweringReaders&) = delete;
    CAnsweringReaders& operator=(const CAnsweringReaders&) = delete;

    // Logs both in from 127.3.0.1 and 127.3.0.2; false when one was refused.
    bool LogIn(uint16_t lobbyPort);
    void Start();
    // Stops asking (a question waiting for its answer waits to its end),
    // then, with askOnceMore, asks each once more: false when a reader
    // failed meanwhile or now.
    bool Stop(bool askOnceMore);

    // The questions asked from now on are asked beside the hostile peers,
    // or (false) without them.
    void SetBeside(bool beside) { m_Beside = beside; }
    // The longest time to an answer of the questions asked beside the
    // hostile peers, or without them, in milliseconds; a question still
    // waiting for its answer counts as answered now.
    double LongestMs(bool beside) const;
    int Asked() const { return m_Asked; }
    int Failures() const { return m_Failures; }

private:
    static constexpr int READERS = 2;

    // Asks reader r and times the answer; false when none came.
    bool Ask(int r);

    std::unique_ptr<CRawPeer> m_Readers[READERS];
    bool m_Failed[READERS] = {};
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Beside{false};
    // Without the hostile peers, beside them.
    std::atomic<int64_t> m_LongestUs[2] = {0, 0};
    // When the question waiting for its answer was asked, in microseconds
    // of the steady clock (0 when none waits), and beside whom.
    std::atomic<int64_t> m_WaitingSinceUs{0};
    std::atomic<bool> m_WaitingBeside{false};
    std::atomic<int> m_Asked{0};
    std::atomic<int> m_Failures{0};
    std::chrono::steady_clock::time_point m_Started;
};
