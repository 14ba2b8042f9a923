// A whole offline hand by clicks: the real main window under the offscreen
// platform, no login, its rules engine seeded and on a clock the test moves. The test clicks Start through the engine widget, waits out
// the deal, and on each own turn clicks the cards of a play the rules propose
// at their places on the table and then the play button (or the pass
// button), until the hand ends; then every card has been played at most once
// and the rest is still in the hands, the engine's result is shown, and the
// window is saved as a picture.

#include "table_hand_clicker.h"

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/MainWindowTimers.h"
#include "qnp/streams.h"
#include "rules/engine_clock.h"
#include "rules/engine_random.h"
#include "tests/util/temp_home.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr uint32_t DealSeed = 20261213;

class CSteppedEngineClock : public IEngineClock {
public:
    uint64_t GetMilliseconds() override { return m_Milliseconds; }
    uint64_t m_Milliseconds = 0;
};

class OfflineHand {
public:
    OfflineHand()
    {
        TFormMainFrameOptions options;
        options.programFolder = BuiltProgramFolder();
        options.workArea = [] { return PlacementRect{0, 0, 1280, 800}; };
        options.startFramePump = false;
        options.startupLogin = false;
        m_Form = std::make_unique<TFormMainFrame>(options);
        m_Form->setWindowState(Qt::WindowNoState);
        m_Form->resize(1280, 800);
        m_Form->show();
        QApplication::processEvents();
        m_Data = m_Form->GetClientData();
        m_Hge = m_Form->GetHgeData();
        m_Table = dynamic_cast<CTableServices*>(m_Form->GetTable());
        if (m_Table)
            m_Clicker = std::make_unique<CTableClicker>(*m_Hge, *m_Data, *m_Table);
        // The engine's messages take the window's own route; the test keeps
        // a copy of each.
        CKavrelLogic& engine = m_Data->m_LocalGame;
        // A seeded deal on an engine clock the test moves.
        auto clock = std::make_unique<CSteppedEngineClock>();
        m_EngineClock = clock.get();
        engine.SetSources(std::move(clock), std::make_unique<CRuntimeRandom>(DealSeed));
        engine.SetPacketSink([this](const uint8_t* data, size_t length) {
            m_Packets.emplace_back(data, data + length);
            SendMessage(m_Form->GetHandle(), WM_LOCAL_PACKET, reinterpret_cast<WPARAM>(data),
                        static_cast<LPARAM>(length));
        });
    }
    ~OfflineHand()
    {
        m_Form->close();
        ProcessUntil([this] { return m_Form->IsTornDown(); }, 5000);
    }

    std::vector<qnp::CPaiOutPai> EnginePlays() const
    {
        std::vector<qnp::CPaiOutPai> plays;
        for (const std::vector<uint8_t>& packet : m_Packets) {
            if ((packet[0] | packet[1] << 8) != qnp::PID_PAI_OUTPAI)
                continue;
            qnp::bistream in(packet.data() + 2, packet.size() - 2);
            plays.emplace_back().read(in);
        }
        return plays;
    }
    size_t PacketsOf(uint16_t id) const
    {
        return static_cast<size_t>(std::count_if(m_Packets.begin(), m_Packets.end(), [id](const auto& packet) {
            return (packet[0] | packet[1] << 8) == id;
        }));
    }

    std::unique_ptr<TFormMainFrame> m_Form;
    CClientData* m_Data = nullptr;
    CHgeData* m_Hge = nullptr;
    CTableServices* m_Table = nullptr;
    std::unique_ptr<CTableClicker> m_Clicker;
    CSteppedEngineClock* m_EngineClock = nullptr;  // owned by the engine
    std::vector<std::vector<uint8_t>> m_Packets;
};

}  // namespace

