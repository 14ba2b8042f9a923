/*
 * Builds the JSON commands a player is sent right after login, and answers the standing requests.
 * RegisterStandingCommands adds the greeting to services.afterLogin and routes "req_user_details",
 * "reqhonorlist" and "alts". Each answer is built as a Json::Value, written to text and sent on
 * the session. Stored values come from services.values and account game data from
 * services.accounts. Details of a player who is online come from that player's session. The energy
 * market and the match list depend only on the game settings, so they are written to text once at
 * registration and the same text is sent in every greeting.
 */
#include "server/standing_commands.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/account_store.h"
#include "server/game_data_push.h"
#include "server/lobby_presence.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_messages.h"
#include "server/today_tasks.h"
#include "server/usage_reports.h"

namespace {

// Every command starts as an object whose "proto" names it, and the caller adds the other keys.
Json::Value Command(const char* proto)
{
    Json::Value command(Json::objectValue);
    command["proto"] = proto;
    return command;
}

void Send(CServerSession& session, const Json::Value& command)
{
    session.SendJson(qnp::WriteJson(command));
}

// The fallback is used only when the key is missing from the map. A setting stored as an empty
// text stays empty.
std::string SettingIn(const std::map<std::string, std::string>& settings, const char* key, const char* fallback)
{
    auto found = settings.find(key);
    return found == settings.end() ? fallback : found->second;
}

// The alts command with settings, all server settings read at once.
Json::Value AltsJsonWith(ServerServices& services, const CServerSession& session,
                         const std::map<std::string, std::string>& settings)
{
    const SessionPlayer& player = session.Player();
    // A guest's values come from its own session, through the session id, and an account's come
    // from the store.
    const AltSettings alts = AltsOf(services, player.uid, player.guest, session.Id());
    Json::Value command = Command("alts");
    command["v"] = static_cast<Json::Int64>(alts.adversary);
    command["ll"] = static_cast<Json::Int64>(alts.lobbyLook);
    command["tl"] = static_cast<Json::Int64>(alts.tableLook);
    // "playtype" is always 1.
    command["playtype"] = 1;
    command["energyname"] = SettingIn(settings, "energyname", "内力");
    command["energyunit"] = SettingIn(settings, "energyunit", "点");
    command["energytransfer"] = SettingIn(settings, "energytransfer", "传输");
    return command;
}

// An integer member within min..max; nothing otherwise.
std::optional<int64_t> IntIn(const Json::Value& command, const char* key, int64_t min, int64_t max)
{
    // A value that is not an integer, such as 2.5 or "2", gives nothing. So does one outside the
    // bounds: "v": 4 with a maximum of 3 gives nothing.
    const Json::Value& value = qnp::JsonMember(command, key);
    if (!qnp::JsonIsInteger(value) || value.asInt64() < min || value.asInt64() > max)
        return std::nullopt;
    return value.asInt64();
}

// A uid member (a JSON integer 1..2^32-1); 0 otherwise.
uint32_t UidOf(const Json::Value& command, const char* key)
{
    // The bounds keep the cast lossless. Zero, negatives, non-integers and values above 2^32-1
    // (e.g. 4294967296) all give 0, which every caller treats as "no uid" and answers with
    // nothing.
    return static_cast<uint32_t>(IntIn(command, key, 1, 0xFFFFFFFFll).value_or(0));
}

// The list has one entry for each market item, in the settings' order. "energy" is widened to
// Int64 for JSON.
Json::Value MarketJson(const GameSettings& settings)
{
    Json::Value command = Command("energymarket");
    command["title"] = settings.marketTitle;
    command["explain"] = settings.marketExplain;
    Json::Value& list = command["list"] = Json::Value(Json::arrayValue);
    for (const MarketItem& item : settings.market) {
        Json::Value entry(Json::objectValue);
        entry["name"] = item.name;
        entry["comment"] = item.comment;
        entry["expiry"] = item.expiry;
        entry["energy"] = static_cast<Json::Int64>(item.energy);
        entry["link"] = item.link;
        list.append(entry);
    }
    return command;
}

Json::Value BestRecordJson(ServerServices& services, uint32_t uid)
{
    Json::Value command = Command("bestrecord");
    // A uid with no best record gets level 0, points 0 and an empty time.
    const std::optional<BestRecord> best = services.values->Best(uid);
    command["dw"] = static_cast<Json::Int64>(best ? best->level : 0);
    command["jf"] = static_cast<Json::Int64>(best ? best->points : 0);
    command["recordtime"] = best ? best->time : std::string();
    return command;
}

// The greeting's commands that are the same for every player, written
// once: the game settings are read at start and do not change while the
// server runs.
struct FixedGreeting {
    // market holds the "energymarket" command's text, and singleMatch holds the settings' match
    // object with "proto" added, both ready to send.
    std::string market;
    std::string singleMatch;
};

FixedGreeting WriteFixedGreeting(const GameSettings& settings)
{
    // This is a copy, so the settings' own match object never gets the "proto" key. A "proto"
    // already in the settings is overwritten.
    Json::Value match = settings.singleMatch;
    match["proto"] = "singlematch";
    return {qnp::WriteJson(MarketJson(settings)), qnp::WriteJson(match)};
}

// Sends the login greeting in a fixed order. A guest skips the best record, the referrer scores,
// the placement info and the prop counts, all of which depend on a stored account. Each command is
// sent as soon as it is built.
void GreetAfterLogin(ServerServices& services, CServerSession& session, const FixedGreeting& fixed)
{
    const SessionPlayer& player = session.Player();
    const uint32_t uid = player.uid;
    const bool account = !player.guest;

    Json::Value ranking = Command("ranking");
    ranking["value"] = player.rank;
    Send(session, ranking);
    if (account)
        Send(session, BestRecordJson(services, uid));
    // The world record is sent to guests too, but only when one is kept.
    if (std::optional<WorldRecord> world = services.values->World()) {
        Json::Value record = Command("world_record");
        record["uid"] = world->uid;
        record["username"] = world->name;
        record["time"] = world->record.time;
        record["dw"] = static_cast<Json::Int64>(world->record.level);
        record["jf"] = static_cast<Json::Int64>(world->record.points);
        Send(session, record);
    }
    if (account) {
        // The referrer scores are the "re" and "rm" items of the game data the session holds, read
        // as 0 when absent.
        const CGameDataItems items = CGameDataItems::FromText(player.gameDataText);
        Json::Value referrer = Command("referrer");
        referrer["score"] = static_cast<Json::Int64>(items.Get("re"));
        referrer["scoremonth"] = static_cast<Json::Int64>(items.Get("rm"));
        Send(session, referrer);
    }
    // One read of the settings for both commands.
    const std::map<std::string, std::string> settings = services.values->Settings();
    Send(session, AltsJsonWith(services, session, settings));
    Json::Value alt = Command("alt");
    // atoi turns a setting that is not a number into 0, e.g. "3" gives 3 and "abc" gives 0.
    alt["v"] = std::atoi(SettingIn(settings, "leveloffset", "0").c_str());
    Send(session, alt);
    session.SendJson(fixed.market);
    // The match list first: a match list after today's tasks would hide the
    // tasks' panel the login has just shown.
    session.SendJson(fixed.singleMatch);
    SendTodayTask(services, session);
    services.usageReports->Ask(session);
    // Placement info goes only to an account that still has no level (see NeedsPlacement).
    if (account && NeedsPlacement(services, uid))
        Send(session, PlacementInfoJson(services));
    // Without props the client's counts are 0 already; a block of none
    // would only show an empty heading.
    if (account && HasProps(services, uid))
        Send(session, PropCountsJson(services, uid));
}

// Answers with the details of destuid. A player who is online is described from its session's live
// name and game data. Otherwise the stored name and ToldGameDataText are used. A uid that is
// neither online nor stored, or a missing or invalid destuid, gets no answer at all.
void AnswerUserDetails(ServerServices& services, CServerSession& session, const Json::Value& command)
{
    const uint32_t uid = UidOf(command, "destuid");
    if (uid == 0)
        return;
    std::string name, gameData;
    if (CServerSession* online = services.presence.FindByUid(uid)) {
        name = online->Player().record.username;
        gameData = online->Player().gameDataText;
    } else if (std::optional<std::string> stored = services.values->AccountName(uid)) {
        name = *stored;
        gameData = ToldGameDataText(services, uid);
    } else {
        return;
    }
    Json::Value answer = Command("resp_user_details");
    answer["uid"] = uid;
    answer["username"] = name;
    answer["ranking"] = services.accounts.Rank(uid);
    const std::optional<BestRecord> best = services.values->Best(uid);
    answer["bestdw"] = static_cast<Json::Int64>(best ? best->level : 0);
    answer["bestjf"] = static_cast<Json::Int64>(best ? best->points : 0);
    answer["gamedata"] = gameData;
    // "playspeed" is always 0.
    answer["playspeed"] = 0;
    // "tpc" is today's "play" counter for that uid. The day's key is made from the current time,
    // and the value is 0 when no play is counted today.
    const auto today = services.values->DailyCounters(uid, DayText(std::time(nullptr)));
    auto played = today.find("play");
    answer["tpc"] = static_cast<Json::Int64>(played == today.end() ? 0 : played->second);
    Send(session, answer);
}

// A uid with no honours gets an empty list, and an invalid uid gets no answer.
void AnswerHonours(ServerServices& services, CServerSession& session, const Json::Value& command)
{
    const uint32_t uid = UidOf(command, "uid");
    if (uid == 0)
        return;
    Json::Value answer = Command("userhonor");
    answer["uid"] = uid;
    Json::Value& list = answer["list"] = Json::Value(Json::arrayValue);
    for (const Honour& honour : services.values->Honours(uid)) {
        Json::Value entry(Json::objectValue);
        entry["date"] = honour.date;
        entry["memo"] = honour.memo;
        list.append(entry);
    }
    Send(session, answer);
}

void StoreAlts(ServerServices& services, CServerSession& session, const Json::Value& command)
{
    // All three values must be integers in range. If any one fails, nothing is stored, sent or
    // passed on to watchers.
    const std::optional<int64_t> v = IntIn(command, "v", 0, 3);
    const std::optional<int64_t> ll = IntIn(command, "ll", 0, 2);
    const std::optional<int64_t> tl = IntIn(command, "tl", 0, 2);
    if (!v || !ll || !tl)
        return;
    const AltSettings alts{*v, *ll, *tl};
    const SessionPlayer& player = session.Player();
    // For an account, a failed store ends the request here: the client is not sent its settings
    // back and watchers are not told.
    if (player.guest)
        session.m_GuestAlts = alts;  // for its session only: a guest is never stored
    else if (!services.values->SetAlts(player.uid, alts))
        return;
    // The answer is read back through AltsOf, so the client gets what was actually kept, from the
    // store or from the guest's session.
    Send(session, AltsJson(services, session));
    // Whoever watches the player now gets what the new settings allow.
    if (services.tables)
        services.tables->LookOnChanged(player.uid);
}

}  // namespace

