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
// What waits for the loop is bounded: a script with MAX_LINES_ON_LOOP print
// lines not yet taken by the loop waits in print() until one is.
//
// The queue is bounded: a script beyond maxWaiting waiting ones is refused.
// The destructor drops the waiting scripts and stops the running one at its
// next check, which print() and cmd() make as well (a wait in either ends);
// from then on nothing more is posted to the loop. A script stuck inside one library call (a pattern
// match that backtracks for hours), which no check reaches, is left to
// finish on its own after STOP_GRACE_MS: its thread is let go, holding only
// what it shares with no one, so stopping the server never waits for it.
//
// Thread affinity: Submit and the destructor on the loop's thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/lua_sandbox.h"

class CEventLoop;

extern const char* const SCRIPT_QUEUE_FULL_TEXT;

class CLuaScriptRunner {
public:
    static constexpr std::chrono::milliseconds STOP_GRACE_MS{2000};
    static constexpr size_t MAX_LINES_ON_LOOP = 1024;

    CLuaScriptRunner(CEventLoop& loop, size_t maxWaiting);
    ~CLuaScriptRunner();
    CLuaScriptRunner(const CLuaScriptRunner&) = delete;
    CLuaScriptRunner& operator=(const CLuaScriptRunner&) = delete;

    // done gets the script's error text ("" when it ran to its end). False,
    // with nothing run, when the queue is full.
    bool Submit(std::string script, const LuaLimits& limits, LuaHooks hooks,
                std::function<void(const std::string& error)> done);

private:
    struct Shared;
    std::shared_ptr<Shared> m_Shared;
};
