// Watching, coming back into a running hand and quitting it, end to end: the
// real main window against tessoran-server, its card table a script that
// plays its own turns. It watches another person's hand (from that seat:
// its cards, which that person shows onlookers, the other hands face down,
// and the plays as they come), takes a seat of its own, loses its connection
// mid-hand, logs in again by itself and gets the table as it stood (its
// hand, the plays so far), plays on, and finally closes the window while
// the hand runs: the server's question is answered Yes and a computer plays
// the hand to its end. The stored hand holds every play exactly once, in
// the order the window saw them before the drop, in the snapshot and after.

#include "ScriptTable.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "server/saved_game_record.h"
#include "server/saved_game_store.h"
#include "table_peer.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int WindowSeat = 2;

// The script table that also keeps what the restore of the hand gave it:
// the own hand when it is sorted after the connection came back, and the
// play history when the restore lays the table out.
class CRejoinTable : public CScriptTable {
public:
    void ExpectRestore()
    {
        m_Expecting = true;
        m_RestoredHand.reset();
        m_RestoredHistory.reset();
    }
    // A deal ends any catch-up, as the real table's deal does.
    void StartDeal(bool animated) override
    {
        m_Form->GetClientData()->m_MidGameJoin = false;
        CScriptTable::StartDeal(animated);
    }
    void SortHand(int viewSeat, bool redraw) override
    {
        CScriptTable::SortHand(viewSeat, redraw);
        if (m_Expecting && viewSeat == 0 && !m_RestoredHand)
            m_RestoredHand = m_Form->GetClientData()->m_Hands[0];
    }
    void UpdateButtons() override
    {
        CScriptTable::UpdateButtons();
        if (m_Expecting && m_RestoredHand && !m_RestoredHistory) {
            m_RestoredHistory = m_Form->GetClientData()->m_PlayHistory;
            m_Expecting = false;
        }
    }
    void Attach(TFormMainFrame& form)
    {
        CScriptTable::Attach(form);
        m_Form = &form;
    }

    std::optional<CClientData::CardRow> m_RestoredHand;
    std::optional<std::vector<uint8_t>> m_RestoredHistory;

private:
    TFormMainFrame* m_Form = nullptr;
    bool m_Expecting = false;
};

// The plays as history bytes: table seat in the top two bits, one byte per
// card, a pass one byte with card 0.
std::vector<uint8_t> HistoryOf(const std::vector<SavedGamePlay>& plays)
{
    std::vector<uint8_t> history;
    for (const SavedGamePlay& play : plays) {
        const auto seatBits = static_cast<uint8_t>(play.seat << 6);
        if (play.cards.empty())
            history.push_back(seatBits);
        for (uint8_t card : play.cards)
            history.push_back(static_cast<uint8_t>(seatBits | (card & 0x3F)));
    }
    return history;
}

std::vector<uint8_t> Sorted(std::vector<uint8_t> cards)
{
    cards.erase(std::remove(cards.begin(), cards.end(), uint8_t{0}), cards.end());
    std::sort(cards.begin(), cards.end());
    return cards;
}

