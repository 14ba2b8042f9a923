/*
 * Runs the slash commands an administrator types in chat. CAdminConsole::Run strips one leading
 * '/', takes the first word as the command name and looks it up in the Commands table. It calls
 * that handler on a CAdminCommandRun holding the rest of the line. Handlers take words off with
 * NextWord and report failure through Fail, whose reason Run both says to the administrator in
 * ADMIN_ERROR_COLOR and hands back. On success they reply with Say on the command-window channel,
 * broadcast chat through presence, or send JSON commands to the sessions a target word names.
 * IsAdministratorNow judges rights from the stored account, not from the session.
 */
#include "server/admin_console.h"

#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/account_rights.h"
#include "server/account_store.h"
#include "server/fly_message.h"
#include "server/game_data_push.h"
#include "server/json_commands.h"
#include "server/lobby_presence.h"
#include "server/player_values.h"
#include "server/popup_desk.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textconv.h"

namespace {

// Pages are small; a larger file in the folder is not sent.
constexpr size_t MAX_PAGE_SIZE = 1024 * 1024;
// The title of every box /popup sends.
const char* const POPUP_TITLE = "系统消息";
constexpr uint32_t POPUP_STYLE = 0x40;  // MB_OK | MB_ICONINFORMATION

// The user-record fields /set may change, and whether each is text.
struct RecordKey {
    const char* key;
    // False marks a numeric field, sent as an unsigned JSON number in the simpGlobal update.
    bool text;
};
// Only these keys reach SetAccountValue; any other key is refused with the usage text first.
constexpr RecordKey RECORD_KEYS[] = {{"underwrite", true}, {"right", false},  {"adminright", false},
                                     {"viplevel", false},  {"orgid", false},  {"bhid", false},
                                     {"sex", false},       {"clothid", false}, {"isp", false}};

// Only these four ASCII spaces separate words; every other byte, including UTF-8 of CJK text,
// belongs to a word.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows the view in place; the characters stay in the caller's buffer.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next word off the front of rest.
std::string NextWord(std::string_view& rest)
{
    // Leading spaces are skipped so runs of spaces act as one separator; empty rest gives an empty
    // word.
    rest = Trimmed(rest);
    size_t end = 0;
    while (end < rest.size() && !IsSpace(rest[end]))
        ++end;
    std::string word(rest.substr(0, end));
    rest.remove_prefix(end);
    // The remainder is trimmed too, so free text left in m_Rest starts at its first non-space
    // character.
    rest = Trimmed(rest);
    return word;
}

template <typename Number>
std::optional<Number> ParseNumber(const std::string& word)
{
    Number value{};
    auto parsed = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be the number: "12x" stops short of the end, a value out of range sets
    // ec, and from_chars accepts no '+', no leading space, and no '-' for unsigned types.
    if (word.empty() || parsed.ec != std::errc() || parsed.ptr != word.data() + word.size())
        return std::nullopt;
    return value;
}

// Local time as "YYYY-MM-DD HH:MM:SS", stamped on each honour /honor adds.
std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

// Guests and sessions not logged in never qualify; the account is found by uid then name and read
// from the store on each call, so a disabled account or revoked right counts at once.
bool IsAdministratorNow(ServerServices& services, const CServerSession& session)
{
    if (!session.IsLoggedIn() || session.Player().guest)
        return false;
    std::optional<std::string> name = services.accounts.AccountName(session.Player().uid);
    if (!name)
        return false;
    std::optional<AccountRecord> account = services.accounts.FindAccount(*name);
    return account && !account->disabled && IsAdministrator(account->record);
}

// One command line being run: its administrator, its remaining words and
// the reason of a failure.
class CAdminCommandRun {
public:
    CAdminCommandRun(CAdminConsole& console, CServerSession& admin, std::string_view rest)
        : m_Console(console), m_Services(console.m_Services), m_Admin(admin), m_Rest(rest)
    {
    }

    using Handler = bool (CAdminCommandRun::*)();
    // name is matched exactly, case included, against the first word; usage is what /help lists.
    struct Command {
        const char* name;
        const char* usage;
        Handler handler;
    };
    static const std::vector<Command>& Commands();

