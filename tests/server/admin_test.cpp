// Administrators over loopback TLS: their "/" command lines and what each
// does to another player, their Lua scripts, the server information, and
// every one of these refused to a normal account and to an administrator
// whose right is taken away while logged in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lobby_life_support.h"
#include "net_test_support.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "server/admin_console.h"
#include "server/admin_requests.h"
#include "server/lua_sandbox.h"
#include "server/player_values.h"
#include "util/files.h"

namespace {

// Every account that NewAccount makes gets this one password, so LogIn needs only the account's
// name to log any of them in.
const char* const PASSWORD = "secret-1";
// OptionsWithPages writes PAGE_TEXT into a file of this name in the pages folder, and the html row
// expects both values back unchanged in the player's "html" message.
const char* const PAGE_NAME = "notice.html";
const char* const PAGE_TEXT = "<html><body>维护通知</body></html>";

// An account as the store has it: the unique name that NewAccount built, and the uid that
// AddTestAccount returned for it.
struct TestAccount {
    std::string name;
    uint32_t uid = 0;
};

// The static counter is shared by every stem and every test in the process, so names never repeat
// even across servers. For example, NewAccount("admin") and then NewAccount("player") give
// "admin1" and "player2".
TestAccount NewAccount(const std::string& stem)
{
    static int number = 0;
    TestAccount account;
    account.name = stem + std::to_string(++number);
    account.uid = AddTestAccount(account.name, PASSWORD);
    return account;
}

// Opens a fresh store on the data folder's accounts.sqlite for each change, beside the running
// server. The result is false if the open fails or if the change ends as anything but
// AccountChange::Done.
bool SetStored(const std::string& name, const std::string& key, const std::string& value)
{
    CAccountStore store;
    std::string error;
    return store.Open(TestDataFolder() + "/accounts.sqlite", error) &&
           store.SetAccountValue(name, key, value) == AccountChange::Done;
}

// Gives nullopt only when the store cannot be opened; otherwise it gives whatever FindAccount
// returns. The tests dereference the result with -> directly, on accounts they have just made.
std::optional<AccountRecord> Stored(const std::string& name)
{
    CAccountStore store;
    std::string error;
    if (!store.Open(TestDataFolder() + "/accounts.sqlite", error))
        return std::nullopt;
    return store.FindAccount(name);
}

// Gives an empty map when the database cannot be opened, so a lookup with [] on it gives 0.
std::map<std::string, int64_t> PropCounts(uint32_t uid)
{
    CPlayerValues values;
    std::string error;
    if (!values.Open(TestDataFolder() + "/accounts.sqlite", error))
        return {};
    return values.PropCounts(uid);
}

// right bit 0 and adminright's top byte 255.
bool MakeAdministrator(const TestAccount& account)
{
    // 4278190080 is 255 × 16777216, which is 255 shifted left by 24 bits. The && skips the
    // adminright change when the right change fails, so a half-made administrator reports false.
    return SetStored(account.name, "right", "1") && SetStored(account.name, "adminright", "4278190080");
}

// Logs in with the password that every account made by NewAccount shares.
TestPlayer LogIn(CRunningServer& server, const TestAccount& account)
{
    return LogInPlayer(server, account.name, PASSWORD);
}

// A new administrator logged in to server; uid 0 when the account could not
// be made one.
TestPlayer LogInAdministrator(CRunningServer& server)
{
    // The account is made an administrator in the store before it logs in, so the session sees the
    // right from its first command.
    const TestAccount account = NewAccount("admin");
    if (!MakeAdministrator(account))
        return {};
    return LogIn(server, account);
}

// Each server gets its own temporary pages folder that holds the one notice page. Only the html
// rows in EachCommandLineTakesEffectOnce read it.
CServerOptions OptionsWithPages()
{
    CServerOptions options = TestServerOptions();
    options.pagesFolder = MakeTempFolder("pages");
    WriteFileReplacing(options.pagesFolder + "/" + PAGE_NAME, PAGE_TEXT);
    return options;
}

// A command line as the command window sends it: lobby scope, the command
// id in the stamp.
void SendLine(TestPlayer& player, const std::string& text, uint64_t stamp)
{
    auto line = std::make_unique<qnp::CChatMsg>();
    line->scope = 3;
    // The server echoes this stamp as the "id" of admin_cmd_complete, which is what
    // CompletedWithId(admin, stamp) looks for.
    line->stamp = stamp;
    line->fromUid = player.uid;
    line->text = text;
    // This goes through the protocol path as a chat package, unlike SendJson, so a normal
    // account's "/" lines travel the same way as an administrator's.
    player.client->m_Socket.SendProtocol(*line);
}

void SendJson(TestPlayer& player, const Json::Value& command)
{
    // The command is written to text with qnp::WriteJson before it is sent. req_exec_lua and
    // reqsinfo both reach the server this way.
    player.client->m_Socket.SendJSON(0, qnp::WriteJson(command));
}

// Asks the server to run a Lua script for player, under id when one is given.
void SendScript(TestPlayer& player, const std::string& lua, std::optional<int64_t> id = std::nullopt)
{
    // Without an id the request carries no "id" field at all. The stuck-call test sends it that
    // way because it never reads an answer.
    Json::Value request;
    request["proto"] = "req_exec_lua";
    request["lua"] = lua;
    if (id)
        request["id"] = Json::Int64(*id);
    SendJson(player, request);
}

// Reads by index until ReadJson fails and parses each text again. Each call therefore returns
// every message of that proto received since the notes were last cleared, and callers compare
// counts taken before and after a step.
std::vector<Json::Value> JsonCommands(const TestPlayer& player, const std::string& proto)
{
    std::vector<Json::Value> commands;
    std::string text;
    for (int i = 0; player.client->ReadJson(proto, text, i); ++i) {
        Json::Value command;
        qnp::ParseJson(text, command);
        commands.push_back(command);
    }
    return commands;
}

// The count is the total received so far, not the number of new ones, so callers pass the count
// taken earlier plus one.
bool WaitForJson(const TestPlayer& player, const std::string& proto, size_t count = 1)
{
    return PumpUntil([&] { return JsonCommands(player, proto).size() >= count; });
}

// A completion counts only when its "id" matches and it also carries an integral "time".
// Completions of earlier ids stay in the notes and are skipped.
bool CompletedWithId(const TestPlayer& admin, int64_t id)
{
    for (const Json::Value& complete : JsonCommands(admin, "admin_cmd_complete"))
        if (complete["id"].asInt64() == id && complete["time"].isIntegral())
            return true;
    return false;
}

// Keeps the chat packages of one channel in the order they arrived. In these tests channel 0 holds
// the ordinary chat that a refused "/" line turns into.
std::vector<qnp::CChatMsg> ChatLines(const TestPlayer& player, uint8_t channel)
{
    std::vector<qnp::CChatMsg> lines;
    for (int i = 0; i < player.client->CountPackages(qnp::PID_CHATMSG); ++i) {
        auto line = std::make_unique<qnp::CChatMsg>();
        if (player.client->ReadPackage(qnp::PID_CHATMSG, *line, i) && line->channel == channel)
            lines.push_back(*line);
    }
    return lines;
}

std::vector<std::string> Texts(const std::vector<qnp::CChatMsg>& lines)
{
    std::vector<std::string> texts;
    for (const qnp::CChatMsg& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The next search starts after the inserted text, so a replacement that contains from is never
// replaced again. For example, Replaced("/popup {uid} x", "{uid}", "42") gives "/popup 42 x".
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// One administrator runs every row. Each row gets its own freshly logged-in other player, so that
// player's messages belong to that row alone.
TEST(ServerAdministration, EachCommandLineTakesEffectOnce)
{
    // The html rows read notice.html from the pages folder, so this server needs OptionsWithPages
    // instead of the plain test options.
    CRunningServer server(OptionsWithPages());
    ASSERT_TRUE(server.Started());
    TestPlayer admin = LogInAdministrator(server);
    ASSERT_NE(admin.uid, 0u);

    // Each row runs its line (with {uid} the other player's user id) and
    // then checks what the other player, or the store, got.
    struct Case {
        const char* name;
        std::string line;
        // done picks the colour that the last command-window line must have: ADMIN_OUTPUT_COLOR
        // when true and ADMIN_ERROR_COLOR when false. check may be null.
        bool done;
        std::function<void(const TestPlayer& other, const TestPlayer& admin)> check;
    };
    const std::vector<Case> cases = {
        {"help lists the commands", "/help", true,
         [](const TestPlayer&, const TestPlayer& admin) {
             // back() is the line that this row's command wrote, because the loop checks that the
             // command window grew.
             const std::string text = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).back().text;
             EXPECT_NE(text.find("/set uid"), std::string::npos) << text;
             EXPECT_NE(text.find("/kick uid"), std::string::npos) << text;
         }},
        {"online lists the players", "/online", true,
         [](const TestPlayer& other, const TestPlayer& admin) {
             const std::string text = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).back().text;
             // The list is expected to hold the line "uid name" followed by a newline for the
             // player just logged in.
             EXPECT_NE(text.find(std::to_string(other.uid) + " " + other.name + "\n"), std::string::npos) << text;
         }},
        {"notice goes to everyone", "/notice 今晚维护", true,
         [](const TestPlayer& other, const TestPlayer& admin) {
             // Exactly one notice line on each side shows that the notice reached both sessions
             // and was sent only once.
             for (const TestPlayer* player : {&other, &admin})
                 EXPECT_EQ(Texts(ChatLines(*player, CHAT_CHANNEL_ADMIN_NOTICE)),
                           (std::vector<std::string>{"今晚维护"}));
         }},
        {"fly scrolls on every table", "/fly 欢迎光临", true,
         [](const TestPlayer& other, const TestPlayer&) {
             EXPECT_EQ(Texts(ChatLines(other, 5)), (std::vector<std::string>{"欢迎光临"}));
         }},
        {"popup asks for an answer", "/popup {uid} 请注意", true,
         [](const TestPlayer& other, const TestPlayer&) {
             qnp::CPopupMsgBox box;
             ASSERT_TRUE(other.client->ReadPackage(qnp::PID_POPUPMSGBOX, box));
             EXPECT_EQ(box.text, "请注意");
             // The box must ask for an answer, not only show the text.
             EXPECT_EQ(box.flags, qnp::CPopupMsgBox::FLAG_ANSWER);
         }},
        {"status goes to the administrator", "/status", true,
         [](const TestPlayer& other, const TestPlayer& admin) {
             ASSERT_EQ(JsonCommands(admin, "admin_status").size(), 1u);
             // The check uses at least 2 instead of exactly 2, since players from earlier rows may
             // still be counted; the admin and this row's player are enough.
             EXPECT_GE(JsonCommands(admin, "admin_status")[0]["online"].asInt(), 2);
             EXPECT_TRUE(JsonCommands(other, "admin_status").empty());
         }},
        {"svrinfo reports the process once", "/svrinfo", true,
         [](const TestPlayer&, const TestPlayer& admin) {
             ASSERT_EQ(JsonCommands(admin, "reportsvrinfo").size(), 1u);
             const Json::Value report = JsonCommands(admin, "reportsvrinfo")[0];
             // The report must be a one-time answer carrying the process status text, checked only
             // for the presence of the VmRSS field name.
             EXPECT_EQ(report["getmode"], "once");
             EXPECT_NE(report["proc_self_status"].asString().find("VmRSS"), std::string::npos);
         }},
        {"html sends a page of the pages folder", "/html {uid} notice.html qndlg800x600 50", true,
         [](const TestPlayer& other, const TestPlayer&) {
             ASSERT_EQ(JsonCommands(other, "html").size(), 1u);
             const Json::Value page = JsonCommands(other, "html")[0];
             EXPECT_EQ(page["filename"], PAGE_NAME);
             EXPECT_EQ(page["mode"], "qndlg800x600");
             EXPECT_EQ(page["html"], PAGE_TEXT);
             // The mode and the size 50 come from the line's third and fourth words after the uid.
             EXPECT_EQ(page["size"], 50);
         }},
        {"html refuses a path out of the pages folder", "/html {uid} ../accounts.sqlite", false,
         [](const TestPlayer& other, const TestPlayer&) { EXPECT_TRUE(JsonCommands(other, "html").empty()); }},
        {"qrcode opens a page address", "/qrcode {uid} https://pay.example/q?id=7 300 200", true,
         [](const TestPlayer& other, const TestPlayer&) {
             ASSERT_EQ(JsonCommands(other, "OpenURL").size(), 1u);
             const Json::Value open = JsonCommands(other, "OpenURL")[0];
             EXPECT_EQ(open["type"], "qrcode");
             // The address reaches the player as given, with its query left in place.
             EXPECT_EQ(open["url"], "https://pay.example/q?id=7");
             EXPECT_EQ(open["width"], 300);
             EXPECT_EQ(open["height"], 200);
         }},
        {"qrcode refuses other schemes", "/qrcode {uid} file:///etc/passwd", false,
         [](const TestPlayer& other, const TestPlayer&) { EXPECT_TRUE(JsonCommands(other, "OpenURL").empty()); }},
        {"send passes any command written anew",
         "/send {uid} { \"proto\" : \"chatbox\", \"text\" : [ {\"t\":\"嗨\"} ] }", true,
         [](const TestPlayer& other, const TestPlayer&) {
             std::string text;
             ASSERT_TRUE(other.client->ReadJson("chatbox", text));
             // The expected text has no spaces, unlike the line that was sent, so the server
             // parses the command and writes it out again instead of passing the text through.
             EXPECT_EQ(text, "{\"proto\":\"chatbox\",\"text\":[{\"t\":\"嗨\"}]}");
         }},
        {"send refuses what is not a command", "/send {uid} [\"proto\"]", false, nullptr},
        {"send refuses a command without proto", "/send {uid} {\"text\":1}", false, nullptr},
        {"give adds props and tells the counts", "/give {uid} redeal 2", true,
         [](const TestPlayer& other, const TestPlayer&) {
             // The login told the counts once already.
             ASSERT_FALSE(JsonCommands(other, "daoju_count").empty());
             // back() is needed because the login already sent one count message. A give without a
             // last word lands in the _gift count, while the next row's "buy" selects _buy.
             EXPECT_EQ(JsonCommands(other, "daoju_count").back()["redeal_gift"], 2);
             EXPECT_EQ(PropCounts(other.uid)["redeal_gift"], 2);
         }},
        {"give never drives a count below 0", "/give {uid} swappai -1 buy", false,
         [](const TestPlayer& other, const TestPlayer&) {
             // Every count message, the login's included, must show 0, and so must the store,
             // because the refused -1 may not be applied at all.
             for (const Json::Value& counts : JsonCommands(other, "daoju_count"))
                 EXPECT_EQ(counts["swappai_buy"], 0);
             EXPECT_EQ(PropCounts(other.uid)["swappai_buy"], 0);
         }},
        {"honor stores an honour", "/honor {uid} 周赛冠军", true,
         [](const TestPlayer& other, const TestPlayer&) {
             CPlayerValues values;
             std::string error;
             ASSERT_TRUE(values.Open(TestDataFolder() + "/accounts.sqlite", error));
             const std::vector<Honour> honours = values.Honours(other.uid);
             ASSERT_EQ(honours.size(), 1u);
             EXPECT_EQ(honours[0].memo, "周赛冠军");
             // Only the length of the stored date is checked, 19 characters, not its value.
             EXPECT_EQ(honours[0].date.size(), 19u);
         }},
        {"set stores a record text and tells everyone", "/set {uid} underwrite 新的签名", true,
         [](const TestPlayer& other, const TestPlayer& admin) {
             for (const TestPlayer* player : {&other, &admin}) {
                 // simpGlobal reaches both players exactly once, so the record change is announced
                 // to everyone online and not only to its owner.
                 ASSERT_EQ(JsonCommands(*player, "simpGlobal").size(), 1u);
                 const Json::Value update = JsonCommands(*player, "simpGlobal")[0];
                 EXPECT_EQ(update["uid"].asUInt(), other.uid);
                 EXPECT_EQ(update["underwrite"], "新的签名");
             }
             EXPECT_EQ(Stored(other.name)->record.underwrite, "新的签名");
         }},
        {"set stores a record number", "/set {uid} viplevel 3", true,
         [](const TestPlayer& other, const TestPlayer&) {
             ASSERT_EQ(JsonCommands(other, "simpGlobal").size(), 1u);
             // A number key is stored and sent as a JSON number, 3, not as the text "3".
             EXPECT_EQ(JsonCommands(other, "simpGlobal")[0]["viplevel"], 3);
             EXPECT_EQ(Stored(other.name)->record.viplevel, 3);
         }},
        {"set refuses a login switch", "/set {uid} disabled 1", false,
         [](const TestPlayer& other, const TestPlayer&) { EXPECT_FALSE(Stored(other.name)->disabled); }},
        {"set refuses a number out of range", "/set {uid} sex 256", false,
         [](const TestPlayer& other, const TestPlayer&) { EXPECT_EQ(Stored(other.name)->record.sex, 0); }},
        {"an unknown command is refused", "/nosuch 1", false, nullptr},
        {"a command for a player offline is refused", "/popup 4000000000 hello", false, nullptr},
    };

    // The stamp is incremented before each send, so the rows use command ids 101, 102 and so on,
    // and a completion left from an earlier row never matches.
    uint64_t stamp = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestAccount otherAccount = NewAccount("player");
        TestPlayer other = LogIn(server, otherAccount);
        ASSERT_NE(other.uid, 0u);
        // Counted before sending, so the check after completion can require that this command
        // wrote at least one line of its own.
        const size_t outputBefore = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).size();
        SendLine(admin, Replaced(c.line, "{uid}", std::to_string(other.uid)), ++stamp);
        // The check functions run only after the completion for this exact stamp, and after the
        // other player's Fence.
        ASSERT_TRUE(PumpUntil([&] { return CompletedWithId(admin, static_cast<int64_t>(stamp)); }));
        ASSERT_TRUE(Fence(other));
        const std::vector<qnp::CChatMsg> output = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW);
        ASSERT_GT(output.size(), outputBefore);
        // Every row, whether refused or done, ends with a command-window line; only its colour
        // tells which of the two happened.
        EXPECT_EQ(output.back().value, c.done ? ADMIN_OUTPUT_COLOR : ADMIN_ERROR_COLOR) << output.back().text;
        // An administrator's line must never fall through to ordinary chat or to another player's
        // command window.
        EXPECT_TRUE(ChatLines(other, 0).empty()) << "a command line reached the chat";
        EXPECT_TRUE(ChatLines(other, CHAT_CHANNEL_COMMAND_WINDOW).empty());
        if (c.check)
            c.check(other, admin);
        // The administrator's own messages of this row are not read again.
        admin.client->m_Owner.m_Notes.clear();
    }
}

