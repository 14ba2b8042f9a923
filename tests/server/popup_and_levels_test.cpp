// What the server tells a player around its login and on its own: the
// level configuration and the login notice before the lobby list, the fly
// message asked for with "loginflymsg", and pop-up boxes whose answers
// count only for boxes that asked for one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lobby_life_support.h"
#include "net_test_support.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/fly_message.h"
#include "server/popup_desk.h"

namespace {

// Only the id and flags vary between boxes; the fixed title, text, style and 5000 timeout let the
// popup test compare every field of a delivered box against known values.
qnp::CPopupMsgBox Box(uint32_t id, uint32_t flags)
{
    qnp::CPopupMsgBox box;
    box.boxId = id;
    box.title = "标题";
    box.text = "内容";
    box.style = 0x24;  // Yes, No, question icon
    box.flags = flags;
    box.timeout = 5000;
    return box;
}

// The reply goes out on the player's own socket, so the server attributes it to that player.
// Nothing here waits for the server to handle it, which is why the tests call Fence before
// checking answers.
void Reply(TestPlayer& player, uint32_t boxId, int32_t button)
{
    qnp::CReplyMsgBox reply;
    reply.boxId = boxId;
    reply.button = button;
    player.client->m_Socket.SendProtocol(reply);
}

// The names of the packages player received that are among wanted, in
// the order they came: "login", "notice", "online list", or a JSON proto.
std::vector<std::string> ArrivalOrder(const TestPlayer& player, const std::vector<std::string>& wanted)
{
    std::vector<std::string> order;
    // JSON packages are counted apart from the other ids, and ReadPackage takes that count as the
    // index of the JSON package to read. For example, with ids login, JSON, JSON the first read
    // uses index 0 and the second uses index 1.
    int json = 0;
    for (uint16_t id : player.client->PackageIds()) {
        std::string name = id == qnp::PID_RESPLOBBYLOGIN    ? "login"
                           : id == qnp::PID_POPUPMSGBOX     ? "notice"
                           : id == qnp::PID_GAME_USERONLINE ? "online list"
                                                            : "";
        qnp::CProtocolJSON message;
        Json::Value command;
        // Because of the &&, json is incremented only for JSON ids, so the index stays in step
        // with the JSON packages alone. A JSON package that fails to read or parse keeps the empty
        // name and is dropped.
        if (id == qnp::PID_PROTOCOL_JSON && player.client->ReadPackage(id, message, json++) &&
            qnp::ParseJson(message.text, command))
            name = qnp::JsonString(command, "proto");
        // Packages whose names are not in wanted are skipped, so unrelated traffic between them
        // cannot change the order that is compared.
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            order.push_back(name);
    }
    return order;
}

void SendLoginFlyMessageRequest(TestPlayer& player)
{
    Json::Value ask;
    ask["proto"] = "loginflymsg";
    ask["platform"] = "pc";
    ask["os"] = "windows";
    // The request carries platform and os besides proto and is sent with a first argument of 0.
    player.client->m_Socket.SendJSON(0, qnp::WriteJson(ask));
}

}  // namespace

