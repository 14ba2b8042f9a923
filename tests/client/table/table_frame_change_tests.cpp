// What a frame of the table draws: only where it changed (the turn clock's
// bar), with the pixels a whole redraw gives; nothing for a pointer that
// moves over the felt, and little for one that hovers a button.

#include "table_fixture.h"

#include "platform/hge/engineextras.h"
#include "scene/CTimeLed.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using hgecore::CPixelRect;

// The window's drawn rectangle, a pixel wider on each side (bilinear edges).
CPixelRect AroundWindow(const CHgeWindow* window)
{
    return {int(window->GetScreenX()) - 1, int(window->GetScreenY()) - 1,
            int(window->GetScreenX() + window->GetScreenWidth()) + 2,
            int(window->GetScreenY() + window->GetScreenHeight()) + 2};
}

bool Inside(const CPixelRect& inner, const CPixelRect& outer)
{
    return inner.m_Left >= outer.m_Left && inner.m_Top >= outer.m_Top && inner.m_Right <= outer.m_Right
        && inner.m_Bottom <= outer.m_Bottom;
}

// The frame just drawn, drawn again whole from the same state.
QImage WholeRedraw(HGE* engine)
{
    Gfx_SetPartialFrames(engine, false);
    engine->System_Start();
    Gfx_SetPartialFrames(engine, true);
    return engine->Gfx_GetFrame();
}

// A seated player's own turn in the middle of a hand, its clock's bar running.
struct RunningClock : TableFixture {
    RunningClock()
    {
        EnsureApplication();
        built = Build();
        SetMidHand(clientData);
        players.m_TableIndex = 4;
        clientData.m_TurnStartTick = clock.GetTickCount();
        clientData.m_TurnDeadline = 20000;
        table.UpdateButtons();
    }
    bool built = false;
};

}  // namespace

TEST(TableFrameChange, AClockOnlyFrameDrawsOnlyTheClocksRectangleWithTheWholeRedrawsPixels)
{
    RunningClock f;
    ASSERT_TRUE(f.built);
    HGE* engine = f.hgeData.m_Engine;
    engine->System_Start();
    engine->System_Start();
    EXPECT_TRUE(Gfx_GetDrawnRects(engine).empty()) << "nothing changed";

    CHgeWindow* clockWindow = f.hgeData.m_TurnClocks[0];
    const CTimeLed* clock = CTimeLed::FromWindow(clockWindow);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        f.clock.Advance(1700);
        engine->System_Start();
        EXPECT_FLOAT_EQ(clock->GetProgress(), 1.0f - 0.085f * float(step));
        const std::vector<CPixelRect> rects = Gfx_GetDrawnRects(engine);
        ASSERT_FALSE(rects.empty());
        for (const CPixelRect& rect : rects)
            EXPECT_TRUE(Inside(rect, AroundWindow(clockWindow)))
                << rect.m_Left << "," << rect.m_Top << " - " << rect.m_Right << "," << rect.m_Bottom;
        const QImage partial = engine->Gfx_GetFrame();
        EXPECT_TRUE(partial == WholeRedraw(engine));
    }
}