// The kicked player must get the text first and then the close, and must vanish from the online
// list.
TEST(ServerAdministration, KickClosesTheConnectionWithTheText)
{
    CRunningServer server;
    TestPlayer admin = LogInAdministrator(server);
    TestPlayer other = LogInPlayer(server);
    ASSERT_TRUE(admin.uid && other.uid);

    // Stamp 9 is the command id that CompletedWithId waits for next.
    SendLine(admin, "/kick " + std::to_string(other.uid) + " 请稍后再来", 9);
    ASSERT_TRUE(PumpUntil([&] { return CompletedWithId(admin, 9); }));
    ASSERT_TRUE(other.client->WaitForClose());
    // The kick_socket message is read only after the close, so it must have arrived before the
    // connection ended.
    ASSERT_EQ(JsonCommands(other, "kick_socket").size(), 1u);
    EXPECT_EQ(JsonCommands(other, "kick_socket")[0]["msg"], "请稍后再来");

    SendLine(admin, "/online", 10);
    ASSERT_TRUE(PumpUntil([&] { return CompletedWithId(admin, 10); }));
    const std::string online = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).back().text;
    // The uid followed by a space matches the "uid name" format of /online, so the kicked player's
    // row is gone.
    EXPECT_EQ(online.find(std::to_string(other.uid) + " "), std::string::npos) << online;
}

