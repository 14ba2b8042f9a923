#include "server/lua_sandbox.h"

#include <lua.hpp>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const char* const CHUNK_NAME = "=script";
const char* const INSTRUCTION_LIMIT_TEXT = "the script ran too long (instruction limit)";
const char* const TIME_LIMIT_TEXT = "the script ran too long (time limit)";
// Lua's own format: %I is a lua_Integer.
const char* const OUTPUT_LIMIT_FORMAT =
    "the script printed too much (output limit: %I lines and commands, %I bytes); its output was cut there";
const char* const CANCELLED_TEXT = "the script was stopped (the server is stopping)";
const char* const FINALIZER_TEXT = "finalizers (__gc) are not allowed";

// What the allocator, the hook and the two functions share; reached
// through the state's extra space.
struct SandboxRun {
    const LuaLimits& limits;
    const LuaHooks& hooks;
    size_t memoryUsed = 0;
    uint64_t instructions = 0;
    size_t outputBytes = 0;
    uint64_t outputMessages = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // The script was stopped (a limit passed, the server stopping): nothing
    // may catch the stop any more.
    bool stopped = false;
};

SandboxRun& RunOf(lua_State* state)
{
    return **static_cast<SandboxRun**>(lua_getextraspace(state));
}

void* LimitedAlloc(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto& run = *static_cast<SandboxRun*>(userData);
    // oldSize is a type code, not a size, when block is null.
    const size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        run.memoryUsed -= held;
        return nullptr;
    }
    if (newSize > held && run.memoryUsed - held + newSize > run.limits.memoryBytes)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown)
        run.memoryUsed = run.memoryUsed - held + newSize;
    return grown;
}

bool Cancelled(const SandboxRun& run)
{
    return run.hooks.cancelled && run.hooks.cancelled->load(std::memory_order_relaxed);
}

void CountInstructions(lua_State* state, lua_Debug*);

// Stops the script with the error on top of the stack: from now on the hook
// fires at every instruction, and nothing may catch the stop. Nothing of
// C++ that needs destroying may be alive in the caller (Lua leaves by longjmp).
[[noreturn]] void StopWithError(lua_State* state, SandboxRun& run)
{
    run.stopped = true;
    lua_sethook(state, CountInstructions, LUA_MASKCOUNT, 1);
    lua_error(state);
    std::abort();  // lua_error does not return
}

// Stops the script with text after the place it stopped at, as luaL_error writes it.
[[noreturn]] void Stop(lua_State* state, SandboxRun& run, const char* text)
{
    luaL_where(state, 1);
    lua_pushstring(state, text);
    lua_concat(state, 2);
    StopWithError(state, run);
}

void CountInstructions(lua_State* state, lua_Debug*)
{
    SandboxRun& run = RunOf(state);
    run.instructions += LUA_HOOK_INTERVAL;
    const bool tooMany = run.instructions > run.limits.instructions;
    const bool tooLong = !tooMany && std::chrono::steady_clock::now() - run.started > run.limits.time;
    const bool cancelled = Cancelled(run);
    if (!tooMany && !tooLong && !cancelled && !run.stopped)
        return;
    Stop(state, run, cancelled ? CANCELLED_TEXT : tooLong ? TIME_LIMIT_TEXT : INSTRUCTION_LIMIT_TEXT);
}

void StopIfCancelled(lua_State* state, SandboxRun& run)
{
    if (Cancelled(run))
        Stop(state, run, CANCELLED_TEXT);
}

// Counts one more message to the administrator, of bytes bytes; past a
// limit the script stops, its output cut there.
void CountOutput(lua_State* state, SandboxRun& run, size_t bytes)
{
    run.outputBytes += bytes;
    if (++run.outputMessages <= run.limits.outputMessages && run.outputBytes <= run.limits.outputBytes)
        return;
    luaL_where(state, 1);
    lua_pushfstring(state, OUTPUT_LIMIT_FORMAT, static_cast<lua_Integer>(run.limits.outputMessages),
                    static_cast<lua_Integer>(run.limits.outputBytes));
    lua_concat(state, 2);
    StopWithError(state, run);
}

int Print(lua_State* state)
{
    SandboxRun& run = RunOf(state);
    StopIfCancelled(state, run);
    const int count = lua_gettop(state);
    luaL_Buffer line;
    luaL_buffinit(state, &line);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            luaL_addchar(&line, '\t');
        luaL_tolstring(state, i, nullptr);
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    CountOutput(state, run, length);
    if (run.hooks.print)
        run.hooks.print(std::string(text, length));
    StopIfCancelled(state, run);
    return 0;
}

// pcall(f, ...) and xpcall(f, handler, ...) as the base library has them,
// except that once the script is stopped they pass the error on, so the
// stop leaves the script at once however deep its protected calls are.
int StoppablePcall(lua_State* state)
{
    luaL_checkany(state, 1);
    const int status = lua_pcall(state, lua_gettop(state) - 1, LUA_MULTRET, 0);
    if (RunOf(state).stopped)
        return lua_error(state);
    lua_pushboolean(state, status == LUA_OK);
    lua_insert(state, 1);
    return lua_gettop(state);
}

