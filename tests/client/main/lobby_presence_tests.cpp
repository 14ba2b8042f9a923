/*
 * Tests how lobby presence messages change the player list and which lobby and table calls they
 * cause. Helpers build binary qnp messages and hand them to the fixture's Deliver. The tests then
 * read m_Players (the uid order and each player's serial, rank and status) and the calls recorded
 * by the fake lobby and table windows. Covered are online lists, arrivals, departures, rankings,
 * statuses, game data, ready signs and captions, and the case where m_Game.m_ProtocolAllowed is
 * false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

using Lines = std::vector<std::string>;

class LobbyPresence : public LobbyLifeFixture {
protected:
    // Fills in one online list. Entry i gets value 10 + i and state i + 1, so a uid's rank and
    // status show where it stood in the list.
    void Online(uint8_t option, const std::vector<uint32_t>& uids)
    {
        auto message = std::make_unique<qnp::CGameUserOnline>();
        message->option = option;
        message->count = static_cast<uint16_t>(uids.size());
        for (size_t i = 0; i < uids.size(); ++i) {
            message->uids[i] = uids[i];
            message->values[i] = 10 + static_cast<uint32_t>(i);
            message->states[i] = static_cast<uint8_t>(i + 1);
        }
        Deliver(*message);
    }
    // Builds any message type with option and uid fields, which covers both the enter and the
    // leave message.
    template <typename Message>
    void Presence(uint8_t option, uint32_t uid)
    {
        Message message;
        message.option = option;
        message.uid = uid;
        Deliver(message);
    }
    std::vector<uint32_t> Order() const { return m_Players.m_Order; }
};

}  // namespace

// An online list without the replace bit appends, so uid 1 appears twice. An enter moves uid 2 to
// the end and gives it serial 4, after the list's three serials. A leave removes both copies of
// uid 1 but keeps its record, and each change posts a chat line and the new count.
TEST_F(LobbyPresence, ArrivalMovesToTheEndWithANewSerialDepartureRemovesEveryOccurrence)
{
    AddPlayer(1, "ann");
    AddPlayer(2, "bo");
    Online(0, {1, 2, 1});  // no replace bit: the duplicate stays
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_TRUE(m_Lobby.m_Calls.empty()) << "no refresh without bit 6";

    Presence<qnp::CGameUserEnter>(0, 2);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(m_Players.FindPlayer(2)->m_Serial, 4);
    Presence<qnp::CGameUserLeave>(0, 1);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2}));
    EXPECT_NE(m_Players.FindPlayer(1), nullptr) << "the record stays";
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText"),
              (Lines{"AppendRichText(reChatLobby,12566463,[bo]来了.\n,0,0,0,0)",
                     "AppendRichText(reChatLobby,12566463,[ann]离开了.\n,0,0,0,0)"}));
    EXPECT_EQ(m_Lobby.CallsOf("SetUserListCount"), (Lines{"SetUserListCount(3)", "SetUserListCount(1)"}));

    m_Lobby.ClearCalls();
    Presence<qnp::CGameUserLeave>(1, 2);  // another option: nothing but the refresh
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(m_Lobby.m_Calls, (Lines{"SetUserListCount(1)", "RefreshUserList()", "UpdatePlayerButtons()"}));
}

// The replacing list discards the earlier order. uid 7, at index 1, gets serial 2, rank 11 and
// status 2 from the helper's numbering.
TEST_F(LobbyPresence, AReplacingOnlineListRestartsOrderAndSerialsAndBit6Refreshes)
{
    Online(0, {7, 8});
    Online(qnp::CGameUserOnline::OPTION_REPLACE | qnp::CGameUserOnline::OPTION_REFRESH, {9, 7});
    EXPECT_EQ(Order(), (std::vector<uint32_t>{9, 7}));
    EXPECT_EQ(m_Players.FindPlayer(7)->m_Serial, 2);
    EXPECT_EQ(m_Players.FindPlayer(7)->m_Rank, 11);
    EXPECT_EQ(m_Players.FindPlayer(7)->m_Status, 2);
    EXPECT_EQ(m_Lobby.m_Calls, (Lines{"SetUserListCount(2)", "RefreshUserList()", "UpdatePlayerButtons()"}));
}

// The count shown is the length of the order: the first list added 3 uids and the second one more,
// giving 4. The caption call appears only with right 1 and the top byte of adminright set; without
// them, a refresh sets no caption.
TEST_F(LobbyPresence, OnlyAnAdministratorSeesTheCountInTheCaption)
{
    CPlayer& self = LogIn(1, "root");
    Online(qnp::CGameUserOnline::OPTION_REFRESH, {1, 2, 3});
    EXPECT_TRUE(m_Lobby.CallsOf("SetUserListCaption").empty());
    self.m_Info.right = 1;
    self.m_Info.adminright = 255u << 24;
    Online(qnp::CGameUserOnline::OPTION_REFRESH, {4});
    EXPECT_EQ(m_Lobby.CallsOf("SetUserListCaption"), (Lines{"SetUserListCaption(1,用户名(4))"}));
}

// Ranks sort ascending by value, so uid 6 with 3 goes before uid 5 with 9. Because uid 5 is the
// logged-in player, the table's player panel is updated.
TEST_F(LobbyPresence, RanksResortByTheRememberedColumnAndTheOwnRankRefreshesThePanel)
{
    LogIn(5, "me");
    AddPlayer(6, "you");
    Online(0, {5, 6});
    auto ranks = std::make_unique<qnp::CGameSingleRanking>();
    ranks->count = 2;
    ranks->uids[0] = 5;
    ranks->values[0] = 9;
    ranks->uids[1] = 6;
    ranks->values[1] = 3;
    Deliver(*ranks);  // sort column 4 (rank) from the start; no refresh asked
    EXPECT_EQ(Order(), (std::vector<uint32_t>{6, 5}));
    EXPECT_EQ(m_Table.CallsOf("UpdatePlayerInfo").size(), 1u);
    EXPECT_TRUE(m_Lobby.CallsOf("RefreshUserList").empty());

    // In a rank sort, the new value 1 would move uid 5 to the front; the check below shows that
    // arrival order leaves it in place.
    m_Players.m_SortColumn = CPlayerList::SortByArrival;
    ranks->refresh = 1;
    ranks->values[0] = 1;
    Deliver(*ranks);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{6, 5})) << "an arrival-order sort is not redone";
    EXPECT_EQ(m_Lobby.CallsOf("RefreshUserList").size(), 1u);
    ranks->count = 0;
    Deliver(*ranks);
    EXPECT_EQ(m_Lobby.CallsOf("RefreshUserList").size(), 1u) << "an empty list refreshes nothing";
}

// The state is stored even for a uid first seen here, which creates its record. Lobby calls come
// only when refresh is set.
TEST_F(LobbyPresence, StatusesRecordAndRefreshOnlyWhenAsked)
{
    auto statuses = std::make_unique<qnp::CGameSingleUserStatus>();
    statuses->count = 1;
    statuses->uids[0] = 3;
    statuses->states[0] = 0x41;
    Deliver(*statuses);
    EXPECT_EQ(m_Players.FindPlayer(3)->m_Status, 0x41);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    statuses->refresh = 1;
    Deliver(*statuses);
    EXPECT_EQ(m_Lobby.CallsOf("RefreshUserList").size(), 1u);
}

// Empty name fields in the record leave the stored ones, while other fields such as viplevel are
// copied. ShowName was read before the rename, and that value is expected to stay afterwards.
TEST_F(LobbyPresence, ARecordWithoutNamesKeepsTheOldOnesAndTheCachedDisplayName)
{
    CPlayer& player = AddPlayer(4, "old");
    player.m_Info.underwrite = "motto";
    EXPECT_EQ(player.ShowName(), L"old");
    qnp::CGameGlobalData data;
    data.uid = 4;
    data.user.viplevel = 3;
    Deliver(data);
    EXPECT_EQ(player.m_Info.username, "old");
    EXPECT_EQ(player.m_Info.underwrite, "motto");
    EXPECT_EQ(player.m_Info.viplevel, 3);
    data.user.username = "new";
    Deliver(data);
    EXPECT_EQ(player.m_Info.username, "new");
    EXPECT_EQ(player.ShowName(), L"old") << "the cached display name stays";
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

// The jsonText "dw12jf-30" is read into the Dw and Jf items. Data for another player updates no
// buttons unless refresh is set, which then also refreshes the list. Data for the logged-in player
// updates only the buttons.
TEST_F(LobbyPresence, GameDataRefreshesTheListOrOnlyTheOwnButtons)
{
    LogIn(1, "me");
    qnp::CGameUserDataV2 data;
    data.uid = 2;
    data.jsonText = "dw12jf-30";
    Deliver(data);
    EXPECT_EQ(m_Players.FindPlayer(2)->m_GameData.m_Items[CGameData::Dw], 12);
    EXPECT_EQ(m_Players.FindPlayer(2)->m_GameData.m_Items[CGameData::Jf], -30);
    EXPECT_TRUE(m_Table.CallsOf("UpdateButtons").empty());
    data.uid = 1;
    Deliver(data);
    EXPECT_EQ(m_Table.CallsOf("UpdateButtons").size(), 1u);
    EXPECT_TRUE(m_Lobby.CallsOf("RefreshUserList").empty());
    data.uid = 2;
    data.refresh = 1;
    Deliver(data);
    EXPECT_EQ(m_Table.CallsOf("UpdateButtons").size(), 2u);
    EXPECT_EQ(m_Lobby.CallsOf("RefreshUserList").size(), 1u);
}

// A second list of the same kind replaces the first rather than being added beside it.
TEST_F(LobbyPresence, ARankingListReplacesTheListOfItsKind)
{
    auto list = std::make_unique<qnp::CGameRespRankingList>();
    list->kind = 2;
    list->title = "周榜";
    list->count = 1;
    list->entries[0].name = "ann";
    Deliver(*list);
    list->title = "月榜";
    Deliver(*list);
    ASSERT_EQ(m_Players.m_Rankings.count(2), 1u);
    EXPECT_EQ(m_Players.m_Rankings[2].title, "月榜");
    EXPECT_EQ(m_Players.m_Rankings[2].entries[0].name, "ann");
}

// The player sits at seat 1, and ready.wav is mapped to effect 33 so the PlayEffect call can be
// matched. Options 2 and 12 show the sign, 12 without sound, while 4 and 14 do nothing. uid 0
// clears all four signs before starting. Away from a table, every message is a start.
TEST_F(LobbyPresence, ReadySignsAndStartsFollowTheSeat)
{
    struct Case {
        const char* name;
        bool atTable;
        uint32_t uid;
        uint8_t option;
        Lines table;
    };
    const Case cases[] = {
        {"seat 2 with sound", true, 5, 2,
         {"ShowReadyHand(1,1)", "PlayEffect(33,100,0,1,0)", "UpdateButtons()"}},
        {"option 12: seat 2 silent", true, 5, 12, {"ShowReadyHand(1,1)", "UpdateButtons()"}},
        {"seat 4 does nothing", true, 5, 4, {}},
        {"option 14 does nothing", true, 5, 14, {}},
        {"uid 0 hides the signs and starts", true, 0, 0,
         {"ShowReadyHand(0,0)", "ShowReadyHand(1,0)", "ShowReadyHand(2,0)", "ShowReadyHand(3,0)", "BeginGame(0,0)",
          "UpdateButtons()"}},
        {"not at a table: a start", false, 5, 2, {"BeginGame(5,2)", "UpdateButtons()"}},
    };
    m_Table.m_Effects[L"pai\\ready.wav"] = 33;
    for (const Case& c : cases) {
        m_Players.m_TableIndex = c.atTable ? 1 : -1;
        m_Players.m_Seat = 1;
        m_Table.ClearCalls();
        qnp::CGameClientStart start;
        start.uid = c.uid;
        start.option = c.option;
        Deliver(start);
        EXPECT_EQ(m_Table.m_Calls, c.table) << c.name;
    }
}

// The caption is passed to the window unchanged, markup included. Once m_ProtocolAllowed is false,
// neither the caption nor an enter message has any effect.
TEST_F(LobbyPresence, TheCaptionIsTakenAsTextAndARefusedMessageIsDropped)
{
    qnp::CGameClientCaption caption;
    caption.caption = "<b>桌 7</b>";
    Deliver(caption);
    EXPECT_EQ(m_Lobby.CallsOf("SetMainWindowCaption"), (Lines{"SetMainWindowCaption(<b>桌 7</b>)"}));
    m_Game.m_ProtocolAllowed = false;
    Deliver(caption);
    Presence<qnp::CGameUserEnter>(0, 8);
    EXPECT_EQ(m_Lobby.CallsOf("SetMainWindowCaption").size(), 1u);
    EXPECT_TRUE(Order().empty());
}