TEST(ServerAdministration, ScriptsPrintRunCommandsAndReportErrors)
{
    CServerOptions options = TestServerOptions();
    // The instruction and memory limits end the loop and the allocation
    // here: the time backstop lies far beyond them, however slowly the
    // machine runs the script.
    options.scriptLimits.time = std::chrono::minutes(1);
    CRunningServer server(options);
    TestPlayer admin = LogInAdministrator(server);
    TestPlayer other = LogInPlayer(server);
    ASSERT_TRUE(admin.uid && other.uid);

    struct Case {
        const char* name;
        std::string script;
        const char* error;  // "" for a script that runs to its end
    };
    const Case cases[] = {
        {"print and cmd", "print('你好', 1 + 1)\nassert(cmd('/notice 来自脚本'))\nprint(cmd('nosuch'))", ""},
        {"syntax error", "print('a'\n", "script:2:"},
        {"no os", "os.exit(1)", "nil value"},
        {"no io", "io.write('x')", "nil value"},
        {"no load", "load('return 1')", "nil value"},
        {"endless loop", "while true do end", "ran too long (instruction limit)"},
        {"huge allocation", "local t = {} for i = 1, 1e9 do t[i] = tostring(i) end", "not enough memory"},
    };
    // Script ids start at 41 and are checked against each answer's "id", so an answer is never
    // matched to the wrong script.
    int64_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t answered = JsonCommands(admin, "resp_exec_lua").size();
        SendScript(admin, c.script, ++id);
        ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua", answered + 1));
        const Json::Value answer = JsonCommands(admin, "resp_exec_lua").back();
        EXPECT_EQ(answer["id"].asInt64(), id);
        EXPECT_TRUE(answer["time"].isIntegral());
        const std::string error = answer["err"].asString();
        // An empty expected error means the script must run to its end; otherwise the expected
        // text only has to appear somewhere in "err".
        if (*c.error == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The first script's output: its two prints, the refusal of the unknown
    // command, and the notice it sent through cmd().
    const std::vector<std::string> output = Texts(ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW));
    ASSERT_GE(output.size(), 4u);
    // print joins its arguments with a tab and ends with a newline, and 1 + 1 prints as 2.
    EXPECT_EQ(output[0], "你好\t2\n");
    // The 2 in the notice's confirmation counts the two players logged in: this administrator and
    // the other player.
    EXPECT_EQ(output[1], "公告已发给 2 人\n");
    // The refusal names "/nosuch" even though the script passed "nosuch" without the slash.
    EXPECT_NE(output[2].find("/nosuch"), std::string::npos);
    // rfind at position 0 is a starts-with test: print(cmd('nosuch')) prints false, a tab, and
    // then the reason.
    EXPECT_EQ(output[3].rfind("false\t", 0), 0u);
    ASSERT_TRUE(Fence(other));
    // The other player gets exactly one notice, the one the script sent through cmd.
    EXPECT_EQ(Texts(ChatLines(other, CHAT_CHANNEL_ADMIN_NOTICE)), (std::vector<std::string>{"来自脚本"}));
    // A script's own commands end with the script, not each with a completion.
    EXPECT_TRUE(JsonCommands(admin, "admin_cmd_complete").empty());
}

