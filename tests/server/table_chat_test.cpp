// Table chat and the beep's price on a running server over loopback TLS: a
// table line reaches exactly the people and onlookers of the sender's
// table, and a beep is paid with energy or refused with a line saying why.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lobby_life_support.h"
#include "net_test_support.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "server/table_messages.h"
#include "server/lobby_chat.h"

namespace {

// Builds a chat message with only scope and text set; the server fills in who sent it.
std::unique_ptr<qnp::CChatMsg> Line(const std::string& text, uint8_t scope)
{
    auto line = std::make_unique<qnp::CChatMsg>();
    line->scope = scope;
    line->text = text;
    return line;
}

// Reads every chat package the client has received so far, by index. A package that fails to read
// is left out, so the result can be shorter than the count.
std::vector<std::unique_ptr<qnp::CChatMsg>> Lines(const TestPlayer& player)
{
    std::vector<std::unique_ptr<qnp::CChatMsg>> lines;
    for (int i = 0; i < player.client->CountPackages(qnp::PID_CHATMSG); ++i) {
        auto line = std::make_unique<qnp::CChatMsg>();
        if (player.client->ReadPackage(qnp::PID_CHATMSG, *line, i))
            lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> Texts(const TestPlayer& player)
{
    std::vector<std::string> texts;
    for (const auto& line : Lines(player))
        texts.push_back(line->text);
    return texts;
}

// Sends the sit request and waits for the join_table reply, so the seat is taken before the caller
// goes on.
void Sit(TestPlayer& player, int table, int seat)
{
    Json::Value sit(Json::objectValue);
    sit["proto"] = "sitclk";
    sit["id"] = table;
    sit["sit"] = seat;
    player.client->Send(sit);
    EXPECT_TRUE(player.client->Json("join_table").isObject());
}

// Joins the table where uid sits as an onlooker, again waiting for join_table.
void Look(TestPlayer& player, uint32_t uid)
{
    Json::Value look(Json::objectValue);
    look["proto"] = "reqlook";
    look["uid"] = uid;
    player.client->Send(look);
    EXPECT_TRUE(player.client->Json("join_table").isObject());
}

// Opens its own connection to the server's database file, so the energy read is what was stored,
// not what the server sent.
int64_t StoredEnergy(uint32_t uid)
{
    CAccountStore store;
    std::string error;
    EXPECT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    return CGameDataItems::FromText(store.GameDataText(uid)).Get("en");
}

}  // namespace

// Table 0 holds ann at seat 0 and bo at seat 2, with watcher looking on through bo. other sits at
// table 1 and lobby at no table.
TEST(ServerTableChat, TableLineReachesOnlyThePeopleAndOnlookersOfTheSendersTable)
{
    CRunningServer server;
    TestPlayer ann = LogInPlayer(server), bo = LogInPlayer(server), watcher = LogInPlayer(server),
               other = LogInPlayer(server), lobby = LogInPlayer(server);
    for (const TestPlayer* player : {&ann, &bo, &watcher, &other, &lobby})
        ASSERT_NE(player->uid, 0u);
    Sit(ann, 0, 0);
    Sit(bo, 0, 2);
    Look(watcher, bo.uid);
    Sit(other, 1, 0);

    // The sender fields claim to come from other under a false name. The final checks show the
    // server replaces them with ann's own.
    auto forged = Line("出牌吧", CHAT_SCOPE_TABLE);
    forged->fromUid = other.uid;
    forged->fromName = "forged";
    ann.client->m_Socket.SendProtocol(*forged);
    // A table line from someone at no table goes nowhere.
    lobby.client->m_Socket.SendProtocol(*Line("nobody hears", CHAT_SCOPE_TABLE));
    // The lobby-scope markers reach everyone, giving each receiver a fixed count to wait for: 3 at
    // table 0 and 2 elsewhere.
    lobby.client->m_Socket.SendProtocol(*Line("lobby marker", CHAT_SCOPE_LOBBY));
    ann.client->m_Socket.SendProtocol(*Line("marker", CHAT_SCOPE_LOBBY));

    const std::vector<std::string> atTable{"出牌吧", "lobby marker", "marker"};
    const std::vector<std::string> elsewhere{"lobby marker", "marker"};
    for (TestPlayer* player : {&ann, &bo, &watcher, &other, &lobby}) {
        const bool hears = player == &ann || player == &bo || player == &watcher;
        // WaitForPackage only ensures at least that many lines. Comparing the whole list
        // afterwards is what catches a table line that leaked to another table or to the lobby.
        ASSERT_TRUE(player->client->WaitForPackage(qnp::PID_CHATMSG, hears ? 3 : 2));
        ASSERT_TRUE(Fence(*player));
        std::vector<std::string> texts = Texts(*player);
        // The two senders' lines may interleave; order within each holds.
        std::erase(texts, "lobby marker");
        std::vector<std::string> expected = hears ? atTable : elsewhere;
        std::erase(expected, "lobby marker");
        EXPECT_EQ(texts, expected) << player->name;
    }
    const auto heard = Lines(watcher);
    const auto tableLine =
        std::find_if(heard.begin(), heard.end(), [](const auto& line) { return line->text == "出牌吧"; });
    ASSERT_NE(tableLine, heard.end());
    // The delivered table line has channel 0 and no recipient, and carries ann's uid and name
    // despite the forged fields.
    EXPECT_EQ((*tableLine)->channel, 0);
    EXPECT_EQ((*tableLine)->scope, CHAT_SCOPE_TABLE);
    EXPECT_EQ((*tableLine)->fromUid, ann.uid);
    EXPECT_EQ((*tableLine)->fromName, ann.name);
    EXPECT_EQ((*tableLine)->toUid, 0u);
}

// Each beep costs 10, so 25 energy pays for two of the caller's three beeps. The guest, logged in
// without extra energy, is refused too.
TEST(ServerTableChat, BeepIsPaidWithTenEnergyOrRefusedWithALineSayingWhy)
{
    CRunningServer server;
    TestPlayer caller = LogInPlayerWithEnergy(server, "caller25", 25), called = LogInPlayer(server),
               guest = LogInPlayer(server);
    ASSERT_TRUE(caller.uid && called.uid && guest.uid);
    qnp::CBeepMsg beep;
    beep.scope = 3;
    beep.uid = called.uid;
    for (int i = 0; i < 3; ++i)
        caller.client->m_Socket.SendProtocol(beep);
    guest.client->m_Socket.SendProtocol(beep);
    ASSERT_TRUE(Fence(caller));
    ASSERT_TRUE(Fence(guest));
    ASSERT_TRUE(Fence(called));

    // 25 → 15 → 5, then refused: two beeps reach the called player.
    EXPECT_EQ(called.client->CountPackages(qnp::PID_BEEPMSG), 2);
    // The caller also gets one beep message back for each paid beep.
    EXPECT_EQ(caller.client->CountPackages(qnp::PID_BEEPMSG), 2);
    EXPECT_EQ(StoredEnergy(caller.uid), 5);
    // Each paid beep told the caller's new balance.
    std::vector<int64_t> told;
    for (int i = 0; i < caller.client->CountPackages(qnp::PID_GAME_USERDATA_V2); ++i) {
        qnp::CGameUserDataV2 data;
        ASSERT_TRUE(caller.client->ReadPackage(qnp::PID_GAME_USERDATA_V2, data, i));
        // Only refresh updates about the caller's own uid carry the new balance; other user-data
        // packages are skipped.
        if (data.uid == caller.uid && data.refresh == 1)
            told.push_back(CGameDataItems::FromText(data.jsonText).Get("en"));
    }
    EXPECT_EQ(told, (std::vector<int64_t>{15, 5}));

    // The caller's third beep and the guest's beep each bring exactly one notice-channel line, and
    // the called player gets no chat at all.
    for (TestPlayer* refused : {&caller, &guest}) {
        const auto lines = Lines(*refused);
        ASSERT_EQ(lines.size(), 1u) << refused->name;
        EXPECT_EQ(lines[0]->channel, CHAT_CHANNEL_NOTICE);
        EXPECT_EQ(lines[0]->text, "内力不足，无法呼叫玩家。\n");
    }
    EXPECT_TRUE(Lines(called).empty());
}
