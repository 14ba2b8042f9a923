// The password workers' bounded queue: its limits in all and per address,
// its order, and the dropping of a closed session's jobs.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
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

TEST(HashWorkers, QueueIsBoundedInAllAndPerAddressAndRunsInOrder)
{
    CHashWorkers workers(1, 4, 2);
    CGate gate;
    std::mutex mutex;
    std::vector<uint64_t> order;
    std::promise<void> allRun;
    ASSERT_TRUE(workers.Submit(1, "a", gate.Job()));
    struct Case {
        uint64_t owner;
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {2, "a", true},   // the address's second
        {3, "a", false},  // the address's third
        {4, "b", true},
        {5, "c", true},   // the fourth in all
        {6, "d", false},  // a fifth in all
    };
    for (const Case& row : cases) {
        auto job = [&, owner = row.owner] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(owner);
            if (owner == 5)
                allRun.set_value();
        };
        EXPECT_EQ(workers.Submit(row.owner, row.address, job), row.taken) << row.owner;
    }
    EXPECT_LE(workers.JobsRun(), 1u) << "nothing taken runs while the worker is busy";
    gate.Open();
    allRun.get_future().wait();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 4, 5}));
    EXPECT_EQ(workers.JobsRun(), 4u);
}

TEST(HashWorkers, CancelledJobsAreDroppedBeforeTheyRunAndFreeTheirPlaces)
{
    CHashWorkers workers(1, 3, 3);
    CGate gate;
    bool cancelledRan = false;
    std::promise<void> keptDone;
    ASSERT_TRUE(workers.Submit(1, "a", gate.Job()));
    ASSERT_TRUE(workers.Submit(2, "a", [&] { cancelledRan = true; }));
    ASSERT_TRUE(workers.Submit(2, "a", [&] { cancelledRan = true; }));
    EXPECT_FALSE(workers.Submit(3, "a", [] {}));
    workers.Cancel(2);
    ASSERT_TRUE(workers.Submit(3, "a", [&] { keptDone.set_value(); }));
    gate.Open();
    keptDone.get_future().wait();
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(workers.JobsRun(), 2u);
}