// Scripts that once stopped the whole server: each ends within its limits
// with an error to the administrator, and another player is served while it
// runs.
TEST(ServerAdministration, ScriptsEndWithinTheirLimitsWhileOthersAreServed)
{
    CServerOptions options = TestServerOptions();
    // Time, not instructions, ends the loops: long enough to be seen running.
    options.scriptLimits.instructions = 1'000'000'000'000;
    options.scriptLimits.time = std::chrono::milliseconds(1500);
    CRunningServer server(options);
    TestPlayer admin = LogInAdministrator(server);
    TestPlayer other = LogInPlayer(server);
    ASSERT_TRUE(admin.uid && other.uid);

    struct Case {
        const char* name;
        const char* script;
        const char* error;
        bool runsToItsLimit;
    };
    // The first two cases loop inside error handling and cleanup and must be stopped by the time
    // limit. The finalizer case ends sooner with an error that names __gc, so it is not expected
    // to run to the limit.
    const Case cases[] = {
        {"message handler that loops", "xpcall(function() error('x') end, function() while true do end end)",
         "time limit", true},
        {"__close that loops after the stop",
         "local x <close> = setmetatable({}, {__close = function() while true do end end}) while true do end",
         "time limit", true},
        {"finalizer that loops", "setmetatable({}, {__gc = function() while true do end end})", "__gc", false},
    };
    int64_t id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t answered = JsonCommands(admin, "resp_exec_lua").size();
        const size_t printed = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).size();
        // The leading print shows the script has started before the test checks that no answer has
        // come yet.
        SendScript(admin, std::string("print('started')\n") + c.script, ++id);
        ASSERT_TRUE(PumpUntil([&] { return ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).size() > printed; }));
        EXPECT_EQ(ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).back().text, "started\n");
        ASSERT_TRUE(Fence(other));
        if (c.runsToItsLimit) {
            // Checked only after the other player's Fence has passed while the script still runs,
            // which shows that others are served meanwhile.
            EXPECT_EQ(JsonCommands(admin, "resp_exec_lua").size(), answered) << "answered before the script ended";
        }
        ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua", answered + 1));
        const Json::Value answer = JsonCommands(admin, "resp_exec_lua").back();
        EXPECT_EQ(answer["id"].asInt64(), id);
        EXPECT_NE(answer["err"].asString().find(c.error), std::string::npos) << answer["err"].asString();
        ASSERT_TRUE(Fence(other));
    }
}

