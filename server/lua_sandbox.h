#pragma once
// Runs one administrator's Lua 5.4 script in a sandbox of its own.
//
// Each script gets a fresh state that only lives for the run. Only text
// chunks are loaded (a precompiled chunk is refused), and only the base,
// string, table and math libraries are open, without load, loadfile,
// dofile, require, collectgarbage and string.dump: a script cannot reach
// files, processes or other code. Two functions are added:
//   print(...)  its arguments as tostring gives them, joined by tabs, as
//               one output line
//   cmd(line)   runs line as an administration command; true when the
//               command ran, else false and the reason
// Each output line and each command (whose outcome the administrator is
// told) is a message to the administrator: a script may send at most
// LuaLimits::outputMessages of them, and print at most
// LuaLimits::outputBytes in all. Past either it stops with an error that
// says its output was cut there. Both functions also look at the stop
// (LuaHooks::cancelled) each time they are called, and again after the
// hook, which may have waited: a stopping server ends the script there.
// An instruction count and the time spent (both checked by a hook every
// LUA_HOOK_INTERVAL instructions) and the state's memory (counted by its
// allocator) are limited; past any of them the script stops with an error.
// Once stopped, the hook fires at every instruction and pcall and xpcall
// pass the error on, so a script cannot catch the stop and carry on. Time
// spent inside one library call (a long pattern match) is not interrupted.
//
// Lua runs no hook while a finalizer (__gc) runs, nor inside a hook, and
// an error raised by the hook reaches xpcall's message handler while hooks
// are still off. So that none of the script's code runs where the limits
// cannot reach it:
//   - setmetatable refuses a metatable with a __gc field (an object is only
//     ever finalized when its metatable has one at that moment);
//   - xpcall's message handler is wrapped: once the script is stopped the
//     error passes through unhandled, and before that the handler runs with
//     the hook on like any other code.
// Everything else the script's code runs in (metamethods, __close, the
// functions given to table.sort and string.gsub) runs with the hook on.
//
// Runs on the calling thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct LuaLimits {
    uint64_t instructions = 20'000'000;
    size_t memoryBytes = 32 * 1024 * 1024;
    size_t outputBytes = 1024 * 1024;
    uint64_t outputMessages = 10'000;
    // A backstop for scripts whose instructions are few but slow (errors
    // thrown and caught over and over); checked with the instruction count.
    std::chrono::milliseconds time{5000};
};

constexpr int LUA_HOOK_INTERVAL = 1000;

struct LuaHooks {
    // May wait (the runner holds a script back while its lines queue up).
    std::function<void(const std::string& line)> print;
    // Runs one command line; false with a reason when it did not run.
    std::function<bool(const std::string& line, std::string& reason)> command;
    // Set (from any thread) to stop the script at its next check.
    const std::atomic<bool>* cancelled = nullptr;
};

// The script's error text, empty when it ran to its end.
std::string RunLuaScript(const std::string& script, const LuaLimits& limits, const LuaHooks& hooks);
