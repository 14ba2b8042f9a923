// The password workers' lanes: their limits in all and per address, their
// order and shares (addresses', and accounts' in the known lane), the
// registrations' lane ahead of clean logins, and the dropping of a closed
// session's jobs (whose parts for that then run).
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/hash_workers.h"

namespace {

// A job that keeps the worker busy until opened; opened at the latest when
// it goes, before the workers it holds are joined.
class CGate {
public:
    CGate() : m_Opened(m_Open.get_future().share()) {}
    ~CGate() { Open(); }
    std::function<void()> Job() const
    {
        return [opened = m_Opened] { opened.wait(); };
    }
    void Open()
    {
        if (!m_Done)
            m_Open.set_value();
        m_Done = true;
    }

private:
    std::promise<void> m_Open;
    std::shared_future<void> m_Opened;
    bool m_Done = false;
};

}  // namespace

namespace {

// Gives the only worker the gate's job and waits until it holds it, so the
// jobs after it are ordered by their lanes and addresses.
bool HoldTheWorker(CHashWorkers& workers, const CGate& gate, const std::string& address = "held")
{
    if (!workers.Submit(1, address, gate.Job()))
        return false;
    while (workers.JobsRun() == 0)
        std::this_thread::yield();
    return true;
}

// Jobs recorded by owner as they run; done once the last expected has run.
class CRunOrder {
public:
    explicit CRunOrder(size_t expected) : m_Expected(expected) {}
    std::function<void()> Job(uint64_t owner)
    {
        return [this, owner] {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Order.push_back(owner);
            if (m_Order.size() == m_Expected)
                m_Done.set_value();
        };
    }
    std::vector<uint64_t> Wait()
    {
        m_Done.get_future().wait();
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Order;
    }

private:
    size_t m_Expected;
    std::mutex m_Mutex;
    std::vector<uint64_t> m_Order;
    std::promise<void> m_Done;
};

// A job for the order to record, from an address in a lane, and whether
// the workers take it.
struct Submission {
    uint64_t owner;
    const char* address;
    HashLane lane;
    bool taken;
};

void SubmitEach(CHashWorkers& workers, CRunOrder& order, const std::vector<Submission>& submissions)
{
    for (const Submission& row : submissions)
        EXPECT_EQ(workers.Submit(row.owner, row.address, order.Job(row.owner), row.lane), row.taken) << row.owner;
}

}  // namespace

TEST(HashWorkers, SuspectJobsAreBoundedInAllOthersOnlyPerAddressAndKnownOnesNot)
{
    CHashWorkers workers(1, 2, 2);
    CGate gate;
    CRunOrder order(6);
    ASSERT_TRUE(HoldTheWorker(workers, gate, "a"));
    SubmitEach(workers, order,
               {
                   {2, "a", HashLane::Clean, true},     // the address's second
                   {3, "a", HashLane::Clean, false},    // the address's third
                   {4, "a", HashLane::Known, true},     // a known origin has no share to fill
                   {5, "b", HashLane::Suspect, true},
                   {6, "c", HashLane::Suspect, true},   // the second suspect
                   {7, "d", HashLane::Suspect, false},  // a third suspect in all
                   {8, "e", HashLane::Clean, true},     // clean ones queue beyond it
                   {9, "e", HashLane::Known, true},
               });
    EXPECT_LE(workers.JobsRun(), 1u) << "nothing taken runs while the worker is busy";
    gate.Open();
    // In each lane the share served longest ago first: the clean "e" before
    // "a", which the gate has just had; the known ones are accounts', which
    // an address's turn does not touch.
    EXPECT_EQ(order.Wait(), (std::vector<uint64_t>{4, 9, 8, 5, 2, 6}));
    EXPECT_EQ(workers.JobsRun(), 7u);
}