// A flood of tiny lines stays within the byte limit, yet each line is a
// message: the script is cut after the limit's count of them, the answer
// says so, and the administrator's session is still served.
TEST(ServerAdministration, AFloodOfLinesIsCutWithANoteAndTheSessionStays)
{
    CServerOptions options = TestServerOptions();
    // Fewer than the default, so that the test reads fewer lines.
    options.scriptLimits.outputMessages = 2000;
    CRunningServer server(options);
    TestPlayer admin = LogInAdministrator(server);
    ASSERT_TRUE(admin.uid);
    // most is 2000, the number of command-window lines that each cut script must deliver.
    const size_t most = options.scriptLimits.outputMessages;
    int64_t id = 90;
    // One million prints of 'x' and twenty million empty prints both exceed 2000 messages by far,
    // whatever their bytes come to.
    for (const char* script : {"for i = 1, 1e6 do print('x') end", "for i = 1, 2e7 do print() end"}) {
        SCOPED_TRACE(script);
        const size_t answered = JsonCommands(admin, "resp_exec_lua").size();
        const size_t printed = ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).size();
        SendScript(admin, script, ++id);
        ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua", answered + 1));
        const Json::Value answer = JsonCommands(admin, "resp_exec_lua").back();
        EXPECT_EQ(answer["id"].asInt64(), id);
        EXPECT_NE(answer["err"].asString().find("output was cut there"), std::string::npos) << answer["err"];
        // Exactly 2000 new lines: the script is cut at the message count, neither sooner nor
        // later.
        EXPECT_EQ(ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).size() - printed, most);
    }
    SendScript(admin, "print('still here')", ++id);
    // Three answers in all: the two cut scripts and this one, which must run to its end with its
    // own line.
    ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua", 3));
    EXPECT_EQ(JsonCommands(admin, "resp_exec_lua").back()["err"], "");
    EXPECT_EQ(ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).back().text, "still here\n");
}

