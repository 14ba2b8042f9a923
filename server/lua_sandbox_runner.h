#pragma once
// CLuaScriptRunner: runs administrators' scripts (lua_sandbox.h) one after
// another on a thread of its own, so that however long a script runs up to
// its limits, the event loop goes on serving every other session.
//
// What a script does to the server stays on the loop's thread: each print
// line and each cmd() line is posted to the loop, and cmd() waits for the
// command's result there; the end of the script is posted the same way.
// The hooks given to Submit therefore run on the loop's thread, in the
// order the script called them, and the done callback after the last one.
//
// The queue is bounded: a script beyond maxWaiting waiting ones is refused.
// The destructor stops the running script at its next check (a cmd() it
// waits for fails), drops the waiting ones and joins the thread; none of
// their callbacks runs after that unless the loop runs again.
//
// Thread affinity: Submit and the destructor on the loop's thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/lua_sandbox.h"

class CEventLoop;

extern const char* const SCRIPT_QUEUE_FULL_TEXT;

class CLuaScriptRunner {
public:
    CLuaScriptRunner(CEventLoop& loop, size_t maxWaiting);
    ~CLuaScriptRunner();
    CLuaScriptRunner(const CLuaScriptRunner&) = delete;
    CLuaScriptRunner& operator=(const CLuaScriptRunner&) = delete;

    // done gets the script's error text ("" when it ran to its end). False,
    // with nothing run, when the queue is full.
    bool Submit(std::string script, const LuaLimits& limits, LuaHooks hooks,
                std::function<void(const std::string& error)> done);

private:
    struct Job {
        std::string script;
        LuaLimits limits;
        LuaHooks hooks;
        std::function<void(const std::string& error)> done;
    };
    void Work();
    void Run(Job& job);
    // On the worker: runs command on the loop and waits for its result.
    bool RunOnLoop(const LuaHooks& hooks, const std::string& line, std::string& reason);

    CEventLoop& m_Loop;
    const size_t m_MaxWaiting;
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Job> m_Jobs;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Thread;
};