// A stored placement result means the player never needs placement again. Otherwise the "dw" item
// must be 0 or less and the sum of the "wi", "lo" and "dr" items must be 0. For example, dw 0, wi
// 0, lo 1 and dr 0 gives false.
bool NeedsPlacement(ServerServices& services, uint32_t uid)
{
    if (services.values->Placement(uid))
        return false;
    const CGameDataItems items = CGameDataItems::FromText(services.accounts.GameDataText(uid));
    return items.Get("dw") <= 0 && items.Get("wi") + items.Get("lo") + items.Get("dr") == 0;
}

// A stored run is left out of the answer, not deleted, once the player no longer needs placement.
std::optional<PlacementRun> RunningPlacement(ServerServices& services, uint32_t uid)
{
    std::optional<PlacementRun> run = services.values->RunningPlacement(uid);
    if (run && !NeedsPlacement(services, uid))
        run.reset();  // left for hands at a room table, which gave a level
    return run;
}

Json::Value PlacementInfoJson(ServerServices& services)
{
    const PlacementSettings& placement = services.gameSettings.placement;
    Json::Value command = Command("dingduansai_info");
    command["scoredw"] = placement.scoreDw;
    command["aiself"] = placement.aiSelf;
    command["aiadversary"] = placement.aiAdversary;
    command["roundcount"] = placement.roundCount;
    command["initjf"] = static_cast<Json::Int64>(placement.initJf);
    command["statusid"] = placement.statusId;
    command["energy"] = static_cast<Json::Int64>(placement.energy);
    return command;
}

