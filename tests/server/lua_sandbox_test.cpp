// The administrators' Lua sandbox: what a script can reach, the limits that
// stop it, how errors and output come back, and the stop of the script
// runner.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/account_rights.h"
#include "server/event_loop.h"
#include "server/lua_sandbox.h"
#include "server/lua_sandbox_runner.h"

namespace {

struct ScriptRun {
    std::string error;
    std::vector<std::string> printed;
    std::vector<std::string> commands;
};

// Limits small enough that a stopped script stops quickly; the time
// backstop lies far beyond them, so that each script is stopped by the limit
// it runs into however slowly the machine runs it.
LuaLimits SmallLimits()
{
    LuaLimits limits;
    limits.instructions = 2'000'000;
    limits.memoryBytes = 4 * 1024 * 1024;
    limits.outputBytes = 64 * 1024;
    limits.outputMessages = 1000;
    limits.time = std::chrono::minutes(1);
    return limits;
}

// stop, when given, is set by the hooks from the call numbered stopAt on
// (print and cmd counted together), as a server that stops while a script
// waits in one of them.
ScriptRun RunScript(const std::string& script, const LuaLimits& limits = SmallLimits(),
                    std::atomic<bool>* stop = nullptr, size_t stopAt = 0)
{
    ScriptRun run;
    LuaHooks hooks;
    hooks.cancelled = stop;
    const auto stopFrom = [&run, stop, stopAt] {
        if (stop && run.printed.size() + run.commands.size() >= stopAt)
            *stop = true;
    };
    hooks.print = [&run, stopFrom](const std::string& line) {
        run.printed.push_back(line);
        stopFrom();
    };
    hooks.command = [&run, stopFrom](const std::string& line, std::string& reason) {
        run.commands.push_back(line);
        stopFrom();
        if (line == "/fails") {
            reason = "no such command";
            return false;
        }
        return true;
    };
    run.error = RunLuaScript(script, limits, hooks);
    return run;
}

// A script ended before its end: how many lines it printed and commands it
// ran until then.
struct CutCase {
    const char* name;
    const char* script;
    size_t printed;
    size_t commands;
};

void ExpectCut(const CutCase& c, const ScriptRun& run, const char* error)
{
    SCOPED_TRACE(c.name);
    EXPECT_NE(run.error.find(error), std::string::npos) << run.error;
    EXPECT_EQ(run.printed.size(), c.printed);
    EXPECT_EQ(run.commands.size(), c.commands);
}

}  // namespace

TEST(LuaSandbox, ScriptsReachNeitherFilesProcessesNorOtherCode)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"io", "io.open('/etc/passwd')"},
        {"os", "os.execute('true')"},
        {"load", "load('return 1')()"},
        {"loadfile", "loadfile('/etc/passwd')"},
        {"dofile", "dofile('/etc/passwd')"},
        {"require", "require('os')"},
        {"package", "package.loadlib('libc.so.6', 'system')"},
        {"collectgarbage", "collectgarbage('stop')"},
        {"string.dump", "string.dump(print)"},
        {"debug", "debug.sethook()"},
        {"utf8", "utf8.char(65)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRun run = RunScript(c.script);
        EXPECT_NE(run.error.find("nil value"), std::string::npos) << run.error;
    }
}

TEST(LuaSandbox, TheFourLibrariesWork)
{
    ScriptRun run = RunScript(
        "local t = {3, 1, 2} table.sort(t)\n"
        "print(table.concat(t, ','), string.upper('ab'), math.max(4, 9), ('x'):rep(3), #tostring(12))\n"
        "print(pcall(error, 'caught'))\n"
        "print(xpcall(function(a, b) return a + b end, print, 2, 3))\n"
        "print(xpcall(error, function(m) return 'handled ' .. m end, 'boom'))\n"
        "print(1, nil, true)");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.printed, (std::vector<std::string>{"1,2,3\tAB\t9\txxx\t2", "false\tcaught", "true\t5",
                                                  "false\thandled boom", "1\tnil\ttrue"}));
}

