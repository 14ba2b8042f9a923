// A whole seeded hand at one server table with four people: three scripted
// clients over their own connections and the real main window, whose card
// table is a script playing its own turns (the lowest single when it leads;
// after a single the lowest single of a higher rank, else a pass; a refused
// pass is answered with the lowest single, a refused single with a pass). After the
// hand every client's own cards, the plays it was told of and their history
// bytes equal the saved game the server stored, no client saw another's
// cards, and the points and level each result gave are the ones stored.

#include "ScriptTable.h"
#include "RoomListing.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "server/account_store.h"
#include "server/saved_game_record.h"
#include "server/saved_game_store.h"
#include "table_peer.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

namespace {

constexpr uint8_t FACE_DOWN = 55;
constexpr int WINDOW_SEAT = 1;
constexpr std::array<int, 3> PEER_SEATS{0, 2, 3};

std::vector<SavedGamePlay> PlaysOf(const std::vector<qnp::CPaiOutPai>& relayed)
{
    std::vector<SavedGamePlay> plays;
    for (const qnp::CPaiOutPai& play : relayed)
        plays.push_back({static_cast<uint8_t>(play.seat),
                         std::vector<uint8_t>(play.cards.begin(), play.cards.begin() + play.count)});
    return plays;
}

// The plays as the record's history bytes: seat in the top two bits, one
// byte per card, a pass one byte with card 0.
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

bool SamePlays(const std::vector<SavedGamePlay>& a, const std::vector<SavedGamePlay>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SavedGamePlay& x, const SavedGamePlay& y) {
        return x.seat == y.seat && x.cards == y.cards;
    });
}

// What one client saw of the hand, in table seats.
struct SeenHand {
    std::string who;
    int seat = -1;
    uint32_t uid = 0;
    qnp::CGameKavrelStartPai deal;
    std::vector<SavedGamePlay> plays;
    int64_t points = 0;  // after the hand, as its result gave them
    int64_t level = 0;
};

class FourPlayersEndToEnd : public ::testing::Test {
protected:
    FourPlayersEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return 1; });
        ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(m_Server.AddAccount(PeerName(i), "pw-peer"));
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "2",
                                    "--deal-seed", "5150713"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        const std::string loginFile = m_Server.WriteLoginFile("ann", "pw-ann");

        TFormMainFrameOptions options = LoginOptions(loginFile);
        options.makeTable = [this](TFormMainFrame&) {
            auto made = std::make_unique<CScriptTable>(true);
            m_Table = made.get();
            return made;
        };
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        m_Table->Attach(*m_Form);
        m_Form->show();
        for (int i = 0; i < 3; ++i) {
            m_Peers.push_back(std::make_unique<CTablePeer>(PeerName(i), "pw-peer"));
            m_Peers.back()->Connect(m_Server.Ports().game);
        }
        ASSERT_TRUE(ProcessUntil([&] {
            return IsLoggedIn(*m_Form) &&
                   std::all_of(m_Peers.begin(), m_Peers.end(), [](const auto& peer) { return peer->LoggedIn(); });
        })) << m_Server.ReadOutput();
    }

    void TearDown() override { SetMessageBoxAutoAnswer({}); }

    static std::string PeerName(int index) { return "peer" + std::to_string(index); }

    void SendJson(const std::string& text) { ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, text + "\n")); }

    // The first table of the room's listing.
    int FirstTable()
    {
        return FirstTableOfTheRoom([this](const std::string& json) { SendJson(json); });
    }

    static std::string SitCommand(int table, int seat)
    {
        return R"({"proto":"sitclk","id":)" + std::to_string(table) + R"(,"sit":)" + std::to_string(seat) + "}";
    }

    // All four sit at one table, say they are ready and play the hand to
    // every result; the server's records are kept once the table's players
    // heard of the new standings.
    void PlayHand()
    {
        const int table = FirstTable();
        ASSERT_GE(table, 0);
        SendJson(SitCommand(table, WINDOW_SEAT));
        CPlayerList& players = *m_Form->GetPlayerList();
        ASSERT_TRUE(ProcessUntil([&] { return players.InTable(); })) << m_Server.ReadOutput();
        for (size_t i = 0; i < m_Peers.size(); ++i) {
            ASSERT_TRUE(m_Peers[i]->SendJson(SitCommand(table, PEER_SEATS[i])));
            ASSERT_TRUE(ProcessUntil([&] { return m_Peers[i]->Seat() == PEER_SEATS[i]; })) << m_Server.ReadOutput();
        }
        ASSERT_TRUE(ProcessUntil([&] { return players.m_TableUsers.size() == 4; })) << m_Server.ReadOutput();
        EXPECT_EQ(players.m_Seat, WINDOW_SEAT);

        qnp::CGameClientStart start;
        start.uid = players.m_Self->m_Uid;
        ASSERT_TRUE(m_Form->SendGameMsg(&start));
        for (const auto& peer : m_Peers) {
            start.uid = peer->Uid();
            ASSERT_TRUE(peer->Send(start));
        }
        ASSERT_TRUE(ProcessUntil(
            [&] {
                return !m_Table->CallsOf("EndGame").empty() &&
                       std::all_of(m_Peers.begin(), m_Peers.end(), [](const auto& peer) {
                           return peer->Result().has_value() && peer->CountJson("tbplayerupd") >= 4;
                       });
            },
            120000))
            << m_Server.ReadOutput();
    }

    std::vector<SeenHand> SeenHands()
    {
        std::vector<SeenHand> seen;
        const CPlayerList& players = *m_Form->GetPlayerList();
        const CGameData& own = players.m_Self->m_GameData;
        seen.push_back({"window", players.m_Seat, players.m_Self->m_Uid, m_Table->m_Deal, m_Table->m_Relayed,
                        own.m_Items[CGameData::Jf], own.m_Items[CGameData::Dw]});
        for (const auto& peer : m_Peers) {
            EXPECT_TRUE(peer->Deal().has_value());
            seen.push_back({"peer at " + std::to_string(peer->Seat()), peer->Seat(), peer->Uid(),
                            peer->Deal().value_or(qnp::CGameKavrelStartPai{}), PlaysOf(peer->Relayed()),
                            peer->Result()->seatValue[0], peer->Result()->seatValue[1]});
        }
        return seen;
    }

    void CloseAll()
    {
        m_Form->close();
        ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        m_Peers.clear();
        m_Server.Stop();
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Form;
    CScriptTable* m_Table = nullptr;  // owned by m_Form
    std::vector<std::unique_ptr<CTablePeer>> m_Peers;
};

}  // namespace