// A pattern match that backtracks for hours is one library call, which no
// limit reaches: others are served meanwhile, and the server still stops.
TEST(ServerAdministration, AScriptStuckInOneLibraryCallHoldsUpNeitherOthersNorTheServersEnd)
{
    // The server is held in a unique_ptr so the test can destroy it while the script is still
    // stuck; the test finishes only if that returns.
    auto server = std::make_unique<CRunningServer>();
    TestPlayer admin = LogInAdministrator(*server);
    TestPlayer other = LogInPlayer(*server);
    ASSERT_TRUE(admin.uid && other.uid);
    // Matching '.-.-.-.-.-b' against 20000 a's with no b has to backtrack through the whole
    // string, and the request has no id because its answer is never read.
    SendScript(admin, "print('started')\nstring.find(string.rep('a', 20000), '.-.-.-.-.-b')");
    ASSERT_TRUE(PumpUntil([&] { return !ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW).empty(); }));
    ASSERT_TRUE(Fence(other));
    // No answer has come, so the script is still in the call when the other player's Fence passes.
    EXPECT_TRUE(JsonCommands(admin, "resp_exec_lua").empty());
    server.reset();
}

TEST(ServerAdministration, ServerInformationComesUnbatchedWithTheSessionsOwnRowsWhenAsked)
{
    CRunningServer server;
    TestPlayer admin = LogInAdministrator(server);
    ASSERT_NE(admin.uid, 0u);

    struct Case {
        const char* name;
        Json::Value self;
        bool ownRows;
    };
    // The value true and the number 1 both ask for the session's own rows, while an absent "self"
    // and false do not.
    const Case cases[] = {{"self true", true, true}, {"self 1", 1, true}, {"no self", Json::Value(), false},
                          {"self false", false, false}};
    size_t answers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value request;
        request["proto"] = "reqsinfo";
        // A null case value leaves "self" out of the request entirely.
        if (!c.self.isNull())
            request["self"] = c.self;
        SendJson(admin, request);
        ASSERT_TRUE(WaitForJson(admin, "sinfo", ++answers));
        const Json::Value answer = JsonCommands(admin, "sinfo").back();
        EXPECT_TRUE(answer["time"].isString());
        std::vector<std::string> names;
        for (const Json::Value& row : answer["data"]) {
            names.push_back(row["n"].asString());
            // Each row is typed: "t" of "n" needs an integral "v", and "t" of "s" needs a string
            // "v".
            EXPECT_TRUE(row["t"] == "n" ? row["v"].isIntegral() : row["t"] == "s" && row["v"].isString());
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "在线人数"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "发送字节"), names.end());
        // The two rows with the "(s)" suffix are the session's own, present only when asked for.
        EXPECT_EQ(std::find(names.begin(), names.end(), "发送字节(s)") != names.end(), c.ownRows);
        EXPECT_EQ(std::find(names.begin(), names.end(), "接收字节(s)") != names.end(), c.ownRows);
    }
}