// The message handler xpcall installs in place of the script's own
// (upvalue 1). A stop raised by the hook arrives here with hooks off, so
// the script's handler must not run then: the error passes on as it is.
// Before the stop the hook is on and limits the handler like other code.
int BoundedMessageHandler(lua_State* state)
{
    if (RunOf(state).stopped)
        return 1;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

int StoppableXpcall(lua_State* state)
{
    const int count = lua_gettop(state);
    luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_pushvalue(state, 2);
    lua_pushcclosure(state, BoundedMessageHandler, 1);
    lua_replace(state, 2);
    // handler, f, arguments...
    lua_pushvalue(state, 1);
    lua_copy(state, 2, 1);
    lua_replace(state, 2);
    const int status = lua_pcall(state, count - 2, LUA_MULTRET, 1);
    if (RunOf(state).stopped)
        return lua_error(state);
    lua_pushboolean(state, status == LUA_OK);
    lua_replace(state, 1);
    return lua_gettop(state);
}

// setmetatable of the base library (upvalue 1), refusing a metatable that
// would have its table finalized: Lua runs finalizers with hooks off.
int SetMetatableWithoutFinalizer(lua_State* state)
{
    if (lua_type(state, 2) == LUA_TTABLE) {
        lua_pushliteral(state, "__gc");
        const bool finalizer = lua_rawget(state, 2) != LUA_TNIL;
        lua_pop(state, 1);
        if (finalizer)
            return luaL_error(state, FINALIZER_TEXT);
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// Runs the command line of length bytes at text and pushes cmd()'s results;
// returns their count.
int PushCommandResults(lua_State* state, const SandboxRun& run, const char* text, size_t length)
{
    std::string reason;
    const bool ran = run.hooks.command && run.hooks.command(std::string(text, length), reason);
    lua_pushboolean(state, ran);
    if (ran)
        return 1;
    lua_pushlstring(state, reason.data(), reason.size());
    return 2;
}

int Command(lua_State* state)
{
    SandboxRun& run = RunOf(state);
    StopIfCancelled(state, run);
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    CountOutput(state, run, 0);
    const int results = PushCommandResults(state, run, text, length);
    StopIfCancelled(state, run);
    return results;
}

void OpenLibraries(lua_State* state)
{
    const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_MATHLIBNAME, luaopen_math}};
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
    for (const char* name : {"load", "loadfile", "dofile", "require", "collectgarbage"}) {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_getglobal(state, LUA_STRLIBNAME);
    lua_pushnil(state);
    lua_setfield(state, -2, "dump");
    lua_pop(state, 1);
    lua_getglobal(state, "setmetatable");
    lua_pushcclosure(state, SetMetatableWithoutFinalizer, 1);
    lua_setglobal(state, "setmetatable");
    lua_register(state, "pcall", StoppablePcall);
    lua_register(state, "xpcall", StoppableXpcall);
    lua_register(state, "print", Print);
    lua_register(state, "cmd", Command);
}

// The error value on top of the stack as text, without running any of the
// script's code (no __tostring).
std::string ErrorText(lua_State* state)
{
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        return std::string(text, length);
    }
    return std::string("error object is a ") + luaL_typename(state, -1) + " value";
}

// Opens the libraries, loads the script (argument 1, its length argument 2)
// and runs it; errors are raised, for the caller's lua_pcall to catch.
int ProtectedRun(lua_State* state)
{
    const char* script = static_cast<const char*>(lua_touserdata(state, 1));
    const size_t length = static_cast<size_t>(lua_tointeger(state, 2));
    OpenLibraries(state);
    if (luaL_loadbufferx(state, script, length, CHUNK_NAME, "t") != LUA_OK)
        return lua_error(state);
    lua_sethook(state, CountInstructions, LUA_MASKCOUNT, LUA_HOOK_INTERVAL);
    lua_call(state, 0, 0);
    return 0;
}

}  // namespace

std::string RunLuaScript(const std::string& script, const LuaLimits& limits, const LuaHooks& hooks)
{
    SandboxRun run{limits, hooks};
    lua_State* state = lua_newstate(LimitedAlloc, &run);
    if (!state)
        return "not enough memory";
    *static_cast<SandboxRun**>(lua_getextraspace(state)) = &run;
    std::string error;
    lua_pushcfunction(state, ProtectedRun);
    lua_pushlightuserdata(state, const_cast<char*>(script.data()));
    lua_pushinteger(state, static_cast<lua_Integer>(script.size()));
    if (lua_pcall(state, 2, 0, 0) != LUA_OK) {
        error = ErrorText(state);
        if (error.empty())
            error = "error";
    }
    lua_close(state);
    return error;
}
