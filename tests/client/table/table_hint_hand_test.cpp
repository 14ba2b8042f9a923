// The seeded offline hand played again with every own play chosen by the
// hint: the real main window with the program folder's card-hint library,
// its rules engine seeded and on a clock the test moves. On each own turn
// the test clicks the hint button (or, when the own seat leads and the
// button is off, runs the hint command itself), steps to the next
// suggestion until the play button takes the selection, and clicks it; a
// hint without suggestion passes by itself. The engine accepts every play
// and the hand ends with its result.

#include "table_hand_clicker.h"

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/MainWindowTimers.h"
#include "qnp/streams.h"
#include "rules/engine_clock.h"
#include "rules/engine_random.h"
#include "tests/util/temp_home.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr uint32_t DealSeed = 20261213;

class CSteppedEngineClock : public IEngineClock {
public:
    uint64_t GetMilliseconds() override { return m_Milliseconds; }
    uint64_t m_Milliseconds = 0;
};

}  // namespace

TEST(TableHintHand, EveryOwnPlayChosenByTheHint)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrameOptions options;
    options.programFolder = BuiltProgramFolder();
    options.workArea = [] { return PlacementRect{0, 0, 1280, 800}; };
    options.startFramePump = false;
    options.startupLogin = false;
    TFormMainFrame form(options);
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    CClientData& data = *form.GetClientData();
    CHgeData& hge = *form.GetHgeData();
    auto* table = dynamic_cast<CTableServices*>(form.GetTable());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(data.m_CardTip.IsLoaded());
    CTableClicker clicker(hge, data, *table);

    std::vector<qnp::CPaiOutPai> enginePlays;
    auto clock = std::make_unique<CSteppedEngineClock>();
    CSteppedEngineClock* engineClock = clock.get();
    data.m_LocalGame.SetSources(std::move(clock), std::make_unique<CRuntimeRandom>(DealSeed));
    data.m_LocalGame.SetPacketSink([&](const uint8_t* bytes, size_t length) {
        if ((bytes[0] | bytes[1] << 8) == qnp::PID_PAI_OUTPAI) {
            qnp::bistream in(bytes + 2, length - 2);
            enginePlays.emplace_back().read(in);
        }
        SendMessage(form.GetHandle(), WM_LOCAL_PACKET, reinterpret_cast<WPARAM>(bytes), static_cast<LPARAM>(length));
    });
    const auto waitWithEngine = [&](const std::function<bool()>& done, int boundMs) {
        return ProcessUntil(
            [&] {
                if (data.m_GameState != 1)
                    engineClock->m_Milliseconds += 50;
                return done();
            },
            boundMs);
    };

    clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonStart]);
    ASSERT_TRUE(waitWithEngine([&] { return data.m_GameState == 2; }, 20000)) << "the deal did not finish";

    int hintPlays = 0, hintPasses = 0, leads = 0;
    const auto handOver = [&] { return data.m_GameState != 2 && data.m_GameState != 1; };
    while (!handOver()) {
        ASSERT_TRUE(waitWithEngine([&] { return handOver() || clicker.OwnTurn(); }, 60000))
            << "state " << data.m_GameState << ", turn " << data.m_TurnSeat;
        if (handOver())
            break;
        const size_t playsBefore = enginePlays.size();
        CHgeWindow* tips = hge.m_Buttons[CHgeData::ButtonTips];
        const bool leading = !table->HasPlayToBeat();
        ASSERT_EQ(tips->IsVisible() && tips->IsEnabled(), !leading);
        // At most one round through the kept suggestions.
        for (int press = 0; press < 256 && enginePlays.size() == playsBefore; ++press) {
            if (leading)
                table->ShowHint();
            else
                clicker.ClickWindow(tips);
            if (enginePlays.size() != playsBefore)
                break;  // no suggestion: the hint passed
            if (hge.m_Buttons[CHgeData::ButtonOut]->IsEnabled()) {
                clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonOut]);
                break;
            }
            ASSERT_LT(press, 255) << "no suggestion could be played";
        }
        ASSERT_TRUE(waitWithEngine([&] { return enginePlays.size() > playsBefore; }, 5000));
        if (enginePlays[playsBefore].count == 0)
            ++hintPasses;
        else
            ++hintPlays;
        leads += leading ? 1 : 0;
        EXPECT_EQ(data.m_PendingPlay.nextSeat, 0);
    }
    EXPECT_GT(hintPlays, 0);
    EXPECT_GT(leads, 0);

    // Every card of the deal was played at most once.
    std::map<int, int> played;
    for (const qnp::CPaiOutPai& play : enginePlays) {
        for (int i = 0; i < play.count; ++i)
            ++played[play.cards[i]];
    }
    for (int code = 1; code <= 54; ++code)
        EXPECT_LE(played[code], 2) << "card " << code;
    ASSERT_TRUE(waitWithEngine([&] { return hge.m_ResultBox->IsVisible() && data.m_GameState == 0; }, 20000));
    std::printf("hint plays %d (leads %d), hint passes %d, engine plays %zu\n", hintPlays, leads, hintPasses,
                enginePlays.size());
    data.m_LocalGame.SetPacketSink({});
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 5000);
}