TEST(ServerAdministration, ANormalAccountIsRefusedEverything)
{
    CRunningServer server;
    const TestAccount account = NewAccount("normal");
    TestPlayer normal = LogIn(server, account);
    TestPlayer other = LogInPlayer(server);
    ASSERT_TRUE(normal.uid && other.uid);

    // Its "/" lines are ordinary chat, seen by everyone, and do nothing.
    const std::vector<std::string> lines = {"/kick " + std::to_string(other.uid), "/notice 假公告",
                                            "/set " + std::to_string(normal.uid) + " right 1", "/help"};
    // The stamps would be command ids for an administrator, but for this account they only travel
    // with chat lines.
    uint64_t stamp = 1;
    for (const std::string& line : lines)
        SendLine(normal, line, stamp++);
    // The script asks to kick the other player, and its answer must be the refusal with id 77.
    SendScript(normal, "cmd('/kick " + std::to_string(other.uid) + "')", 77);
    Json::Value info;
    info["proto"] = "reqsinfo";
    info["self"] = true;
    SendJson(normal, info);

    ASSERT_TRUE(WaitForJson(normal, "resp_exec_lua"));
    const Json::Value answer = JsonCommands(normal, "resp_exec_lua")[0];
    EXPECT_EQ(answer["err"], NOT_ADMINISTRATOR_TEXT);
    EXPECT_EQ(answer["id"], 77);
    ASSERT_TRUE(Fence(normal));
    ASSERT_TRUE(Fence(other));
    for (const TestPlayer* player : {&normal, &other})
        EXPECT_EQ(Texts(ChatLines(*player, 0)), lines);
    EXPECT_TRUE(JsonCommands(normal, "admin_cmd_complete").empty());
    EXPECT_TRUE(JsonCommands(normal, "sinfo").empty());
    EXPECT_TRUE(ChatLines(normal, CHAT_CHANNEL_COMMAND_WINDOW).empty());
    EXPECT_TRUE(ChatLines(other, CHAT_CHANNEL_ADMIN_NOTICE).empty());
    // No close reached the other player, so the /kick line and the scripted kick both did nothing.
    EXPECT_EQ(other.client->m_Owner.Count(SOCKNOTIFY_CLOSED), 0);
    // The "/set ... right 1" line did not raise the account's own right.
    EXPECT_EQ(Stored(account.name)->record.right, 0u);
}

