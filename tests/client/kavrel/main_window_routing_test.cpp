// The packet switch and the JSON dispatcher as the real main window wires
// them: every id and command of the routing tables reaches its family's
// handler, none is left pending, and the ids of the message table that no
// family reads are accepted unread or dropped as the switch lists them.

#include "main_window_fixture.h"

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/PendingRoutes.h"
#include "qnp/protocol_ids.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindowRouting, EveryIdAndCommandOfTheRoutingTablesHasItsHandler)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrame window(OfflineOptions());
    CPacketSwitch& packets = window.GetPacketSwitch();
    CJsonDispatcher& commands = window.GetJsonDispatcher();

    for (const PacketRoute& route : PacketRoutes()) {
        EXPECT_TRUE(packets.IsRegistered(route.m_Id)) << route.m_Id << " (" << route.m_Family << ")";
        EXPECT_FALSE(packets.IsPending(route.m_Id)) << route.m_Id << " (" << route.m_Family << ")";
    }
    for (const JsonRoute& route : JsonRoutes()) {
        EXPECT_TRUE(commands.IsRegistered(route.m_Proto)) << route.m_Proto << " (" << route.m_Family << ")";
        EXPECT_FALSE(commands.IsPending(route.m_Proto)) << route.m_Proto << " (" << route.m_Family << ")";
    }
    // Nothing is left for a pending entry.
    EXPECT_EQ(RegisterPendingRoutes(packets, commands), 0);

    // The rest of the message table: accepted unread, or dropped.
    std::set<uint16_t> routed;
    for (const PacketRoute& route : PacketRoutes())
        routed.insert(route.m_Id);
    for (const qnp::MessageInfo& info : qnp::MESSAGE_TABLE) {
        const bool accepted = routed.count(info.id) != 0 || CPacketSwitch::IgnoredIds().count(info.id) != 0;
        EXPECT_EQ(packets.IsRegistered(info.id), accepted) << info.id << " " << info.pidName;
    }
    for (uint16_t id : {1, 5, 12345})
        EXPECT_FALSE(packets.IsRegistered(id)) << id;
}

}  // namespace
