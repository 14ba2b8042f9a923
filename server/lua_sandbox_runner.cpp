#include "server/lua_sandbox_runner.h"

#include <memory>

#include "server/event_loop.h"

const char* const SCRIPT_QUEUE_FULL_TEXT = "too many scripts are waiting to run";

namespace {

const char* const STOPPING_TEXT = "the server is stopping";

// A command's result, handed from the loop back to the waiting script.
struct CommandResult {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool ran = false;
    std::string reason;
};

}  // namespace

CLuaScriptRunner::CLuaScriptRunner(CEventLoop& loop, size_t maxWaiting)
    : m_Loop(loop), m_MaxWaiting(maxWaiting), m_Thread([this] { Work(); })
{
}

CLuaScriptRunner::~CLuaScriptRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Jobs.clear();
    }
    m_Ready.notify_all();
    m_Thread.join();
}

bool CLuaScriptRunner::Submit(std::string script, const LuaLimits& limits, LuaHooks hooks,
                              std::function<void(const std::string& error)> done)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Jobs.size() >= m_MaxWaiting)
            return false;
        m_Jobs.push_back(Job{std::move(script), limits, std::move(hooks), std::move(done)});
    }
    m_Ready.notify_one();
    return true;
}

void CLuaScriptRunner::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
            if (m_Stopping)
                return;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        Run(job);
    }
}

void CLuaScriptRunner::Run(Job& job)
{
    LuaHooks onWorker;
    onWorker.cancelled = &m_Stopping;
    onWorker.print = [this, print = job.hooks.print](const std::string& line) {
        if (print)
            m_Loop.Post([print, line] { print(line); });
    };
    onWorker.command = [this, &job](const std::string& line, std::string& reason) {
        return RunOnLoop(job.hooks, line, reason);
    };
    const std::string error = RunLuaScript(job.script, job.limits, onWorker);
    if (job.done)
        m_Loop.Post([done = std::move(job.done), error] { done(error); });
}

bool CLuaScriptRunner::RunOnLoop(const LuaHooks& hooks, const std::string& line, std::string& reason)
{
    if (!hooks.command)
        return false;
    auto result = std::make_shared<CommandResult>();
    m_Loop.Post([result, command = hooks.command, line] {
        std::string why;
        const bool ran = command(line, why);
        std::lock_guard<std::mutex> lock(result->mutex);
        result->ran = ran;
        result->reason = std::move(why);
        result->done = true;
        result->ready.notify_all();
    });
    std::unique_lock<std::mutex> lock(result->mutex);
    // The loop may have stopped for good: look at the stop now and then.
    while (!result->ready.wait_for(lock, std::chrono::milliseconds(50), [&] { return result->done; }))
        if (m_Stopping) {
            reason = STOPPING_TEXT;
            return false;
        }
    reason = result->reason;
    return result->ran;
}