TEST(ServerAdministration, ARightTakenAwayMidSessionStopsWorkingAtOnce)
{
    CRunningServer server;
    struct Case {
        const char* name;
        const char* key;
        const char* value;
    };
    // 33554432 is 2 × 16777216, so the top byte of adminright becomes 2 instead of 255.
    const Case cases[] = {{"right bit cleared", "right", "0"},
                          {"adminright top byte changed", "adminright", "33554432"},
                          {"account disabled", "disabled", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestAccount account = NewAccount("demoted");
        ASSERT_TRUE(MakeAdministrator(account));
        TestPlayer admin = LogIn(server, account);
        TestPlayer other = LogInPlayer(server);
        ASSERT_TRUE(admin.uid && other.uid);

        // The first notice proves the session worked as administrator before the store changed.
        SendLine(admin, "/notice 第一条", 1);
        ASSERT_TRUE(PumpUntil([&] { return CompletedWithId(admin, 1); }));
        // The change is made in the store behind the server while the session stays logged in.
        ASSERT_TRUE(SetStored(account.name, c.key, c.value));

        SendLine(admin, "/notice 第二条", 2);
        SendScript(admin, "cmd('/notice 第三条')", 3);
        Json::Value info;
        info["proto"] = "reqsinfo";
        info["self"] = 1;
        SendJson(admin, info);
        // The answer to the script is awaited first; the checks that follow show what the two
        // earlier requests did not produce.
        ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua"));
        EXPECT_EQ(JsonCommands(admin, "resp_exec_lua")[0]["err"], NOT_ADMINISTRATOR_TEXT);
        ASSERT_TRUE(Fence(admin));
        ASSERT_TRUE(Fence(other));
        // No completion for stamp 2 means the second line was not run as a command; it is expected
        // as ordinary chat instead.
        EXPECT_FALSE(CompletedWithId(admin, 2));
        EXPECT_TRUE(JsonCommands(admin, "sinfo").empty());
        // Only the first notice arrived; neither the second line nor the script's cmd sent one.
        EXPECT_EQ(Texts(ChatLines(other, CHAT_CHANNEL_ADMIN_NOTICE)), (std::vector<std::string>{"第一条"}));
        EXPECT_EQ(Texts(ChatLines(other, 0)), (std::vector<std::string>{"/notice 第二条"}));
    }
}

TEST(ServerAdministration, AScriptThatTakesAwayItsOwnRightCannotGoOn)
{
    CRunningServer server;
    const TestAccount account = NewAccount("admin");
    ASSERT_TRUE(MakeAdministrator(account));
    TestPlayer admin = LogIn(server, account);
    TestPlayer other = LogInPlayer(server);
    ASSERT_TRUE(admin.uid && other.uid);

    // The script lowers its own right with its first cmd and then tries a notice; print shows what
    // that second cmd returned.
    SendScript(admin,
               "assert(cmd('/set " + std::to_string(admin.uid) + " right 0'))\n"
               "local ran, reason = cmd('/notice 不该发出')\n"
               "print(ran, reason)",
               5);
    ASSERT_TRUE(WaitForJson(admin, "resp_exec_lua"));
    // The script ran to its end without error; the refusal came back as cmd's return values, not
    // as an error.
    EXPECT_EQ(JsonCommands(admin, "resp_exec_lua")[0]["err"], "");
    ASSERT_TRUE(Fence(other));
    EXPECT_TRUE(ChatLines(other, CHAT_CHANNEL_ADMIN_NOTICE).empty());
    // cmd returned false and NOT_ADMINISTRATOR_TEXT, which print joined with a tab.
    EXPECT_EQ(Texts(ChatLines(admin, CHAT_CHANNEL_COMMAND_WINDOW)).back(),
              std::string("false\t") + NOT_ADMINISTRATOR_TEXT + "\n");
}