TEST(ServerLoginGreetings, LevelsAndTheLoginNoticeComeAfterTheLoginReplyAndBeforeTheLobbyList)
{
    CServerOptions options = TestServerOptions();
    options.loginNotice = "今晚十点维护";
    CRunningServer server(options);
    TestPlayer player = LogInPlayer(server);
    ASSERT_TRUE(player.uid);

    // The expected order is the login reply, then the levels JSON, then the notice, and the
    // lobby's online list last.
    EXPECT_EQ(ArrivalOrder(player, {"login", "kavrelsinglelevels", "notice", "online list"}),
              (std::vector<std::string>{"login", "kavrelsinglelevels", "notice", "online list"}));

    qnp::CPopupMsgBox notice;
    ASSERT_TRUE(player.client->ReadPackage(qnp::PID_POPUPMSGBOX, notice));
    EXPECT_EQ(notice.boxId, LOGIN_NOTICE_BOX_ID);
    EXPECT_EQ(notice.title, LOGIN_NOTICE_TITLE);
    EXPECT_EQ(notice.text, "今晚十点维护");
    EXPECT_EQ(notice.style, LOGIN_NOTICE_STYLE);
    EXPECT_EQ(notice.flags, qnp::CPopupMsgBox::FLAG_ANSWER);
    EXPECT_EQ(notice.timeout, 0u);
    // The answer is checked only after Fence succeeds. Because the notice carries FLAG_ANSWER, the
    // reply with button 1 is expected as the single recent answer.
    Reply(player, LOGIN_NOTICE_BOX_ID, 1);
    ASSERT_TRUE(Fence(player));
    EXPECT_EQ(server.Server().Popups().RecentAnswers(),
              (std::vector<PopupAnswer>{{player.uid, LOGIN_NOTICE_BOX_ID, 1}}));

    std::string text;
    ASSERT_TRUE(player.client->ReadJson("kavrelsinglelevels", text));
    Json::Value levels;
    ASSERT_TRUE(qnp::ParseJson(text, levels));
    EXPECT_EQ(qnp::JsonInt64(levels, "playtype"), 1);
    EXPECT_EQ(qnp::JsonInt64(levels, "ratio"), 1);
    const Json::Value& powers = qnp::JsonArray(levels, "aiscore");
    // The aiscore array has 14 entries, one more than the 13 rows of list; only its first two
    // entries and its last are checked.
    ASSERT_EQ(powers.size(), 14u);
    EXPECT_EQ(powers[0].asInt(), 0);
    EXPECT_EQ(powers[1].asInt(), 100);
    EXPECT_EQ(powers[13].asInt(), 3700);
    const Json::Value& rows = qnp::JsonArray(levels, "list");
    ASSERT_EQ(rows.size(), 13u);
    struct Expected {
        int index;
        const char* name;
        int64_t scoreUp, aiAdversary, basejfAdversary, challengeExpense, energy;
        const char* color;
    };
    // Only four of the thirteen rows are checked, each found by its index, and that index must
    // also equal the row's "level" field.
    const Expected expected[] = {
        {0, "新兵", 5, 1, 1, 1, 100, "#FFFFFF"},
        {3, "上尉", 35, 4, 1, 7, 1200, "#FF00FF"},
        {8, "中将", 85, 5, 2, 17, 9450, "#FFFF00"},  // AI levels above 5 read as 5
        {12, "皇帝", 125, 5, 3, 25, 21450, "#FFFF00"},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.name);
        const Json::Value& got = rows[row.index];
        EXPECT_EQ(qnp::JsonInt64(got, "level"), row.index);
        EXPECT_EQ(qnp::JsonString(got, "name"), row.name);
        EXPECT_EQ(qnp::JsonInt64(got, "score_up"), row.scoreUp);
        EXPECT_EQ(qnp::JsonInt64(got, "ai_adversary"), row.aiAdversary);
        EXPECT_EQ(qnp::JsonInt64(got, "basejf_adversary"), row.basejfAdversary);
        EXPECT_EQ(qnp::JsonInt64(got, "challenge_expense"), row.challengeExpense);
        EXPECT_EQ(qnp::JsonInt64(got, "challenge_expense_energy"), row.energy);
        EXPECT_EQ(qnp::JsonString(got, "color"), row.color);
    }
    // These fields on the first row are checked only for being integers, not for their values.
    for (const char* key : {"score_init", "ai_self", "basejf_self", "challenge_jf_self", "challenge_jf_adversary",
                            "challenge_ai_self", "challenge_ai_adversary"})
        EXPECT_TRUE(qnp::JsonIsInteger(qnp::JsonMember(rows[0], key))) << key;
}