class RejoinEndToEnd : public ::testing::Test {
protected:
    RejoinEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request);
            return (request.m_Style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
        });
        ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
        ASSERT_TRUE(m_Server.AddAccount("bob", "pw-bob"));
        // Computers take a fifth of a second a move, so each hand runs long
        // enough to watch it and to come back into it; a seat's own turn
        // waits for it for a minute.
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "2", "--computer-deal-delay", "0", "--table-tick", "2",
                                    "--deal-seed", "20261213", "--seat-hold", "120", "--turn-time-first", "60",
                                    "--turn-time", "60"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        const std::string loginFile = m_Server.WriteLoginFile("ann", "pw-ann");

        TFormMainFrameOptions options = LoginOptions(loginFile);
        options.makeTable = [this](TFormMainFrame&) {
            auto made = std::make_unique<CRejoinTable>();
            m_Table = made.get();
            return made;
        };
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        m_Table->Attach(*m_Form);
        m_Form->show();
        m_Peer = std::make_unique<CTablePeer>("bob", "pw-bob");
        m_Peer->Connect(m_Server.Ports().game);
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form) && m_Peer->LoggedIn(); })) << m_Server.ReadOutput();
    }

    void TearDown() override
    {
        SetMessageBoxAutoAnswer({});
        if (m_Form && !m_Form->IsTornDown()) {
            m_Form->GetClientData()->m_QuitConfirmed = true;
            m_Form->close();
            ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        }
        m_Peer.reset();
        m_Server.Stop();
    }

    void SendJson(const std::string& text) { ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, text + "\n")); }

    static std::string SitCommand(int table, int seat)
    {
        return R"({"proto":"sitclk","id":)" + std::to_string(table) + R"(,"sit":)" + std::to_string(seat) + "}";
    }

    // The own plays the window's table was told of (echoes), from index on.
    int OwnEchoesFrom(size_t index) const
    {
        const int seat = m_Form->GetPlayerList()->m_Seat;
        int count = 0;
        for (size_t i = index; i < m_Table->m_Relayed.size(); ++i)
            count += m_Table->m_Relayed[i].seat == seat;
        return count;
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::vector<MessageBoxRequest> m_Boxes;
    std::unique_ptr<TFormMainFrame> m_Form;
    CRejoinTable* m_Table = nullptr;  // owned by m_Form
    std::unique_ptr<CTablePeer> m_Peer;
};

}  // namespace

