// The routing tables: every id and command the server may send, each with
// its family, and the ids the switch accepts unread; and what a pending entry
// does. That the main window leaves none of them pending is the window's own
// test (tests/client/kavrel/main_window_routing_test.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/PendingRoutes.h"
#include "qnp/messages_game.h"
#include "qnp/protocol_ids.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

// The ids the client handles, as the protocol's id table lists them.
const std::set<uint16_t> HandledIds = {7,     8,     9,     11,    92,    94,    95,    103,   104,
                                       108,   109,   110,   10001, 11002, 11004, 12004, 13009, 13028,
                                       13043, 13044, 13047, 13050, 13052, 13053, 13503, 13504, 14001,
                                       14002, 14012, 14013, 14021, 14022, 14201, 14202};
const std::set<uint16_t> AcceptedUnreadIds = {10003, 10004, 10107, 13007, 13008, 13010, 13026, 13042, 13045,
                                              13049, 13051, 13502, 13506, 13507, 13508, 13509, 14003, 14011};
// The 64 commands besides the batch.
const std::set<std::string> Commands = {
    "ranking", "resp_match_active_rankinglist", "resp_user_details", "userhonor", "bestrecord", "world_record",
    "savelist", "saverecord", "html", "OpenURL", "energymarket", "analyzeset", "reportsvrinfo", "referrer",
    "admin_status", "singlematch", "todaytask", "dingduansai_info", "dingduansai_result", "outpai_time", "jipai",
    "join_room", "join_table", "tb_virjf", "tbplayer", "tbplayerupd", "user_table_status", "tbai", "roomtables",
    "resplook", "ps_pai", "ps_out", "ps_prev", "ps_select", "ps_currout", "ps_text", "ps_snd", "ps_backup",
    "ps_restore", "move_game_window", "result_text", "kavrel_continue", "resp_quit", "kick_socket", "ask_invite",
    "wait_invite", "invite_result", "bbs", "alts", "alt", "dds_zero_round", "sinfo", "chatdata", "chatbox",
    "runtime_setting", "partner_base_info", "simpGlobal", "admin_cmd_complete", "resp_exec_lua", "btn_show",
    "daoju_result", "daoju_count", "kavrelsinglelevels", "resp_pai_analyse"};

}  // namespace

TEST(Routing, TheRouteTablesListExactlyTheHandledIdsAndCommands)
{
    std::set<uint16_t> ids;
    for (const PacketRoute& route : PacketRoutes()) {
        EXPECT_TRUE(ids.insert(route.m_Id).second) << route.m_Id;
        EXPECT_NE(std::string(route.m_Family), "") << route.m_Id;
    }
    EXPECT_EQ(ids, HandledIds);
    std::set<std::string> names;
    for (const JsonRoute& route : JsonRoutes()) {
        EXPECT_TRUE(names.insert(route.m_Proto).second) << route.m_Proto;
        EXPECT_NE(std::string(route.m_Family), "") << route.m_Proto;
    }
    EXPECT_EQ(names, Commands);
    EXPECT_EQ(CPacketSwitch::IgnoredIds(), AcceptedUnreadIds);
}

// On dispatchers without any family: each route gets a pending entry, which
// drops its message until the family registers and replaces it.
TEST(Routing, APendingEntryDropsItsMessageUntilTheFamilyRegistersLater)
{
    CPacketSwitch packets;
    CJsonDispatcher commands;
    commands.RegisterWith(packets);  // 8 is the dispatcher's own
    EXPECT_EQ(RegisterPendingRoutes(packets, commands), static_cast<int>(HandledIds.size() - 1 + Commands.size()));
    EXPECT_FALSE(packets.IsPending(qnp::PID_PROTOCOL_JSON));
    EXPECT_TRUE(packets.IsPending(qnp::PID_PAI_OUTPAI));
    EXPECT_TRUE(commands.IsPending("join_table"));

    const std::vector<uint8_t> play = LobbyPackage(qnp::CPaiOutPai());
    packets.HandlePacket(nullptr, play.data(), play.size());  // pending: logged and dropped
    int plays = 0;
    EXPECT_TRUE(packets.Register(qnp::PID_PAI_OUTPAI, [&](IClientSocket*, qnp::bistream&) { ++plays; }));
    EXPECT_FALSE(packets.IsPending(qnp::PID_PAI_OUTPAI));
    packets.HandlePacket(nullptr, play.data(), play.size());
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(packets.Register(qnp::PID_PAI_OUTPAI, [](IClientSocket*, qnp::bistream&) {}));
    EXPECT_FALSE(packets.RegisterPending(qnp::PID_PAI_OUTPAI, "anyone"));

    commands.OnJsonText(0, nullptr, R"({"proto":"protos","list":[{"proto":"jipai"},{"proto":"tbai"}]})");
    int counters = 0;
    EXPECT_TRUE(commands.Register("jipai", [&](const std::string&, const Json::Value&, IClientSocket*) {
        ++counters;
    }));
    commands.OnJsonText(0, nullptr, R"({"proto":"jipai"})");
    EXPECT_EQ(counters, 1);
    EXPECT_FALSE(commands.RegisterPending("jipai", "anyone"));
    // A route registered again adds nothing.
    EXPECT_EQ(RegisterPendingRoutes(packets, commands), 0);
}