TEST(HashWorkers, SuspectJobsKeepAShareBehindCleanOnes)
{
    CHashWorkers workers(1, 100, 100);
    CGate gate;
    CRunOrder order(9);
    ASSERT_TRUE(HoldTheWorker(workers, gate));
    // Suspect guesses first, then a stream of clean logins.
    for (uint64_t owner : {101, 102, 103})
        ASSERT_TRUE(workers.Submit(owner, "guesser", order.Job(owner), HashLane::Suspect));
    for (uint64_t owner = 11; owner <= 16; ++owner)
        ASSERT_TRUE(workers.Submit(owner, "clean-" + std::to_string(owner), order.Job(owner)));
    gate.Open();
    EXPECT_EQ(order.Wait(), (std::vector<uint64_t>{11, 12, 13, 101, 14, 15, 16, 102, 103}));
}

TEST(HashWorkers, AShareWithManyChecksWaitingIsServedInTurnWithTheOthers)
{
    // An address in the clean lane; in the known lane an account, which may
    // log in from many places at once.
    for (HashLane lane : {HashLane::Clean, HashLane::Known}) {
        SCOPED_TRACE(static_cast<int>(lane));
        CHashWorkers workers(1, 100, 100);
        CGate gate;
        CRunOrder order(6);
        ASSERT_TRUE(HoldTheWorker(workers, gate));
        for (uint64_t owner = 21; owner <= 24; ++owner)
            ASSERT_TRUE(workers.Submit(owner, "busy", order.Job(owner), lane));
        ASSERT_TRUE(workers.Submit(31, "lone", order.Job(31), lane));
        ASSERT_TRUE(workers.Submit(41, "late", order.Job(41), lane));
        gate.Open();
        EXPECT_EQ(order.Wait(), (std::vector<uint64_t>{21, 31, 41, 22, 23, 24}));
    }
}

TEST(HashWorkers, RegistrationsGoAheadOfCleanChecksInTurnByAddressAndWithinItsLimit)
{
    CHashWorkers workers(1, 100, 3);
    CGate gate;
    CRunOrder order(6);
    ASSERT_TRUE(HoldTheWorker(workers, gate));
    SubmitEach(workers, order,
               {
                   {11, "a", HashLane::Clean, true},
                   {12, "f", HashLane::Clean, true},  // a flood's first logins, each from an address of its own
                   {13, "g", HashLane::Clean, true},
                   {21, "a", HashLane::Registration, true},
                   {22, "a", HashLane::Registration, true},   // the address's third job
                   {23, "a", HashLane::Registration, false},  // a fourth is beyond its limit, as a login would be
                   {31, "b", HashLane::Registration, true},
               });
    gate.Open();
    // The registrations before the flood, "b" between the two of "a"; "a"
    // has just had its turn when the clean lane comes, so its login waits
    // behind the addresses never served.
    EXPECT_EQ(order.Wait(), (std::vector<uint64_t>{21, 31, 22, 12, 13, 11}));
}

TEST(HashWorkers, CancelledJobsAreDroppedBeforeTheyRunAndFreeTheirPlaces)
{
    CHashWorkers workers(1, 3, 3);
    CGate gate;
    bool cancelledRan = false;
    int droppedRan = 0;
    auto dropped = [&droppedRan] { ++droppedRan; };
    std::promise<void> keptDone;
    ASSERT_TRUE(workers.Submit(1, "a", gate.Job(), HashLane::Clean, dropped));
    ASSERT_TRUE(workers.Submit(2, "a", [&] { cancelledRan = true; }, HashLane::Clean, dropped));
    ASSERT_TRUE(workers.Submit(2, "a", [&] { cancelledRan = true; }, HashLane::Clean, dropped));
    EXPECT_FALSE(workers.Submit(3, "a", [] {}, HashLane::Clean, dropped));
    EXPECT_EQ(droppedRan, 0) << "a refused job's part does not run";
    while (workers.JobsRun() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(workers.Cancel(2));
    EXPECT_EQ(droppedRan, 2) << "each dropped job's part runs as it is dropped";
    EXPECT_FALSE(workers.Cancel(1));
    EXPECT_EQ(droppedRan, 2) << "not that of a running job";
    ASSERT_TRUE(workers.Submit(3, "a", [&] { keptDone.set_value(); }));
    gate.Open();
    keptDone.get_future().wait();
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(workers.JobsRun(), 2u);
}
