// What a hand's end tells a player is stored first, whatever kills the
// server after. A hand's standing and its saved game are kept together: a
// server killed at the moment the standing of a hand is written, before its
// saved game, leaves neither behind; after the restart the player's counted
// games and its saved games agree, and the next hand keeps both. A
// placement match's result is stored before it is told: a server killed
// right after keeps the match's progress.

#include "ServerProcess.h"
#include "qnp/messages_game.h"
#include "server/account_store.h"
#include "server/player_values.h"
#include "server/saved_game_store.h"
#include "server/table_messages.h"
#include "table_peer.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const char* const FAULT_SWITCH = "TESSORAN_FAULT_AT";

class HandStoreEndToEnd : public ::testing::Test {
protected:
    HandStoreEndToEnd() : m_Server((EnsureApplication(), m_Home.root()), TESSORAN_FAULT_SERVER) {}

    void TearDown() override { unsetenv(FAULT_SWITCH); }

    // The person sits alone at the room's first table (computers at the
    // other seats), says it is ready and plays until the hand's result.
    void PlayHandAlone(CTablePeer& peer)
    {
        ASSERT_TRUE(peer.SendJson(R"({"proto":"sitclk","id":0,"sit":0})"));
        ASSERT_TRUE(ProcessUntil([&] { return peer.Seat() == 0; })) << m_Server.ReadOutput();
        qnp::CGameClientStart start;
        start.uid = peer.Uid();
        ASSERT_TRUE(peer.Send(start));
    }

    // Games the standing counts and saved games kept for uid, read from the
    // stores as the server left them.
    std::pair<int64_t, size_t> StoredHands(uint32_t uid)
    {
        std::string error;
        CAccountStore accounts;
        EXPECT_TRUE(accounts.Open(m_Server.DataFolder() + "/accounts.sqlite", error)) << error;
        const CGameDataItems items = CGameDataItems::FromText(accounts.GameDataText(uid));
        CSavedGameStore saved;
        EXPECT_TRUE(saved.Open(m_Server.DataFolder() + "/accounts.sqlite", error)) << error;
        return {items.Get("wi") + items.Get("lo") + items.Get("dr"), saved.ListFor(uid, 100).size()};
    }

    TempHome m_Home;
    CServerProcess m_Server;
};

}  // namespace

TEST_F(HandStoreEndToEnd, AServerKilledBetweenAHandsStandingAndItsSavedGameKeepsNeither)
{
    ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
    const std::vector<std::string> fast = {"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "2"};
    setenv(FAULT_SWITCH, "hand-standing-written", 1);
    ASSERT_TRUE(m_Server.Start(fast)) << m_Server.Output();
    uint32_t uid = 0;
    {
        CTablePeer ann("ann", "pw-ann");
        ann.Connect(m_Server.Ports().game);
        ASSERT_TRUE(ProcessUntil([&] { return ann.LoggedIn(); })) << m_Server.ReadOutput();
        uid = ann.Uid();
        PlayHandAlone(ann);
        ASSERT_TRUE(ProcessUntil([&] { return !m_Server.Running(); }, 120000))
            << "the hand's end kills the server\n" << m_Server.ReadOutput();
        EXPECT_FALSE(ann.Result().has_value()) << "killed before the result was told";
    }
    const auto [counted, saved] = StoredHands(uid);
    EXPECT_EQ(counted, static_cast<int64_t>(saved)) << "both or neither";
    EXPECT_EQ(saved, 0u);

    // Restarted on the same stores, the next hand keeps both.
    unsetenv(FAULT_SWITCH);
    ASSERT_TRUE(m_Server.Start(fast)) << m_Server.Output();
    CTablePeer ann("ann", "pw-ann");
    ann.Connect(m_Server.Ports().game);
    ASSERT_TRUE(ProcessUntil([&] { return ann.LoggedIn(); })) << m_Server.ReadOutput();
    PlayHandAlone(ann);
    ASSERT_TRUE(ProcessUntil([&] { return ann.Result().has_value(); }, 120000)) << m_Server.ReadOutput();
    m_Server.Stop();
    const auto [countedAfter, savedAfter] = StoredHands(uid);
    EXPECT_EQ(countedAfter, 1);
    EXPECT_EQ(savedAfter, 1u);
}

TEST_F(HandStoreEndToEnd, APlacementResultToldIsKeptByAServerKilledRightAfter)
{
    ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
    ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "2",
                                "--game-settings",
                                std::string(TESSORAN_SOURCE_DIR) + "/assets/server-settings/gamesettings.json"}))
        << m_Server.Output();
    CTablePeer ann("ann", "pw-ann");
    ann.Connect(m_Server.Ports().game);
    ASSERT_TRUE(ProcessUntil([&] { return ann.LoggedIn() && ann.CountJson("dingduansai_info") == 1; }))
        << m_Server.ReadOutput();
    qnp::CGameClientStart start;
    start.uid = ann.Uid();
    start.option = 20;  // the settings' placement status id
    ASSERT_TRUE(ann.Send(start));
    ASSERT_TRUE(ProcessUntil([&] { return ann.Result().has_value(); }, 60000)) << m_Server.ReadOutput();
    m_Server.Kill();

    std::string error;
    CAccountStore accounts;  // its tables first, as the server opens them
    CPlayerValues values;
    const std::string path = m_Server.DataFolder() + "/accounts.sqlite";
    ASSERT_TRUE(accounts.Open(path, error) && values.Open(path, error)) << error;
    const std::optional<PlacementRun> kept = values.RunningPlacement(ann.Uid());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->played, 1);
    EXPECT_EQ(1000 - kept->score, static_cast<int64_t>(ann.Result()->seatValue[3])) << "the score told";
}