TEST_F(RejoinEndToEnd, WatchesAHandThenComesBackIntoItsOwnAndQuitsIt)
{
    CPlayerList& players = *m_Form->GetPlayerList();
    CClientData& data = *m_Form->GetClientData();
    // The room's first two tables (the room dialog's listing is not needed:
    // the server numbers its tables from 0).
    const std::vector<int> tables = {0, 1};

    // Watching: bob plays a hand with three computers; the window looks on.
    ASSERT_TRUE(m_Peer->SendJson(SitCommand(tables[0], 0)));
    ASSERT_TRUE(ProcessUntil([&] { return m_Peer->Seat() == 0; })) << m_Server.ReadOutput();
    qnp::CGameClientStart start;
    start.uid = m_Peer->Uid();
    ASSERT_TRUE(m_Peer->Send(start));
    ASSERT_TRUE(ProcessUntil([&] { return m_Peer->Deal().has_value(); })) << m_Server.ReadOutput();
    SendJson(R"({"proto":"reqlook","uid":)" + std::to_string(m_Peer->Uid()) + "}");
    ASSERT_TRUE(ProcessUntil([&] { return players.InTable() && players.m_MasterUid == m_Peer->Uid(); }))
        << m_Server.ReadOutput();
    EXPECT_EQ(players.m_Seat, 0);  // the watched seat is the bottom one
    const size_t playsBeforeWatching = m_Peer->Relayed().size();
    // The hand as it stands, from bob's seat: of the hands only bob's own
    // cards show, at the bottom.
    ASSERT_TRUE(ProcessUntil([&] { return CountCards(data.m_Hands[0].data(), CClientData::SEAT_CARDS) > 0; }))
        << m_Server.ReadOutput();
    std::vector<uint8_t> bobsCards;
    for (size_t i = 0; i < m_Peer->Deal()->cards.size(); i += 4)
        bobsCards.push_back(m_Peer->Deal()->cards[i]);
    for (int view = 0; view < 4; ++view)
        EXPECT_TRUE(std::all_of(data.m_Hands[view].begin(), data.m_Hands[view].end(), [&](uint8_t card) {
            return card == 0 || (view == 0 ? std::count(bobsCards.begin(), bobsCards.end(), card) > 0
                                           : card == kHiddenCard);
        })) << "view " << view;
    // The plays after it reach the table as plays.
    ASSERT_TRUE(ProcessUntil([&] {
        return m_Peer->Relayed().size() >= playsBeforeWatching + 4 && m_Table->m_Relayed.size() >= 4;
    })) << m_Server.ReadOutput();
    // Every card shown was played by that seat.
    for (int view = 0; view < 4; ++view) {
        const int seat = players.ViewToSeat(view);
        EXPECT_TRUE(std::all_of(data.m_Played[view].begin(), data.m_Played[view].end(), [&](uint8_t card) {
            return card == 0 || std::any_of(m_Peer->Relayed().begin(), m_Peer->Relayed().end(),
                                            [&](const qnp::CPaiOutPai& play) {
                                                return play.seat == seat &&
                                                       std::find(play.cards.begin(), play.cards.begin() + play.count,
                                                                 card) != play.cards.begin() + play.count;
                                            });
        })) << "view " << view;
    }
    EXPECT_TRUE(m_Table->CallsOf("StartDeal").empty());
    // Each play applied is one bob was told of.
    for (const SavedGamePlay& play : m_Table->m_Relayed)
        EXPECT_TRUE(std::any_of(m_Peer->Relayed().begin(), m_Peer->Relayed().end(), [&](const qnp::CPaiOutPai& told) {
            return told.seat == play.seat &&
                   std::equal(play.cards.begin(), play.cards.end(), told.cards.begin(), told.cards.begin() + told.count);
        }));
    SendJson(R"({"proto":"reqlook","uid":0})");
    ASSERT_TRUE(ProcessUntil([&] { return !players.InTable(); })) << m_Server.ReadOutput();
    EXPECT_EQ(players.m_MasterUid, 0u);
    m_Table->m_Relayed.clear();  // the watched hand's plays; the own hand's are kept from here

    // Its own hand at seat 2 of another table, bob at seat 0 (so that a
    // person stays when the window quits and the hand is played to its end),
    // two computers.
    ASSERT_TRUE(ProcessUntil([&] { return m_Peer->Result().has_value(); }, 120000)) << m_Server.ReadOutput();
    const int bobJoins = m_Peer->CountJson("join_table");
    ASSERT_TRUE(m_Peer->SendJson(SitCommand(tables[1], 0)));
    ASSERT_TRUE(ProcessUntil([&] { return m_Peer->CountJson("join_table") > bobJoins; })) << m_Server.ReadOutput();
    SendJson(SitCommand(tables[1], WindowSeat));
    ASSERT_TRUE(ProcessUntil([&] { return players.InTable() && players.m_SeatAiLevel[1] != 0; }))
        << m_Server.ReadOutput();
    ASSERT_EQ(players.m_Seat, WindowSeat);
    const uint32_t uid = players.m_Self->m_Uid;
    start.uid = uid;
    ASSERT_TRUE(m_Form->SendGameMsg(&start));
    start.uid = m_Peer->Uid();
    ASSERT_TRUE(m_Peer->Send(start));
    ASSERT_TRUE(ProcessUntil([&] { return OwnEchoesFrom(0) >= 2; }, 60000)) << m_Server.ReadOutput();
    ASSERT_TRUE(m_Table->CallsOf("EndGame").empty());

    // The connection drops; the window reconnects and logs in by itself.
    const std::vector<SavedGamePlay> seenBeforeDrop = m_Table->m_Relayed;
    const CClientData::CardRow dealt = m_Table->m_Dealt;
    m_Table->ExpectRestore();
    m_Form->GetGameSocket()->Close(true);
    ASSERT_FALSE(IsLoggedIn(*m_Form));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form) && m_Table->m_RestoredHistory.has_value(); }, 60000))
        << m_Server.ReadOutput();
    EXPECT_TRUE(players.InTable());
    EXPECT_EQ(players.m_Seat, WindowSeat);
    EXPECT_EQ(players.m_MasterUid, 0u);
    EXPECT_EQ(players.m_SeatUid[0], uid);
    EXPECT_EQ(data.m_GameState, 2);
    // The history restored: the plays seen before the drop come first, in
    // order; in table seats.
    std::vector<uint8_t> restoredHistory;
    for (uint8_t entry : *m_Table->m_RestoredHistory)
        restoredHistory.push_back(static_cast<uint8_t>(((entry >> 6) + WindowSeat) % 4 << 6 | (entry & 0x3F)));
    const std::vector<uint8_t> historyBeforeDrop = HistoryOf(seenBeforeDrop);
    ASSERT_GE(restoredHistory.size(), historyBeforeDrop.size());
    EXPECT_TRUE(std::equal(historyBeforeDrop.begin(), historyBeforeDrop.end(), restoredHistory.begin()));
    // The own hand restored: the dealt cards less every card the seat played.
    std::vector<uint8_t> expectedHand(dealt.begin(), dealt.end());
    for (uint8_t entry : restoredHistory) {
        if ((entry >> 6) != WindowSeat || (entry & 0x3F) == 0)
            continue;
        auto card = std::find(expectedHand.begin(), expectedHand.end(), static_cast<uint8_t>(entry & 0x3F));
        ASSERT_NE(card, expectedHand.end()) << int(entry & 0x3F);
        *card = 0;
    }
    const CClientData::CardRow restoredHand = *m_Table->m_RestoredHand;
    EXPECT_EQ(Sorted({restoredHand.begin(), restoredHand.end()}), Sorted(expectedHand));

    // It plays on: one more own play comes back from the server.
    const size_t seenAtRejoin = m_Table->m_Relayed.size();
    ASSERT_TRUE(ProcessUntil([&] { return OwnEchoesFrom(seenAtRejoin) >= 1; }, 120000)) << m_Server.ReadOutput();
    ASSERT_TRUE(m_Table->CallsOf("EndGame").empty()) << "the hand ended before the quit";

    // What the window saw after the rejoin, read while its table still exists.
    const std::vector<SavedGamePlay> seenAfterRejoin(m_Table->m_Relayed.begin() + static_cast<long>(seenAtRejoin),
                                                     m_Table->m_Relayed.end());

    // Closing while the hand runs: the server asks, Yes quits, the window goes.
    m_Boxes.clear();
    m_Form->close();
    ASSERT_TRUE(ProcessUntil([&] { return m_Form->IsTornDown(); }, 30000)) << m_Server.ReadOutput();
    ASSERT_FALSE(m_Boxes.empty());
    EXPECT_EQ(m_Boxes.front().m_Caption, L"退出游戏");
    EXPECT_EQ(m_Boxes.front().m_Text, L"牌局正在进行，退出后由电脑代打，确定退出吗？");
    EXPECT_EQ(m_Boxes.front().m_Style & MB_YESNO, static_cast<UINT>(MB_YESNO));

    // A computer plays the seat to the hand's end with bob; the stored hand holds the
    // restored history, then what the window saw after it, nothing lost or
    // doubled.
    // The window's seat is a computer's now: the hand is found among bob's
    // by the window's dealt cards.
    std::optional<SavedGame> game;
    const auto dealtToWindow = [&](const SavedGame& saved) {
        for (size_t i = WindowSeat, slot = 0; i < saved.hand.deal.cards.size(); i += 4, ++slot) {
            if (slot >= dealt.size() || saved.hand.deal.cards[i] != dealt[slot])
                return false;
        }
        return true;
    };
    ASSERT_TRUE(ProcessUntil(
        [&] {
            CSavedGameStore saved;
            std::string error;
            if (!saved.Open(m_Home.root() + "/server/accounts.sqlite", error))
                return false;
            for (const SavedGameEntry& entry : saved.ListFor(m_Peer->Uid(), 10)) {
                std::optional<SavedGame> found = saved.Find(entry.saveId);
                if (found && dealtToWindow(*found)) {
                    game = std::move(found);
                    return true;
                }
            }
            return false;
        },
        120000))
        << m_Server.ReadOutput();
    ASSERT_GT(game->record.size(), SAVED_RECORD_FIXED_SIZE);
    const std::vector<uint8_t> storedHistory(game->record.begin() + SAVED_RECORD_FIXED_SIZE, game->record.end());
    std::vector<uint8_t> seenHistory = restoredHistory;
    const std::vector<uint8_t> afterRejoin = HistoryOf(seenAfterRejoin);
    seenHistory.insert(seenHistory.end(), afterRejoin.begin(), afterRejoin.end());
    ASSERT_GE(storedHistory.size(), seenHistory.size());
    EXPECT_TRUE(std::equal(seenHistory.begin(), seenHistory.end(), storedHistory.begin()));
    EXPECT_EQ(game->hand.uids[0], m_Peer->Uid());
}