TEST(ServerLoginGreetings, FlyMessageAnswersLoginFlyMessageOnlyWhenSet)
{
    {
        // Default options set no fly message, so the request must produce neither a chat message
        // nor a popup.
        CRunningServer server;
        TestPlayer player = LogInPlayer(server);
        ASSERT_TRUE(player.uid);
        SendLoginFlyMessageRequest(player);
        ASSERT_TRUE(Fence(player));
        EXPECT_EQ(player.client->CountPackages(qnp::PID_CHATMSG), 0);
        EXPECT_EQ(player.client->CountPackages(qnp::PID_POPUPMSGBOX), 0);
    }
    CServerOptions options = TestServerOptions();
    options.flyMessage = "欢迎来到[url]https://example.org/[/url]";
    CRunningServer server(options);
    TestPlayer player = LogInPlayer(server);
    ASSERT_TRUE(player.uid);
    SendLoginFlyMessageRequest(player);
    // There is no Fence on this path: the test waits for the chat package itself, because the
    // reply is expected to arrive.
    ASSERT_TRUE(player.client->WaitForPackage(qnp::PID_CHATMSG));
    auto fly = std::make_unique<qnp::CChatMsg>();
    ASSERT_TRUE(player.client->ReadPackage(qnp::PID_CHATMSG, *fly));
    EXPECT_EQ(fly->channel, CHAT_CHANNEL_SYSTEM);
    EXPECT_EQ(fly->text, options.flyMessage);
    // The sender must be some nonzero uid, while the recipient is exactly 1 and the recipient name
    // is empty.
    EXPECT_NE(fly->fromUid, 0u);
    EXPECT_EQ(fly->toUid, 1u);
    EXPECT_EQ(fly->value, FLY_MESSAGE_COLOR);
    EXPECT_EQ(fly->toName, "");
}

TEST(ServerPopups, AnAnswerCountsOnceAndOnlyForABoxThatAskedForOne)
{
    CRunningServer server;
    TestPlayer a = LogInPlayer(server), b = LogInPlayer(server);
    ASSERT_TRUE(a.uid && b.uid);
    server.Server().SendPopup(a.uid, Box(7, qnp::CPopupMsgBox::FLAG_ANSWER));
    server.Server().SendPopup(a.uid, Box(9, 0));
    server.Server().SendPopup(a.uid, Box(11, qnp::CPopupMsgBox::FLAG_ANSWER | 1));
    // The uid 4000000000 belongs to no logged-in player, so box 13 has no one to deliver to. Only
    // the three boxes sent to a are waited for.
    server.Server().SendPopup(4000000000u, Box(13, qnp::CPopupMsgBox::FLAG_ANSWER));  // nobody
    ASSERT_TRUE(a.client->WaitForPackage(qnp::PID_POPUPMSGBOX, 3));
    qnp::CPopupMsgBox box;
    // The first popup read is box 7, the first of the boxes sent to a.
    ASSERT_TRUE(a.client->ReadPackage(qnp::PID_POPUPMSGBOX, box));
    EXPECT_EQ(box.boxId, 7u);
    EXPECT_EQ(box.title, "标题");
    EXPECT_EQ(box.text, "内容");
    EXPECT_EQ(box.style, 0x24u);
    EXPECT_EQ(box.flags, qnp::CPopupMsgBox::FLAG_ANSWER);
    EXPECT_EQ(box.timeout, 5000u);

    // Of these six replies only two are expected to count: a's first answer to box 7, and its
    // answer to box 11, whose flags include FLAG_ANSWER together with another bit. The large
    // button value 32000 is recorded unchanged.
    Reply(b, 7, 6);   // not b's box
    Reply(a, 9, 1);   // asked without the answer flag
    Reply(a, 8, 1);   // never asked
    Reply(a, 7, 6);
    Reply(a, 7, 7);   // answered already
    Reply(a, 11, 32000);
    // Both players sent replies, so each one's Fence must pass before the recorded answers are
    // read.
    ASSERT_TRUE(Fence(b));
    ASSERT_TRUE(Fence(a));
    EXPECT_EQ(server.Server().Popups().RecentAnswers(),
              (std::vector<PopupAnswer>{{a.uid, 7, 6}, {a.uid, 11, 32000}}));
    // Player b received no popup at all, even though it replied to one.
    EXPECT_EQ(b.client->CountPackages(qnp::PID_POPUPMSGBOX), 0);
}
