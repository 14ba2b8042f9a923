// Giving energy on a running server over loopback TLS: the giver is always
// the session's player, the limits are checked before anything changes, and
// a transfer moves both balances in one step, with the broadcast's price and
// the transfer's loss.
#include <gtest/gtest.h>

#include "lobby_test_client.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "server/energy_transfer.h"
#include "server/player_values.h"
#include "server_fixture.h"

namespace {

class CGiver : public CLobbyTestClient {
public:
    void Give(int64_t from, int64_t to, int64_t energy, bool broadcast)
    {
        Json::Value command(Json::objectValue);
        command["proto"] = "energytransfer";
        command["fromuid"] = Json::Int64(from);
        command["touid"] = Json::Int64(to);
        command["energy"] = Json::Int64(energy);
        if (broadcast)
            command["broadcast"] = true;
        Send(command);
    }
    std::string Box(int index) { return Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX, index).text; }
};

int64_t StoredEnergy(uint32_t uid)
{
    CPlayerValues values;
    std::string error;
    EXPECT_TRUE(values.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    return values.GameDataItem(uid, "en");
}

}  // namespace

TEST(ServerEnergyTransfer, OnlyTheSessionsPlayerGivesWithinItsBalanceAndTheLimits)
{
    const uint32_t annUid = AddTestAccount("et-ann", "pw");
    const uint32_t bobUid = AddTestAccount("et-bob", "pw");
    {
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
        ASSERT_TRUE(accounts.SetGameData(annUid, "en", 3000));
        ASSERT_TRUE(accounts.SetGameData(bobUid, "en", 0));
    }
    CRunningServer server;
    CGiver ann, bob;
    ASSERT_EQ(ann.LogInAs(server.LobbyPort(), "et-ann"), annUid);
    ASSERT_EQ(bob.LogInAs(server.LobbyPort(), "et-bob"), bobUid);

    // bob named as the giver of ann's request, and bob giving to himself:
    // both dropped without an answer.
    ann.Give(bobUid, annUid, 1000, false);
    bob.Give(bobUid, bobUid, 1000, false);
    // Below the minimum, and more than ann has: refused with a box each.
    ann.Give(annUid, bobUid, 999, false);
    EXPECT_NE(ann.Box(0).find("至少1000"), std::string::npos);
    ann.Give(annUid, bobUid, 2500, true);  // 2500 + the broadcast's 1000 > 3000
    EXPECT_NE(ann.Box(1).find("不足"), std::string::npos);
    EXPECT_EQ(StoredEnergy(annUid), 3000);
    EXPECT_EQ(StoredEnergy(bobUid), 0);

    // 1000 with a broadcast: ann pays 2000, bob receives 990, every online
    // player is told.
    const int lines = bob.CountPackages(qnp::PID_CHATMSG);
    ann.Give(annUid, bobUid, 1000, true);
    EXPECT_NE(ann.Box(2).find("990"), std::string::npos);
    EXPECT_EQ(StoredEnergy(annUid), 1000);
    EXPECT_EQ(StoredEnergy(bobUid), 990);
    const auto told = bob.Read<qnp::CChatMsg>(qnp::PID_CHATMSG, lines);
    EXPECT_NE(told.text.find("et-ann向et-bob"), std::string::npos) << told.text;
    EXPECT_EQ(bob.CountPackages(qnp::PID_POPUPMSGBOX), 0);
}

TEST(ServerEnergyTransfer, EnergyIsExchangedForPointsOneToOneWithinTheBalanceAndTheLevelLimit)
{
    const uint32_t cyUid = AddTestAccount("et-cy", "pw");
    const uint32_t duUid = AddTestAccount("et-du", "pw");
    {
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
        for (const uint32_t uid : {cyUid, duUid})
            ASSERT_TRUE(accounts.SetGameData(uid, "en", 3000));
        ASSERT_TRUE(accounts.SetGameData(cyUid, "dw", 5));
        ASSERT_TRUE(accounts.SetGameData(cyUid, "jf", 100));
        ASSERT_TRUE(accounts.SetGameData(duUid, "dw", 11));  // above the default highest level, 10
    }
    CRunningServer server;
    CGiver cy, du;
    ASSERT_EQ(cy.LogInAs(server.LobbyPort(), "et-cy"), cyUid);
    ASSERT_EQ(du.LogInAs(server.LobbyPort(), "et-du"), duUid);
    auto exchange = [](CGiver& player, int64_t energy) {
        Json::Value command(Json::objectValue);
        command["proto"] = "energy2jf";
        command["energy"] = Json::Int64(energy);
        player.Send(command);
    };
    CPlayerValues values;
    std::string error;
    ASSERT_TRUE(values.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;

    exchange(du, 1000);
    EXPECT_NE(du.Box(0).find("等级"), std::string::npos);
    exchange(cy, 3001);
    EXPECT_NE(cy.Box(0).find("没有足够"), std::string::npos);
    exchange(cy, 2000);
    EXPECT_NE(cy.Box(1).find("2000"), std::string::npos);
    EXPECT_EQ(values.GameDataItem(cyUid, "en"), 1000);
    EXPECT_EQ(values.GameDataItem(cyUid, "jf"), 2100);
    EXPECT_EQ(values.GameDataItem(duUid, "en"), 3000);
    EXPECT_EQ(values.GameDataItem(duUid, "jf"), 0);
}
