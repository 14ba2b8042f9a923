// The packet switch and the JSON dispatcher as the window wires them: every
// id and command the server may send has an entry, with its handler or as a
// pending entry; nothing else has one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/main/CLoginHandlers.h"
#include "client/main/CQuitCommands.h"
#include "client/main/ILoginRestart.h"
#include "client/main/CloseQuery.h"
#include "client/main/PendingRoutes.h"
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

class CNoRestart : public ILoginRestart {
public:
    void LoginAgainAfterRefusal() override {}
};

// Every family client_main builds so far, then the pending entries.
class Routing : public LobbyLifeFixture {
protected:
    Routing()
        : m_Login(m_Data, m_Players, m_Table, m_Lobby, m_Clock, m_Host, m_System, m_Restart),
          m_CloseQuery(m_Data, m_Players, m_Clock),
          m_Quit(m_Data, m_Players, m_Table, m_Lobby, m_CloseQuery, m_Host)
    {
        m_Login.RegisterWith(m_Switch);
        m_Quit.RegisterWith(m_Dispatcher);
        m_Pending = RegisterPendingRoutes(m_Switch, m_Dispatcher);
    }

    CNoRestart m_Restart;
    CLoginHandlers m_Login;
    CCloseQuery m_CloseQuery;
    CQuitCommands m_Quit;
    int m_Pending = 0;
};

}  // namespace

TEST_F(Routing, TheRouteTablesListExactlyTheHandledIdsAndCommands)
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
}

TEST_F(Routing, EveryIdOfTheMessageTableIsRoutedOrDroppedAsListed)
{
    for (const qnp::MessageInfo& info : qnp::MESSAGE_TABLE) {
        const bool routed = HandledIds.count(info.id) != 0 || AcceptedUnreadIds.count(info.id) != 0;
        EXPECT_EQ(m_Switch.IsRegistered(info.id), routed) << info.id << " " << info.pidName;
    }
    for (uint16_t id : AcceptedUnreadIds)
        EXPECT_TRUE(m_Switch.IsRegistered(id)) << id;
    for (uint16_t id : {1, 5, 12345})
        EXPECT_FALSE(m_Switch.IsRegistered(id)) << id;
    for (const std::string& name : Commands)
        EXPECT_TRUE(m_Dispatcher.IsRegistered(name)) << name;
    EXPECT_FALSE(m_Dispatcher.IsRegistered("Ranking"));
}

TEST_F(Routing, OnlyTheFamiliesNotBuiltYetArePending)
{
    const std::set<uint16_t> built = {8, 11, 103, 104, 110, 10001, 11002, 11004, 12004, 13009, 13028,
                                      13043, 13044, 13047, 13050, 13052, 13053, 13503, 13504};
    for (uint16_t id : HandledIds)
        EXPECT_EQ(m_Switch.IsPending(id), built.count(id) == 0) << id;
    for (const std::string& name : {"kavrelsinglelevels", "resp_quit", "kick_socket"})
        EXPECT_FALSE(m_Dispatcher.IsPending(name)) << name;
    EXPECT_TRUE(m_Dispatcher.IsPending("join_table"));
    EXPECT_EQ(m_Pending, static_cast<int>(HandledIds.size() - built.size() + Commands.size() - 3));
}

TEST_F(Routing, APendingEntryDropsItsMessageUntilTheFamilyRegistersLater)
{
    qnp::CPaiOutPai play;
    Deliver(play);  // pending: logged and dropped
    int plays = 0;
    EXPECT_TRUE(m_Switch.Register(qnp::PID_PAI_OUTPAI, [&](IClientSocket*, qnp::bistream&) { ++plays; }));
    EXPECT_FALSE(m_Switch.IsPending(qnp::PID_PAI_OUTPAI));
    Deliver(play);
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(m_Switch.Register(qnp::PID_PAI_OUTPAI, [](IClientSocket*, qnp::bistream&) {}));
    EXPECT_FALSE(m_Switch.RegisterPending(qnp::PID_CHATMSG, "anyone"));

    DeliverJson(R"({"proto":"protos","list":[{"proto":"jipai"},{"proto":"tbai"}]})");
    int counters = 0;
    EXPECT_TRUE(m_Dispatcher.Register("jipai", [&](const std::string&, const Json::Value&, IClientSocket*) {
        ++counters;
    }));
    DeliverJson(R"({"proto":"jipai"})");
    EXPECT_EQ(counters, 1);
    EXPECT_FALSE(m_Dispatcher.RegisterPending("kavrelsinglelevels", "anyone"));
}
