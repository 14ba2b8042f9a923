#pragma once
// CHashWorkers: a few threads that run the slow password hashes, so a login
// never stalls the event loop. A job runs on a worker thread and hands its
// result back to the loop with CEventLoop::Post. The destructor lets the
// workers finish the job they hold and drops the queued ones.
//
// Jobs wait in four lanes, by where they come from (login_gate.h):
// - Known: a login from an address or machine that logged in to the account
//   before;
// - Registration: a registration that passed every check before its hashes
//   (registration.h), a right captcha among them;
// - Clean: a login from an address and machine without recent failures;
// - Suspect: a login from an address or machine with recent failures.
// A worker serves the first lane that holds a job, except that a lane
// passed over SHARE_PASSES times in a row while it held jobs is served next:
// clean origins keep most of the checks however many suspect ones wait, and
// no lane starves. So a new user who has just passed a captcha is hashed
// ahead of logins from origins that never succeeded, as an account owner on
// a known machine is, instead of behind every first login from a fresh
// address that a flood brings.
//
// Each job belongs to a share: its account in the known lane, its peer's
// origin (socket_addresses.h) in the others, one share per origin whatever
// the lane. Within a lane the job of the share served longest ago runs
// first (one with nothing taken since its last job counts as never served),
// between those the oldest: an origin, or an account logging in from many
// places, with many checks waiting is served in turn with the others, not
// before them.
// A registration keeps its origin's share: it waits its origin's turn
// among the registrations, counts against the origin's limit below, and
// serves the origin's turn for its logins too. So a peer that reads
// captchas gets no more hashes ahead of the clean lane than its pictures
// and its rate of registrations made allow (registration.h), and none
// beyond its origin's limit.
//
// Jobs other than suspect ones are queued, never refused, apart from a
// limit per origin (maxJobsPerAddress, waiting or running; known jobs
// do not count against it): what waits is bounded by the sessions, each of
// which has at most one check or registration at a time. Suspect jobs are
// refused beyond maxSuspectJobs in all, so a guesser's burst is refused at
// the door.
//
// A job carries the id of the session it belongs to; Cancel drops the
// session's jobs not yet started (a closed connection's password is not
// hashed) and runs what each dropped job asked to run then, so the counts
// taken for it are given back.
//
// Thread affinity: every operation may be called from any thread.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// In the order they are served (above).
enum class HashLane : uint8_t { Known, Registration, Clean, Suspect };

class CHashWorkers {
public:
    // A lane passed over this many times while it held jobs is served next.
    static constexpr int SHARE_PASSES = 3;

    CHashWorkers(int threads, size_t maxSuspectJobs, size_t maxJobsPerAddress);
    ~CHashWorkers();
    CHashWorkers(const CHashWorkers&) = delete;
    CHashWorkers& operator=(const CHashWorkers&) = delete;

    // share: the peer's origin, or in the known lane the account. False,
    // with the job dropped, when its lane or its address's share is full.
    // dropped (may be empty) runs when Cancel drops the job before it
    // started; never when Submit refuses it, nor when the workers stop.
    bool Submit(uint64_t owner, const std::string& share, std::function<void()> job,
                HashLane lane = HashLane::Clean, std::function<void()> dropped = {});
    // Drops the owner's jobs not yet started, running their dropped parts
    // on the calling thread (without the lock held); false when one of its
    // jobs is running (it finishes).
    bool Cancel(uint64_t owner);
    // Jobs started so far, and jobs waiting now.
    uint64_t JobsRun() const;
    size_t Waiting() const;

private:
    // Whether the share is an account (known lane), and its name or address.
    using Share = std::pair<bool, std::string>;
    struct Job {
        uint64_t owner = 0;
        Share share;
        HashLane lane = HashLane::Clean;
        std::function<void()> work;
        std::function<void()> dropped;
    };
    static constexpr size_t LANES = static_cast<size_t>(HashLane::Suspect) + 1;
    void Work();
    // Called with m_Mutex held: the next job, taken out of its lane.
    Job Next();
    void Release(const Job& job);

    const size_t m_MaxSuspectJobs;
    const size_t m_MaxJobsPerAddress;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::array<std::deque<Job>, LANES> m_Lanes;
    std::array<int, LANES> m_PassedOver{};
    size_t m_Waiting = 0;
    // Suspect jobs queued or running; jobs queued or running per share; the
    // owners of the running jobs.
    size_t m_SuspectTaken = 0;
    std::map<Share, size_t> m_TakenByShare;
    // The pick that last served each share holding jobs (picks counted from 1).
    std::map<Share, uint64_t> m_ServedAt;
    uint64_t m_Picks = 0;
    std::vector<uint64_t> m_Running;
    uint64_t m_JobsRun = 0;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};
