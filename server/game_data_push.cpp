/*
 * Works out the game data a player is shown by overlaying a running placement match's counters on
 * the stored items. Pushes that data, or the prop counts, to the player's online session.
 * PushGameData also stores the text in the session, has the table reload the standing and
 * broadcasts the data through presence.
 */
#include "server/game_data_push.h"

#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "server/lobby_presence.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/standing_commands.h"
#include "server/table_hall.h"
#include "server/table_messages.h"

std::string ToldGameDataText(ServerServices& services, uint32_t uid)
{
    const std::string stored = services.accounts.GameDataText(uid);
    const std::optional<PlacementRun> run = RunningPlacement(services, uid);
    if (!run)
        return stored;
    CGameDataItems counters;
    const int64_t initJf = services.gameSettings.placement.initJf;
    // The counters are initJf minus the run's values. Example: initJf 1000, played 3, score 40
    // give cs 997 and ca 960, merged over the stored text.
    counters.Set("cs", initJf - run->played);
    counters.Set("ca", initJf - run->score);
    return counters.MergeInto(stored);
}

void PushGameData(ServerServices& services, uint32_t uid)
{
    CServerSession* session = services.presence.FindByUid(uid);
    if (!session || session->Player().guest)
        return;
    // The player is copied, its text replaced and passed back through SetLoggedIn, so later tells
    // from the session carry the new values.
    SessionPlayer player = session->Player();
    player.gameDataText = ToldGameDataText(services, uid);
    session->SetLoggedIn(player);
    // With no table hall, only the session and the broadcast are updated.
    if (services.tables)
        services.tables->ReloadStanding(uid);
    qnp::CGameUserDataV2 data;
    data.refresh = 1;
    data.uid = uid;
    data.jsonText = player.gameDataText;
    services.presence.Tell(data);
}

Json::Value PropCountsJson(ServerServices& services, uint32_t uid)
{
    Json::Value command(Json::objectValue);
    command["proto"] = "daoju_count";
    for (const auto& [code, count] : services.values->PropCounts(uid))
        command[code] = static_cast<Json::Int64>(count);
    return command;
}

bool HasProps(ServerServices& services, uint32_t uid)
{
    // Returns at the first positive count; zero or negative counts do not count as held.
    for (const auto& [code, count] : services.values->PropCounts(uid))
        if (count > 0)
            return true;
    return false;
}

void PushPropCounts(ServerServices& services, uint32_t uid)
{
    if (CServerSession* session = services.presence.FindByUid(uid))
        session->SendJson(qnp::WriteJson(PropCountsJson(services, uid)));
}