// The table says when its clock's bar next looks different: every frame
// before that time draws nothing new, and the frame at it mostly does (the
// bar may move on by a row of its picture that looks like the one before).
TEST(TableFrameChange, TheClocksBarShowsNothingNewUntilTheTablesNextChange)
{
    RunningClock f;
    ASSERT_TRUE(f.built);
    HGE* engine = f.hgeData.m_Engine;
    engine->System_Start();
    engine->System_Start();
    ASSERT_TRUE(Gfx_GetDrawnRects(engine).empty());

    int shownChanges = 0;
    for (int change = 0; change < 8; ++change) {
        SCOPED_TRACE(change);
        const std::optional<uint32_t> next = f.table.NextSceneChangeIn();
        ASSERT_TRUE(next.has_value());
        ASSERT_GT(*next, 0u);
        for (uint32_t ms = 1; ms < *next; ++ms) {
            f.clock.Advance(1);
            engine->System_Start();
            ASSERT_TRUE(Gfx_GetDrawnRects(engine).empty()) << ms << " ms of " << *next << " drew pixels anew";
        }
        f.clock.Advance(1);
        engine->System_Start();
        shownChanges += Gfx_GetDrawnRects(engine).empty() ? 0 : 1;
    }
    EXPECT_GE(shownChanges, 4) << "frames at times the bar does not move";

    // The turn's last change: its end, where the face goes.
    f.clock.SetTickCount(f.clientData.m_TurnStartTick + f.clientData.m_TurnDeadline - 1);
    engine->System_Start();
    EXPECT_EQ(f.table.NextSceneChangeIn(), 1u);
    f.clock.Advance(1);
    engine->System_Start();
    EXPECT_FALSE(Gfx_GetDrawnRects(engine).empty());
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::nullopt);
}

TEST(TableFrameChange, APointerOverTheFeltDrawsNothingAndAHoveredButtonOnlyItself)
{
    RunningClock f;
    ASSERT_TRUE(f.built);
    f.clientData.m_TurnDeadline = 0;  // the bar stands still
    HGE* engine = f.hgeData.m_Engine;
    engine->System_Start();
    engine->System_Start();
    ASSERT_TRUE(Gfx_GetDrawnRects(engine).empty());

    // Across the felt between the seats: nothing hovered, nothing drawn.
    const CHgeWindow* root = f.hgeData.m_Root;
    for (int step = 0; step < 5; ++step) {
        f.Send(WM_MOUSEMOVE, 0,
               TableFixture::Point(int(root->GetWidth() * 0.3f) + 3 * step, int(root->GetHeight() * 0.45f) + step));
        engine->System_Start();
        EXPECT_TRUE(Gfx_GetDrawnRects(engine).empty()) << step;
    }

    // Onto a button: what changes is the button and its tip, nothing else.
    CHgeWindow* button = f.hgeData.m_Buttons[CHgeData::ButtonLookPrevious];
    ASSERT_TRUE(button->IsVisible());
    f.Send(WM_MOUSEMOVE, 0, TableFixture::Over(button));
    engine->System_Start();
    const std::vector<CPixelRect> rects = Gfx_GetDrawnRects(engine);
    ASSERT_FALSE(rects.empty());
    int64_t area = 0;
    for (const CPixelRect& rect : rects)
        area += rect.Area();
    EXPECT_LT(area * 4, int64_t(root->GetWidth() * root->GetHeight()));
}

// The own line's bar and buttons are placed by the text layer after the tree
// has drawn them: a frame that moves them asks for one more, so that the
// last frame, which stays on screen, shows them around the line as it is.
TEST(TableFrameChange, AFrameThatMovesTheOwnLinesBarAndButtonsAsksForOneMore)
{
    TableFixture f;
    EnsureApplication();
    ASSERT_TRUE(f.Build());
    f.clientData.m_Online = true;
    f.clientData.m_SeatLines[0] = L"bob 新兵0分";
    HGE* engine = f.hgeData.m_Engine;
    engine->System_Start();
    engine->System_Start();
    ASSERT_EQ(f.table.NextSceneChangeIn(), std::nullopt) << "at rest";

    f.clientData.m_SeatLines[0] = L"游客1 新兵0分 内力:0 月修炼:0 月积分:0";
    engine->System_Start();
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::optional<uint32_t>(0));
    const CHgeWindow& bar = *f.hgeData.m_Bars[0];
    const float barRight = bar.GetScreenX() + bar.GetScreenWidth();
    engine->System_Start();
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::nullopt) << "nothing moved in the second frame";
    EXPECT_FLOAT_EQ(bar.GetScreenX() + bar.GetScreenWidth(), barRight);
}