// A guest whose session is gone gets the default AltSettings.
AltSettings AltsOf(ServerServices& services, uint32_t uid, bool guest, uint64_t sessionId)
{
    if (!guest)
        return services.values->Alts(uid);
    const CServerSession* session = services.findSession(sessionId);
    return session ? session->m_GuestAlts : AltSettings{};
}

// The settings are read on each call, while the greeting reads them only once for both of its
// commands.
Json::Value AltsJson(ServerServices& services, const CServerSession& session)
{
    return AltsJsonWith(services, session, services.values->Settings());
}

// The handlers and the greeting hold services by reference. The fixed greeting is written here
// from services.gameSettings as they are at this moment.
void RegisterStandingCommands(CMessageRouter& router, ServerServices& services)
{
    services.afterLogin.push_back([&services, fixed = WriteFixedGreeting(services.gameSettings)](
                                      CServerSession& session) { GreetAfterLogin(services, session, fixed); });
    router.OnJson("req_user_details", [&services](CServerSession& session, const Json::Value& command) {
        AnswerUserDetails(services, session, command);
    });
    router.OnJson("reqhonorlist", [&services](CServerSession& session, const Json::Value& command) {
        AnswerHonours(services, session, command);
    });
    router.OnJson("alts", [&services](CServerSession& session, const Json::Value& command) {
        StoreAlts(services, session, command);
    });
}