    bool Help();
    bool Online();
    bool Kick();
    bool Notice();
    bool Fly();
    bool Popup();
    bool Status();
    bool SvrInfo();
    bool Html();
    bool QrCode();
    bool Send();
    bool Give();
    bool Honor();
    bool Set();

    // Public so Run can read the reason after a handler returns false.
    std::string m_Reason;

private:
    // Returns false so a handler can end with return Fail(...).
    bool Fail(std::string reason)
    {
        m_Reason = std::move(reason);
        return false;
    }
    void Say(const std::string& text) { m_Console.Say(m_Admin, text); }
    // The receivers a target word names: "all" the online players, else
    // the one online player of that user id.
    bool Targets(const std::string& word, std::vector<CServerSession*>& targets);
    // Fails, with the reason set, on a word that is no uid or a uid with no online session.
    bool OnlineUid(const std::string& word, CServerSession*& target);
    // Serialises the command once, sends the same text to every target and reports its proto and
    // the target count.
    bool SendCommand(const std::vector<CServerSession*>& targets, const Json::Value& command);

    CAdminConsole& m_Console;
    ServerServices& m_Services;
    CServerSession& m_Admin;
    std::string_view m_Rest;
};

// Built once; this order is the order /help lists.
const std::vector<CAdminCommandRun::Command>& CAdminCommandRun::Commands()
{
    static const std::vector<Command> commands = {
        {"help", "/help", &CAdminCommandRun::Help},
        {"online", "/online", &CAdminCommandRun::Online},
        {"kick", "/kick uid [文字]", &CAdminCommandRun::Kick},
        {"notice", "/notice 文字", &CAdminCommandRun::Notice},
        {"fly", "/fly 文字", &CAdminCommandRun::Fly},
        {"popup", "/popup uid|all 文字", &CAdminCommandRun::Popup},
        {"status", "/status", &CAdminCommandRun::Status},
        {"svrinfo", "/svrinfo", &CAdminCommandRun::SvrInfo},
        {"html", "/html uid|all 页面 [模式 [大小]]", &CAdminCommandRun::Html},
        {"qrcode", "/qrcode uid|all 地址 [宽 高]", &CAdminCommandRun::QrCode},
        {"send", "/send uid|all json", &CAdminCommandRun::Send},
        {"give", "/give uid redeal|swappai 数量 [gift|buy]", &CAdminCommandRun::Give},
        {"honor", "/honor uid 文字", &CAdminCommandRun::Honor},
        {"set", "/set uid 键 值", &CAdminCommandRun::Set},
    };
    return commands;
}

bool CAdminCommandRun::OnlineUid(const std::string& word, CServerSession*& target)
{
    std::optional<uint32_t> uid = ParseNumber<uint32_t>(word);
    if (!uid)
        return Fail("用户ID不对: " + word);
    target = m_Services.presence.FindByUid(*uid);
    if (!target)
        return Fail("玩家 " + word + " 不在线");
    return true;
}

bool CAdminCommandRun::Targets(const std::string& word, std::vector<CServerSession*>& targets)
{
    // "all" is a copy of the online list at that moment.
    if (word == "all") {
        targets = m_Services.presence.Online();
        return true;
    }
    CServerSession* target = nullptr;
    if (!OnlineUid(word, target))
        return false;
    targets = {target};
    return true;
}

bool CAdminCommandRun::SendCommand(const std::vector<CServerSession*>& targets, const Json::Value& command)
{
    const std::string text = qnp::WriteJson(command);
    for (CServerSession* target : targets)
        SendJsonCommand(*target, text);
    Say("已发送 \"" + command["proto"].asString() + "\" 给 " + std::to_string(targets.size()) + " 人");
    return true;
}

bool CAdminCommandRun::Help()
{
    std::string text = "命令:";
    for (const Command& command : Commands())
        text += "\n" + std::string(command.usage);
    Say(text);
    return true;
}

bool CAdminCommandRun::Online()
{
    const std::vector<CServerSession*> online = m_Services.presence.Online();
    std::string text = "在线 " + std::to_string(online.size()) + " 人";
    for (CServerSession* session : online) {
        std::string line = "\n" + std::to_string(session->Player().uid) + " " + session->Player().record.username;
        // Each chat line may hold MAX_TEXT - 1 bytes before Say's newline; when the next entry
        // would pass that, the text so far is sent and the entry starts a new message without its
        // leading newline.
        if (text.size() + line.size() > qnp::CChatMsg::MAX_TEXT - 1) {
            Say(text);
            text.clear();
            line.erase(0, 1);
        }
        text += line;
    }
    Say(text);
    return true;
}

bool CAdminCommandRun::Kick()
{
    CServerSession* target = nullptr;
    if (!OnlineUid(NextWord(m_Rest), target))
        return false;
    const uint32_t uid = target->Player().uid;
    Json::Value kick;
    kick["proto"] = "kick_socket";
    kick["msg"] = std::string(m_Rest);
    // The kick message is queued before the session leaves presence and is closed after its output
    // flushes; the rest of the line, possibly empty, is the message.
    target->SendJson(qnp::WriteJson(kick));
    m_Services.presence.Leave(*target);
    target->CloseAfterFlush();
    Log(5, "administrator %u kicked %u", m_Admin.Player().uid, uid);
    Say("已断开 " + std::to_string(uid));
    return true;
}

bool CAdminCommandRun::Notice()
{
    // The rest was trimmed by NextWord in Run, so spaces alone count as no text.
    if (m_Rest.empty())
        return Fail("没有文字");
    auto notice = std::make_unique<qnp::CChatMsg>();
    notice->channel = CHAT_CHANNEL_ADMIN_NOTICE;
    notice->value = ADMIN_NOTICE_COLOR;
    notice->text = std::string(m_Rest);
    m_Services.presence.Broadcast(*notice);
    Say("公告已发给 " + std::to_string(m_Services.presence.Count()) + " 人");
    return true;
}

bool CAdminCommandRun::Fly()
{
    if (m_Rest.empty())
        return Fail("没有文字");
    auto message = std::make_unique<qnp::CChatMsg>(FlyMessage(std::string(m_Rest)));
    m_Services.presence.Broadcast(*message);
    Say("滚动消息已发给 " + std::to_string(m_Services.presence.Count()) + " 人");
    return true;
}

bool CAdminCommandRun::Popup()
{
    std::vector<CServerSession*> targets;
    if (!Targets(NextWord(m_Rest), targets))
        return false;
    if (m_Rest.empty())
        return Fail("没有文字");
    // The limit is in bytes, so CJK text allows fewer characters.
    if (m_Rest.size() > qnp::CPopupMsgBox::MAX_TEXT)
        return Fail("文字太长 (最多 " + std::to_string(qnp::CPopupMsgBox::MAX_TEXT) + " 字节)");
    qnp::CPopupMsgBox box;
    // One id is shared by every target of this /popup; the counter on the console rises with each
    // /popup.
    box.boxId = m_Console.m_NextPopupId++;
    box.title = POPUP_TITLE;
    box.text = std::string(m_Rest);
    box.style = POPUP_STYLE;
    box.flags = qnp::CPopupMsgBox::FLAG_ANSWER;
    for (CServerSession* target : targets)
        m_Services.popups->Ask(*target, box);
    Say("消息框 " + std::to_string(box.boxId) + " 已发给 " + std::to_string(targets.size()) + " 人");
    return true;
}

bool CAdminCommandRun::Status()
{
    // Status and SvrInfo go to the administrator's own session only.
    return SendCommand({&m_Admin}, m_Console.Info().Status());
}

bool CAdminCommandRun::SvrInfo()
{
    return SendCommand({&m_Admin}, m_Console.Info().Report());
}

bool CAdminCommandRun::Html()
{
    std::vector<CServerSession*> targets;
    if (!Targets(NextWord(m_Rest), targets))
        return false;
    const std::string page = NextWord(m_Rest);
    std::string mode = NextWord(m_Rest);
    const std::string sizeWord = NextWord(m_Rest);
    // Words: target, page, optional mode defaulting to "qndlg", optional size from 1 to 100.
    if (mode.empty())
        mode = "qndlg";
    std::optional<int> size;
    // size is set only when a size word was given; a word that is no number, or out of range,
    // refuses the command.
    if (!sizeWord.empty() && (!(size = ParseNumber<int>(sizeWord)) || *size < 1 || *size > 100))
        return Fail("大小是 1 到 100 的百分比");
    std::optional<std::string> path;
    // An empty pages folder turns /html off; otherwise the page name must pass SafeChildPath under
    // that folder.
    if (m_Services.options.pagesFolder.empty() || !(path = SafeChildPath(m_Services.options.pagesFolder, page)))
        return Fail("页面名不对: " + page);
    std::optional<std::string> bytes = ReadWholeFile(*path);
    // A page larger than MAX_PAGE_SIZE is refused with the same reason as an unreadable one.
    if (!bytes || bytes->size() > MAX_PAGE_SIZE)
        return Fail("读不到页面: " + page);
    Json::Value command;
    command["proto"] = "html";
    command["filename"] = page;
    command["mode"] = mode;
    command["html"] = *bytes;
    if (size)
        command["size"] = *size;
    return SendCommand(targets, command);
}

bool CAdminCommandRun::QrCode()
{
    std::vector<CServerSession*> targets;
    if (!Targets(NextWord(m_Rest), targets))
        return false;
    const std::string url = NextWord(m_Rest);
    // rfind with position 0 is a prefix test: the URL must start with one of the two schemes.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return Fail("地址须以 http:// 或 https:// 开头");
    const std::string widthWord = NextWord(m_Rest), heightWord = NextWord(m_Rest);
    std::optional<int> width = QRCODE_DEFAULT_SIZE, height = QRCODE_DEFAULT_SIZE;
    // Defaults hold only when both words are missing; giving just one fails, since the empty one
    // does not parse.
    if (!widthWord.empty() || !heightWord.empty()) {
        width = ParseNumber<int>(widthWord);
        height = ParseNumber<int>(heightWord);
        if (!width || !height || *width < 1 || *height < 1 || *width > 4096 || *height > 4096)
            return Fail("宽和高是 1 到 4096 的数");
    }
    Json::Value command;
    command["proto"] = "OpenURL";
    command["type"] = "qrcode";
    command["url"] = url;
    command["width"] = *width;
    command["height"] = *height;
    return SendCommand(targets, command);
}

bool CAdminCommandRun::Send()
{
    std::vector<CServerSession*> targets;
    if (!Targets(NextWord(m_Rest), targets))
        return false;
    Json::Value command;
    std::string error;
    // The rest of the line must be one JSON object with a non-empty string "proto".
    if (!qnp::ParseJson(m_Rest, command, &error) || !command.isObject())
        return Fail("不是JSON对象: " + error);
    if (!command["proto"].isString() || command["proto"].asString().empty())
        return Fail("缺少 \"proto\"");
    return SendCommand(targets, command);
}

bool CAdminCommandRun::Give()
{
    const std::string uidWord = NextWord(m_Rest);
    const std::string func = NextWord(m_Rest);
    const std::optional<int64_t> count = ParseNumber<int64_t>(NextWord(m_Rest));
    std::string kind = NextWord(m_Rest);
    if (kind.empty())
        kind = "gift";
    const std::optional<uint32_t> uid = ParseNumber<uint32_t>(uidWord);
    // The prop key is func_kind, e.g. "redeal_gift"; count is signed, so a negative count asks
    // AddProps to subtract.
    if (!uid || (func != "redeal" && func != "swappai") || !count || (kind != "gift" && kind != "buy"))
        return Fail("用法: /give uid redeal|swappai 数量 [gift|buy]");
    // The uid only has to name an account; unlike /kick, the player may be offline.
    if (!m_Services.accounts.AccountName(*uid))
        return Fail("没有用户 " + uidWord);
    // A false result from AddProps is reported as the count going below zero.
    if (!m_Services.values->AddProps(*uid, func + "_" + kind, *count))
        return Fail("道具数没有改 (结果不能小于 0)");
    PushPropCounts(m_Services, *uid);
    Log(5, "administrator %u gave %u %s_%s %lld", m_Admin.Player().uid, *uid, func, kind,
        static_cast<long long>(*count));
    Say("已给 " + uidWord + " " + func + "_" + kind + " " + std::to_string(*count));
    return true;
}

bool CAdminCommandRun::Honor()
{
    const std::string uidWord = NextWord(m_Rest);
    const std::optional<uint32_t> uid = ParseNumber<uint32_t>(uidWord);
    if (!uid || m_Rest.empty())
        return Fail("用法: /honor uid 文字");
    if (!m_Services.accounts.AccountName(*uid))
        return Fail("没有用户 " + uidWord);
    // The honour is stamped with the server's local time.
    if (!m_Services.values->AddHonour(*uid, NowText(), std::string(m_Rest)))
        return Fail("荣誉没有存下");
    Say("已给 " + uidWord + " 添加荣誉");
    return true;
}

bool CAdminCommandRun::Set()
{
    const std::string uidWord = NextWord(m_Rest);
    const std::string key = NextWord(m_Rest);
    // The value is the whole rest of the line, spaces included; SetAccountValue decides whether it
    // is valid.
    const std::string value(m_Rest);
    const std::optional<uint32_t> uid = ParseNumber<uint32_t>(uidWord);
    const RecordKey* found = nullptr;
    for (const RecordKey& recordKey : RECORD_KEYS)
        if (key == recordKey.key)
            found = &recordKey;
    if (!uid || !found)
        return Fail("用法: /set uid 键 值 (键: underwrite right adminright viplevel orgid bhid sex clothid isp)");
    std::optional<std::string> name = m_Services.accounts.AccountName(*uid);
    if (!name)
        return Fail("没有用户 " + uidWord);
    const AccountChange change = m_Services.accounts.SetAccountValue(*name, key, value);
    if (change != AccountChange::Done)
        return Fail("值不对: " + value);
    std::optional<AccountRecord> account = m_Services.accounts.FindAccount(*name);
    if (!account)
        return Fail("没有用户 " + uidWord);
    // An online player's session record is replaced with the stored one, so the session sees the
    // new value.
    if (CServerSession* online = m_Services.presence.FindByUid(*uid)) {
        SessionPlayer player = online->Player();
        player.record = account->record;
        online->SetLoggedIn(player);
    }
    Json::Value update;
    update["proto"] = "simpGlobal";
    update["uid"] = *uid;
    // Text fields go out as strings, numeric ones as unsigned numbers, in one update sent to every
    // online session.
    if (found->text)
        update[key] = value;
    else
        update[key] = Json::UInt64(*ParseNumber<uint64_t>(value));
    const std::string text = qnp::WriteJson(update);
    for (CServerSession* session : m_Services.presence.Online())
        session->SendJson(text);
    Log(5, "administrator %u set %s of %u", m_Admin.Player().uid, key, *uid);
    Say("已改 " + uidWord + " 的 " + key);
    return true;
}

// The info reporter is built over the same services the console uses.
CAdminConsole::CAdminConsole(ServerServices& services) : m_Services(services), m_Info(services) {}

void CAdminConsole::Say(CServerSession& admin, const std::string& text, uint32_t colour)
{
    auto line = std::make_unique<qnp::CChatMsg>();
    line->channel = CHAT_CHANNEL_COMMAND_WINDOW;
    line->value = colour;
    // Text is cut to MAX_TEXT - 1 bytes and a newline appended, so each line fits MAX_TEXT.
    line->text = CutUtf8(text, qnp::CChatMsg::MAX_TEXT - 1) + "\n";
    admin.Send(*line);
}

// Returns true on success; otherwise reason is set and also said to the administrator. Example
// "/kick 1001 bye" gives name "kick" and rest "1001 bye".
bool CAdminConsole::Run(CServerSession& admin, const std::string& line, std::string& reason)
{
    std::string_view rest = Trimmed(line);
    // Only one leading '/' is removed; a line without one is read the same way.
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    const std::string name = NextWord(rest);
    CAdminCommandRun run(*this, admin, rest);
    bool done = false;
    const CAdminCommandRun::Command* command = nullptr;
    for (const CAdminCommandRun::Command& known : CAdminCommandRun::Commands())
        if (name == known.name)
            command = &known;
    if (!command)
        run.m_Reason = "未知命令: /" + name + " (/help 列出命令)";
    else
        done = (run.*(command->handler))();
    if (done)
        return true;
    reason = run.m_Reason;
    Say(admin, reason, ADMIN_ERROR_COLOR);
    return false;
}