TEST_F(FourPlayersEndToEnd, EveryClientsViewOfAFourPersonHandIsTheStoredSavedGame)
{
    PlayHand();
    const std::vector<SeenHand> seen = SeenHands();
    CloseAll();

    CSavedGameStore saved;
    std::string error;
    ASSERT_TRUE(saved.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
    const std::vector<SavedGameEntry> games = saved.ListFor(seen[0].uid, 10);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_FALSE(games[0].computerSeat);
    const std::optional<SavedGame> game = saved.Find(games[0].saveId);
    ASSERT_TRUE(game.has_value());
    const SavedGameHand& hand = game->hand;
    const std::vector<SavedGamePlay> storedPlays = ReadSavedGamePlays(game->record);
    ASSERT_GT(game->record.size(), SAVED_RECORD_FIXED_SIZE);
    const std::vector<uint8_t> storedHistory(game->record.begin() + SAVED_RECORD_FIXED_SIZE, game->record.end());
    ASSERT_FALSE(storedPlays.empty());

    CAccountStore accounts;
    ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
    for (const SeenHand& client : seen) {
        SCOPED_TRACE(client.who);
        ASSERT_GE(client.seat, 0);
        ASSERT_LE(client.seat, 3);
        EXPECT_EQ(hand.uids[client.seat], client.uid);
        EXPECT_EQ(client.deal.firstSeat, hand.deal.firstSeat);
        // Its own 27 cards are the stored deal's; every other card it was shown face down.
        int ownCards = 0;
        for (size_t i = 0; i < hand.deal.cards.size(); ++i) {
            if (static_cast<int>(i % 4) == client.seat) {
                EXPECT_EQ(client.deal.cards[i], hand.deal.cards[i]) << i;
                ownCards += client.deal.cards[i] >= 1 && client.deal.cards[i] <= 54;
            } else if (!(hand.deal.faceUp && i == hand.deal.faceUpIndex)) {
                EXPECT_EQ(client.deal.cards[i], FACE_DOWN) << i;
            }
        }
        EXPECT_EQ(ownCards, 27);
        EXPECT_TRUE(SamePlays(client.plays, storedPlays))
            << client.plays.size() << " plays seen, " << storedPlays.size() << " stored";
        EXPECT_EQ(HistoryOf(client.plays), storedHistory);

        EXPECT_EQ(hand.points[client.seat], client.points);
        EXPECT_EQ(int64_t{hand.levels[client.seat]}, client.level);
        CGameData stored;
        stored.ParseText(accounts.GameDataText(client.uid));
        EXPECT_EQ(stored.m_Items[CGameData::Jf], client.points);
        EXPECT_EQ(stored.m_Items[CGameData::Dw], client.level);
        EXPECT_EQ(stored.m_Items[CGameData::Win] + stored.m_Items[CGameData::Lose] + stored.m_Items[CGameData::Draw],
                  1);
    }
    // The seeded hand has every seat play cards, so each client's plays
    // went through the server's checks and relay.
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_TRUE(std::any_of(storedPlays.begin(), storedPlays.end(), [&](const SavedGamePlay& play) {
            return play.seat == seat && !play.cards.empty();
        })) << seat;
    }
    EXPECT_EQ(storedPlays.front().seat, hand.deal.firstSeat);
    EXPECT_FALSE(storedPlays.front().cards.empty());
}