TEST(LuaSandbox, EndlessLoopsAndHugeAllocationsAreStopped)
{
    struct Case {
        const char* name;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"endless loop", "while true do end", "ran too long"},
        {"loop that catches its own stop",
         "while true do pcall(function() while true do end end) end", "ran too long"},
        {"endless recursion through pcall", "local function f() pcall(f) f() end f()", "ran too long"},
        {"huge string", "local s = string.rep('x', 1 << 30)", "not enough memory"},
        {"growing table", "local t = {} for i = 1, 1e9 do t[i] = i end", "not enough memory"},
        {"endless printing", "while true do print(string.rep('x', 1000)) end", "output limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Either the instructions or the time ends a script that runs too
        // long (recursion through pcall runs few of them, slowly); the
        // others have the time backstop of SmallLimits, which they never
        // reach, however slowly the machine runs them.
        LuaLimits limits = SmallLimits();
        if (std::string(c.error) == "ran too long")
            limits.time = std::chrono::milliseconds(300);
        ScriptRun run = RunScript(c.script, limits);
        EXPECT_FALSE(run.error.empty());
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
}

// The instruction limit and the time limit each stop a script by
// themselves and say which of them did: the other lies far beyond reach,
// however fast or slowly the machine runs the script. Loops of known length
// around the instruction limit (one instruction a round) pin its count.
TEST(LuaSandbox, TheInstructionAndTimeLimitsEachStopAScriptAndSayWhich)
{
    struct Case {
        const char* name;
        const char* script;
        uint64_t instructions;
        std::chrono::milliseconds time;
        const char* error;  // "" for a script that runs to its end
    };
    const std::chrono::minutes farTime(1);
    const uint64_t farInstructions = 1'000'000'000'000;
    const Case cases[] = {
        {"endless loop, instructions", "while true do end", 2'000'000, farTime, "ran too long (instruction limit)"},
        {"half the instructions", "for i = 1, 1000000 do end", 2'000'000, farTime, ""},
        {"one and a half times the instructions", "for i = 1, 3000000 do end", 2'000'000, farTime,
         "ran too long (instruction limit)"},
        {"endless loop, time", "while true do end", farInstructions, std::chrono::milliseconds(200),
         "ran too long (time limit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaLimits limits = SmallLimits();
        limits.instructions = c.instructions;
        limits.time = c.time;
        const ScriptRun run = RunScript(c.script, limits);
        if (*c.error == '\0')
            EXPECT_EQ(run.error, "");
        else
            EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
}

// Every line printed and every command run is a message to the
// administrator: however few bytes each carries, the script is cut after
// the limit's count of them, and the error says so.
TEST(LuaSandbox, OutputIsCutAfterItsCountOfMessagesWithANote)
{
    const LuaLimits limits = SmallLimits();
    const size_t most = limits.outputMessages;
    const CutCase cases[] = {
        {"a character a line", "for i = 1, 1e6 do print('x') end", most, 0},
        {"empty lines", "for i = 1, 2e7 do print() end", most, 0},
        {"the limit caught and ignored", "while true do pcall(print) end", most, 0},
        {"commands", "for i = 1, 1e6 do cmd('/online') end", 0, most},
        {"lines and commands together", "while true do print() cmd('/online') end", most / 2, most / 2},
        {"bytes still counted", "while true do print(string.rep('x', 1000)) end", 65, 0},
    };
    for (const CutCase& c : cases)
        ExpectCut(c, RunScript(c.script, limits), "output was cut there");
    // Just within the limit the script runs to its end.
    EXPECT_EQ(RunScript("for i = 1, " + std::to_string(most) + " do print() end", limits).error, "");
}

// A server that stops while the script waits in print() or cmd() ends the
// script right there, however the script guards its calls.
TEST(LuaSandbox, AStopSeenInPrintOrCmdEndsTheScriptThere)
{
    const CutCase cases[] = {
        {"print", "while true do print('x') end", 3, 0},
        {"cmd", "while true do cmd('/online') end", 0, 3},
        {"cmd in pcall", "while true do pcall(cmd, '/online') end", 0, 3},
        {"print then cmd", "while true do print('x') cmd('/online') end", 2, 1},
    };
    for (const CutCase& c : cases) {
        std::atomic<bool> stop{false};
        ExpectCut(c, RunScript(c.script, SmallLimits(), &stop, 3), "the server is stopping");
    }
}

// Lua runs no hook inside a finalizer, and a stop raised by the hook reaches
// xpcall's message handler with hooks off: neither may become a way past
// the limits. Every other place the script's code runs in stops as well.
TEST(LuaSandbox, NoCodeOfTheScriptRunsOutsideItsLimits)
{
    struct Case {
        const char* name;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"message handler that loops", "xpcall(function() error('x') end, function() while true do end end)",
         "ran too long"},
        {"message handler of a stopped loop",
         "xpcall(function() while true do end end, function() while true do end end)", "ran too long"},
        {"message handler that catches its own stop",
         "xpcall(error, function() while true do pcall(function() while true do end end) end end, 'x')",
         "ran too long"},
        {"finalizer that loops", "setmetatable({}, {__gc = function() while true do end end})", "__gc"},
        {"finalizer put in later",
         "local mt = {__gc = true} setmetatable({}, mt) mt.__gc = function() while true do end end", "__gc"},
        {"__close that loops",
         "do local x <close> = setmetatable({}, {__close = function() while true do end end}) end",
         "ran too long"},
        {"__close that loops after the stop",
         "local x <close> = setmetatable({}, {__close = function() while true do end end}) while true do end",
         "ran too long"},
        {"__index that loops", "local t = setmetatable({}, {__index = function() while true do end end}) return t.x",
         "ran too long"},
        {"__tostring that loops in print",
         "print(setmetatable({}, {__tostring = function() while true do end end}))", "ran too long"},
        {"sort comparator that loops", "table.sort({3, 2, 1}, function() while true do end end)", "ran too long"},
        {"gsub replacement that loops", "string.gsub('abc', '%w', function() while true do end end)",
         "ran too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRun run = RunScript(c.script);
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
    // Metatables without a finalizer still work.
    ScriptRun run = RunScript("local t = setmetatable({}, {__index = function(_, k) return k .. '!' end}) print(t.a)");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.printed, (std::vector<std::string>{"a!"}));
}

TEST(LuaSandbox, ErrorsComeBackAsText)
{
    struct Case {
        const char* name;
        std::string script;
        const char* error;
    };
    const Case cases[] = {
        {"syntax error names the line", "print('a')\nx = = 1", "script:2:"},
        {"runtime error", "local t = nil\nprint(t.x)", "script:2: attempt to index"},
        {"precompiled chunk refused", std::string("\x1bLua\x54\x00", 6), "binary chunk"},
        {"error with an empty text", "error('')", ""},
        {"error with a table", "error(setmetatable({}, {__tostring = function() while true do end end}))",
         "error object is a table value"},
        {"cmd without a text", "cmd()", "bad argument #1 to 'cmd'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Either the instructions or the time ends a script that runs too
        // long (recursion through pcall runs few of them, slowly); the
        // others have the time backstop of SmallLimits, which they never
        // reach, however slowly the machine runs them.
        LuaLimits limits = SmallLimits();
        if (std::string(c.error) == "ran too long")
            limits.time = std::chrono::milliseconds(300);
        ScriptRun run = RunScript(c.script, limits);
        EXPECT_FALSE(run.error.empty());
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
}

TEST(LuaSandbox, CmdRunsCommandLinesAndReportsTheirFailure)
{
    ScriptRun run = RunScript("print(cmd('/online'))\nprint(cmd('/fails'))");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.commands, (std::vector<std::string>{"/online", "/fails"}));
    EXPECT_EQ(run.printed, (std::vector<std::string>{"true", "false\tno such command"}));
}

TEST(LuaSandbox, EachScriptStartsWithAFreshState)
{
    EXPECT_EQ(RunScript("leftover = 1; string.upper = nil").error, "");
    ScriptRun run = RunScript("print(leftover, string.upper('a'))");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.printed, (std::vector<std::string>{"nil\tA"}));
}

// The runner's stop, once the loop is gone as in the server's end: a script
// that calls cmd() over and over, each call guarded, ends with it rather
// than running on by itself.
TEST(LuaScriptRunner, AStoppingServerEndsARunningScriptAtOnce)
{
    CEventLoop loop;
    std::thread looping([&loop] { loop.Run(); });
    auto commandsRun = std::make_shared<std::atomic<int>>(0);
    // Held by nothing but the script's end callback, so gone with the script.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheScript = token;
    {
        CLuaScriptRunner runner(loop, 1);
        LuaLimits limits;
        limits.instructions = 1'000'000'000'000;
        limits.outputMessages = 1'000'000'000;
        limits.time = std::chrono::minutes(5);
        LuaHooks hooks;
        hooks.command = [commandsRun](const std::string&, std::string& reason) {
            ++*commandsRun;
            reason = "no such command";
            return false;
        };
        EXPECT_TRUE(runner.Submit("while true do pcall(cmd, '/nosuch') end", limits, std::move(hooks),
                                  [token = std::move(token)](const std::string&) {}));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (*commandsRun < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(*commandsRun, 3);
        loop.Stop();
        looping.join();
    }
    EXPECT_TRUE(heldByTheScript.expired()) << "the script runs on after the server stopped";
}

TEST(AccountRights, AdministratorNeedsRightBitZeroAndTopByte255Or1)
{
    struct Case {
        uint32_t right;
        uint32_t adminright;
        bool administrator;
    };
    const Case cases[] = {
        {1, 0xFF000000, true}, {1, 0x01000000, true}, {3, 0x01ABCDEF, true}, {0, 0xFF000000, false},
        {2, 0xFF000000, false}, {1, 0x02000000, false}, {1, 0x00FFFFFF, false}, {1, 0, false},
    };
    for (const Case& c : cases) {
        qnp::UserRecord record;
        record.right = c.right;
        record.adminright = c.adminright;
        EXPECT_EQ(IsAdministrator(record), c.administrator) << c.right << " " << std::hex << c.adminright;
    }
}
