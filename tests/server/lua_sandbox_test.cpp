// The administrators' Lua sandbox: what a script can reach, the limits that
// stop it, and how errors and output come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/account_rights.h"
#include "server/lua_sandbox.h"

namespace {

struct ScriptRun {
    std::string error;
    std::vector<std::string> printed;
    std::vector<std::string> commands;
};

// Limits small enough that a stopped script stops quickly.
LuaLimits SmallLimits()
{
    LuaLimits limits;
    limits.instructions = 2'000'000;
    limits.memoryBytes = 4 * 1024 * 1024;
    limits.outputBytes = 64 * 1024;
    limits.time = std::chrono::milliseconds(300);
    return limits;
}

ScriptRun RunScript(const std::string& script, const LuaLimits& limits = SmallLimits())
{
    ScriptRun run;
    LuaHooks hooks;
    hooks.print = [&run](const std::string& line) { run.printed.push_back(line); };
    hooks.command = [&run](const std::string& line, std::string& reason) {
        run.commands.push_back(line);
        if (line == "/fails") {
            reason = "no such command";
            return false;
        }
        return true;
    };
    run.error = RunLuaScript(script, limits, hooks);
    return run;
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
        ScriptRun run = RunScript(c.script);
        EXPECT_FALSE(run.error.empty());
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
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
        ScriptRun run = RunScript(c.script);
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
