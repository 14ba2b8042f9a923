/*
 * Runs submitted Lua scripts one at a time on a single detached worker thread, and hands their
 * print lines, cmd() calls and completion back to the event loop. Submit queues a Job under the
 * shared mutex. Work takes jobs one by one, and Run wraps the caller's hooks: print posts lines
 * with back-pressure, while cmd posts the command and blocks for its CommandResult. The destructor
 * sets stopping, clears the loop pointer and the queue, wakes every wait, and waits up to
 * STOP_GRACE_MS for the thread to end. The thread holds Shared too, so a thread left running never
 * touches a destroyed runner.
 */
#include "server/lua_sandbox_runner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "qnp/log.h"
#include "server/event_loop.h"

const char* const SCRIPT_QUEUE_FULL_TEXT = "too many scripts are waiting to run";

namespace {

// Given as cmd()'s reason when it stops waiting for the loop because the runner is stopping.
const char* const STOPPING_TEXT = "the server is stopping";

// A command's result, handed from the loop back to the waiting script.
struct CommandResult {
    std::mutex mutex;
    std::condition_variable ready;
    // done is the predicate for ready: the loop task sets it under the mutex after writing ran and
    // reason, so the worker reads both only once they are complete.
    bool done = false;
    bool ran = false;
    std::string reason;
};

struct Job {
    std::string script;
    LuaLimits limits;
    LuaHooks hooks;
    std::function<void(const std::string& error)> done;
};

}  // namespace

// What the runner and its thread share; the thread holds it as long as it
// runs, so it outlives a runner that let the thread go.
struct CLuaScriptRunner::Shared : std::enable_shared_from_this<CLuaScriptRunner::Shared> {
    explicit Shared(CEventLoop& eventLoop, size_t maxWaiting) : loop(&eventLoop), maxWaiting(maxWaiting) {}

    // Posts task to the loop unless the runner has stopped.
    void Post(CEventLoop::Task task)
    {
        // Holding the mutex keeps the destructor from clearing loop mid-post; once loop is null,
        // results and commands posted later are dropped.
        std::lock_guard<std::mutex> lock(mutex);
        if (loop)
            loop->Post(std::move(task));
    }
    void Work();
    void Run(Job& job);
    // Posts print(line) to the loop once fewer than MAX_LINES_ON_LOOP wait
    // there; drops it when the runner stops meanwhile.
    void PostLine(const std::function<void(const std::string&)>& print, const std::string& line);
    bool RunOnLoop(const LuaHooks& hooks, const std::string& line, std::string& reason);

    std::mutex mutex;
    std::condition_variable ready;
    CEventLoop* loop;  // null once stopped
    const size_t maxWaiting;
    std::deque<Job> jobs;
    std::atomic<bool> stopping{false};
    size_t linesOnLoop = 0;
    std::condition_variable lineTaken;
    // The thread's end, told to a runner waiting to stop.
    bool ended = false;
    std::condition_variable endedChanged;
};

void CLuaScriptRunner::Shared::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The wait also ends on stopping, and a stop breaks out before another job is taken,
            // even if jobs remain.
            ready.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Runs outside the lock, so Submit and the destructor are never blocked behind a running
        // script.
        Run(job);
    }
    // ended is set under the mutex and notified; the destructor's timed wait watches it.
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    endedChanged.notify_all();
}

void CLuaScriptRunner::Shared::Run(Job& job)
{
    LuaHooks onWorker;
    // stopping doubles as the sandbox's cancel flag, so the destructor setting it ends the script
    // at its next hook, print or cmd check.
    onWorker.cancelled = &stopping;
    onWorker.print = [this, print = job.hooks.print](const std::string& line) {
        if (print)
            PostLine(print, line);
    };
    // Capturing job by reference holds because RunLuaScript returns before Run does.
    onWorker.command = [this, &job](const std::string& line, std::string& reason) {
        return RunOnLoop(job.hooks, line, reason);
    };
    const std::string error = RunLuaScript(job.script, job.limits, onWorker);
    if (job.done)
        Post([done = std::move(job.done), error] { done(error); });
}

void CLuaScriptRunner::Shared::PostLine(const std::function<void(const std::string&)>& print,
                                        const std::string& line)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Back-pressure: with MAX_LINES_ON_LOOP (1024) lines posted but not yet printed, the worker
    // sleeps here until a loop task decrements linesOnLoop and notifies lineTaken.
    lineTaken.wait(lock, [this] { return stopping || linesOnLoop < MAX_LINES_ON_LOOP; });
    if (stopping || !loop)
        return;
    ++linesOnLoop;
    // The task keeps Shared alive through shared_from_this, so the counter it decrements still
    // exists if the runner is destroyed while the task waits.
    loop->Post([self = shared_from_this(), print, line] {
        print(line);
        std::lock_guard<std::mutex> taken(self->mutex);
        --self->linesOnLoop;
        self->lineTaken.notify_all();
    });
}

bool CLuaScriptRunner::Shared::RunOnLoop(const LuaHooks& hooks, const std::string& line, std::string& reason)
{
    if (!hooks.command)
        return false;
    // The result is shared with the posted task, so the task can still write to it after this
    // function has returned on a stop.
    auto result = std::make_shared<CommandResult>();
    Post([result, command = hooks.command, line] {
        std::string why;
        const bool ran = command(line, why);
        std::lock_guard<std::mutex> lock(result->mutex);
        result->ran = ran;
        result->reason = std::move(why);
        result->done = true;
        result->ready.notify_all();
    });
    std::unique_lock<std::mutex> lock(result->mutex);
    // The loop may never run the command (it has stopped): look at the stop
    // now and then.
    while (!result->ready.wait_for(lock, std::chrono::milliseconds(50), [&] { return result->done; }))
        if (stopping) {
            reason = STOPPING_TEXT;
            return false;
        }
    reason = result->reason;
    return result->ran;
}

CLuaScriptRunner::CLuaScriptRunner(CEventLoop& loop, size_t maxWaiting)
    : m_Shared(std::make_shared<Shared>(loop, maxWaiting))
{
    // The thread holds its own reference to Shared, so it can be detached and Shared lives until
    // Work returns.
    std::thread([shared = m_Shared] { shared->Work(); }).detach();
}

CLuaScriptRunner::~CLuaScriptRunner()
{
    std::unique_lock<std::mutex> lock(m_Shared->mutex);
    m_Shared->stopping = true;
    m_Shared->loop = nullptr;
    // Jobs dropped here never get their done callback.
    m_Shared->jobs.clear();
    m_Shared->ready.notify_all();
    m_Shared->lineTaken.notify_all();
    // The wait releases the mutex, which lets Work set ended; a script stuck inside one library
    // call keeps its thread running past this.
    if (!m_Shared->endedChanged.wait_for(lock, STOP_GRACE_MS, [this] { return m_Shared->ended; }))
        Log(4, "a script did not stop in time; its thread is left to end by itself");
}

bool CLuaScriptRunner::Submit(std::string script, const LuaLimits& limits, LuaHooks hooks,
                              std::function<void(const std::string& error)> done)
{
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        // Only waiting jobs count, not the running one: with maxWaiting 2 and two jobs waiting, a
        // third Submit returns false.
        if (m_Shared->jobs.size() >= m_Shared->maxWaiting)
            return false;
        m_Shared->jobs.push_back(Job{std::move(script), limits, std::move(hooks), std::move(done)});
    }
    // Notifying after the lock is released means the woken worker does not immediately block on
    // the mutex.
    m_Shared->ready.notify_one();
    return true;
}