TEST(TableOfflineHand, AWholeHandPlayedByClicksEndsWithTheEnginesResult)
{
    EnsureApplication();
    TempHome home;
    OfflineHand game;
    ASSERT_NE(game.m_Table, nullptr);
    CTableClicker& clicker = *game.m_Clicker;
    CClientData& data = *game.m_Data;
    CHgeData& hge = *game.m_Hge;
    ASSERT_FALSE(data.m_Online);
    ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonStart]->IsVisible());

    clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonStart]);
    ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 1; }, 5000)) << "the start was not echoed";
    EXPECT_EQ(game.PacketsOf(qnp::PID_GAME_CLIENT_START), 1u);
    // Half way through the deal: the deck in the middle, the hands filling.
    ASSERT_TRUE(ProcessUntil([&] { return data.m_DealtCount >= 50 || data.m_GameState == 2; }, 10000));
    hge.m_Engine->System_Start();
    const std::wstring dealFrame =
        QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/offline-hand-deal.png").toStdWString();
    EXPECT_TRUE(hge.m_Engine->System_Snapshot(dealFrame.c_str()));
    ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 2; }, 10000)) << "the deal did not finish";
    EXPECT_EQ(CountCards(data.m_Hands[0].data(), 27), 27);

    // The engine's clock moves 50 ms per pass of the event loop, but not while
    // the deal is shown: the engine's messages are not held back during the
    // animation, and its pacing keeps the computer seats' first move beyond it.
    const auto waitWithEngine = [&](const std::function<bool()>& done, int boundMs) {
        return ProcessUntil(
            [&] {
                if (data.m_GameState != 1)
                    game.m_EngineClock->m_Milliseconds += 50;
                return done();
            },
            boundMs);
    };
    int ownPlays = 0, ownPasses = 0;
    const auto handOver = [&] { return data.m_GameState != 2 && data.m_GameState != 1; };
    while (!handOver()) {
        ASSERT_TRUE(waitWithEngine([&] { return handOver() || clicker.OwnTurn(); }, 60000))
            << "the hand got stuck: state " << data.m_GameState << ", turn " << data.m_TurnSeat << ", engine turn "
            << data.m_LocalGame.GetTurn() << ", play button shown " << hge.m_Buttons[CHgeData::ButtonOut]->IsVisible()
            << ", engine playing " << data.m_LocalGame.IsPlaying() << ", plays " << game.EnginePlays().size()
            << ", pending " << data.m_PendingPlay.nextSeat << ", dealt " << data.m_DealtCount;
        if (handOver())
            break;
        const std::vector<int> cardSlots = clicker.ProposedSlots();
        const size_t playsBefore = game.EnginePlays().size();
        if (cardSlots.empty()) {
            ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonCancel]->IsVisible());
            clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonCancel]);
            ++ownPasses;
        } else {
            for (int slot : cardSlots)
                clicker.ClickHandCard(slot);
            const std::vector<int> selected = clicker.SelectedSlots();
            std::vector<int> wanted = cardSlots;
            std::sort(wanted.begin(), wanted.end());
            ASSERT_EQ(selected, wanted) << "a click did not reach its card";
            ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonOut]->IsEnabled());
            clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonOut]);
            ++ownPlays;
        }
        // The engine echoed the own play (or pass) and nothing stays pending.
        ASSERT_TRUE(waitWithEngine([&] { return game.EnginePlays().size() > playsBefore; }, 5000));
        EXPECT_EQ(data.m_PendingPlay.nextSeat, 0);
    }
    EXPECT_GT(ownPlays, 0);

    // Every card of the deal was played at most once; what was not played is
    // still in the engine's hands.
    std::map<int, int> played;
    for (const qnp::CPaiOutPai& play : game.EnginePlays()) {
        for (int i = 0; i < play.count; ++i)
            ++played[play.cards[i]];
    }
    std::map<int, int> left;
    for (int seat = 0; seat < 4; ++seat) {
        CardCode cards[27] = {};
        const int count = data.m_LocalGame.GetHand(seat, cards);
        for (int i = 0; i < count; ++i)
            ++left[cards[i]];
    }
    for (int code = 1; code <= 54; ++code)
        EXPECT_EQ(played[code] + left[code], 2) << "card " << code;

    // The engine's result is shown and the game is over.
    ASSERT_TRUE(waitWithEngine([&] { return game.PacketsOf(qnp::PID_GAME_KAVREL_RESULT) == 1; }, 10000));
    ASSERT_TRUE(ProcessUntil([&] { return hge.m_ResultBox->IsVisible() && data.m_GameState == 0; }, 10000));
    EXPECT_TRUE(hge.m_Buttons[CHgeData::ButtonStart]->IsVisible());

    // A few frames let the result box fade in.
    for (int frame = 0; frame < 40; ++frame) {
        QThread::msleep(30);
        hge.m_Engine->System_Start();
        QApplication::processEvents();
    }
    const QImage window = game.m_Form->grab().toImage();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/offline-hand-end.png")));
    std::printf("own plays %d, own passes %d, engine plays %zu\n", ownPlays, ownPasses, game.EnginePlays().size());
}
