/*
 * Holds two tables that map each server message id and each JSON command name to the handler
 * family responsible for it. RegisterPendingRoutes uses them to give a placeholder to each one
 * still without a handler. Both tables are built once, on the first call, and handed out by
 * reference. The family texts are string literals, so the pointers stored in each route stay valid
 * for the whole run. The packet table is registered first, then the JSON table. Before a
 * placeholder is added, the switch or the dispatcher is asked whether a real handler already
 * exists.
 */
#include "client/main/PendingRoutes.h"

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"

namespace {

// Shared names for families reached by several ids or commands. Using one constant per family
// keeps its text the same everywhere it appears, including across both tables (SavedGames is in
// each).
constexpr const char* GameMessages = "the game messages";
constexpr const char* FileDownloads = "the file downloads";
constexpr const char* SelfUpdate = "the self-update";
constexpr const char* SavedGames = "the saved games";
constexpr const char* Ranking = "the ranking, honour and record commands";
constexpr const char* Pages = "the page, link and server-notice commands";
constexpr const char* Matches = "the match, task, placement and timing commands";
constexpr const char* Tables = "the table and room commands";
constexpr const char* PlaySteps = "the play-step and replay commands";
constexpr const char* Invitations = "the quit, disconnect and invitation commands";
constexpr const char* Settings = "the settings, chat and administration commands";
constexpr const char* Props = "the props, levels and card-analysis commands";

}  // namespace

const std::vector<PacketRoute>& PacketRoutes()
{
    // A function-local static, so it is built on the first call (initialisation is thread-safe
    // under C++11 rules) and never changed afterwards. Several ids may name the same family; the
    // ids are kept in ascending order.
    static const std::vector<PacketRoute> routes = {
        {7, GameMessages},
        {8, "the JSON dispatcher"},
        {9, GameMessages},
        {11, "the version and login replies"},
        {92, FileDownloads},
        {94, FileDownloads},
        {95, FileDownloads},
        {103, "the chat, beep and pop-up messages"},
        {104, "the chat, beep and pop-up messages"},
        {108, SelfUpdate},
        {109, SelfUpdate},
        {110, "the speed test"},
        {10001, "the chat, beep and pop-up messages"},
        {11002, "the version and login replies"},
        {11004, "the version and login replies"},
        {12004, "the change-password reply"},
        {13009, "the lobby presence"},
        {13028, "the lobby presence"},
        {13043, "the lobby presence"},
        {13044, "the lobby presence"},
        {13047, "the lobby presence"},
        {13050, "the lobby presence"},
        {13052, "the lobby presence"},
        {13053, "the lobby presence"},
        {13503, "the lobby presence"},
        {13504, "the lobby presence"},
        {14001, GameMessages},
        {14002, "the hand result"},
        {14012, GameMessages},
        {14013, GameMessages},
        {14021, SavedGames},
        {14022, SavedGames},
        {14201, GameMessages},
        {14202, GameMessages},
    };
    return routes;
}

const std::vector<JsonRoute>& JsonRoutes()
{
    // Each entry pairs an exact command name with its family. A family that handles both message
    // ids and commands reuses the same constant as in the packet table.
    static const std::vector<JsonRoute> routes = {
        {"ranking", Ranking},
        {"resp_match_active_rankinglist", Ranking},
        {"resp_user_details", Ranking},
        {"userhonor", Ranking},
        {"bestrecord", Ranking},
        {"world_record", Ranking},
        {"savelist", SavedGames},
        {"saverecord", SavedGames},
        {"html", Pages},
        {"OpenURL", Pages},
        {"energymarket", Pages},
        {"analyzeset", Pages},
        {"reportsvrinfo", Pages},
        {"referrer", Pages},
        {"admin_status", Pages},
        {"singlematch", Matches},
        {"todaytask", Matches},
        {"dingduansai_info", Matches},
        {"dingduansai_result", Matches},
        {"outpai_time", Matches},
        {"jipai", Matches},
        {"join_room", Tables},
        {"join_table", Tables},
        {"tb_virjf", Tables},
        {"tbplayer", Tables},
        {"tbplayerupd", Tables},
        {"user_table_status", Tables},
        {"tbai", Tables},
        {"roomtables", Tables},
        {"resplook", Tables},
        {"ps_pai", PlaySteps},
        {"ps_out", PlaySteps},
        {"ps_prev", PlaySteps},
        {"ps_select", PlaySteps},
        {"ps_currout", PlaySteps},
        {"ps_text", PlaySteps},
        {"ps_snd", PlaySteps},
        {"ps_backup", PlaySteps},
        {"ps_restore", PlaySteps},
        {"move_game_window", PlaySteps},
        {"result_text", PlaySteps},
        {"kavrel_continue", PlaySteps},
        {"resp_quit", Invitations},
        {"kick_socket", Invitations},
        {"ask_invite", Invitations},
        {"wait_invite", Invitations},
        {"invite_result", Invitations},
        {"bbs", Settings},
        {"alts", Settings},
        {"alt", Settings},
        {"dds_zero_round", Settings},
        {"sinfo", Settings},
        {"chatdata", Settings},
        {"chatbox", Settings},
        {"runtime_setting", Settings},
        {"partner_base_info", Settings},
        {"simpGlobal", Settings},
        {"admin_cmd_complete", Settings},
        {"resp_exec_lua", Settings},
        {"btn_show", Settings},
        {"daoju_result", Props},
        {"daoju_count", Props},
        {"kavrelsinglelevels", Props},
        {"resp_pai_analyse", Props},
    };
    return routes;
}

int RegisterPendingRoutes(CPacketSwitch& packetSwitch, CJsonDispatcher& dispatcher)
{
    int added = 0;
    for (const PacketRoute& route : PacketRoutes())
        if (!packetSwitch.IsRegistered(route.m_Id) && packetSwitch.RegisterPending(route.m_Id, route.m_Family))
            ++added;
    for (const JsonRoute& route : JsonRoutes())
        if (!dispatcher.IsRegistered(route.m_Proto) && dispatcher.RegisterPending(route.m_Proto, route.m_Family))
            ++added;
    // The total over both tables; 0 when every id and command already had a handler.
    return added;
}
