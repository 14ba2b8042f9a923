// The table's scene build and teardown: the window tree, the buttons, the
// card sprite table, and the scene without images or without an engine.

#include "table_fixture.h"

#include "client/table/CardSpriteTable.h"
#include "client/table/TableButtonTable.h"
#include "platform/core/qtstrings.h"
#include "platform/hge/hgesprite.h"
#include "scene/CGDigital.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWAProgressHorizontal.h"
#include "scene/CHWATextBox.h"
#include "scene/CTimeLed.h"
#include "scene/GfxFont.h"
#include "tests/client/main/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

// Walks the window tree depth first and appends each window before its children, so the root comes
// first and every descendant follows its parent.
void Collect(CHgeWindow* window, std::vector<CHgeWindow*>& all)
{
    all.push_back(window);
    for (CHgeWindow* child : window->GetChildren())
        Collect(child, all);
}

// Returns an empty list for a null root, which is the state a scene that never built or was
// destroyed leaves behind.
std::vector<CHgeWindow*> TreeOf(CHgeWindow* root)
{
    std::vector<CHgeWindow*> all;
    if (root)
        Collect(root, all);
    return all;
}

// The index among its parent's children.
size_t ChildIndex(const CHgeWindow* window)
{
    // Assumes the window has a parent; the index is the window's position in that parent's child
    // list.
    const CHgeWindowList& siblings = window->GetParent()->GetChildren();
    return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), window) - siblings.begin());
}

}  // namespace

// The counts below add up to the total: 26 + 1 + 34 + 108 × 4 + 1 = 494 windows, root included.
TEST(TableSceneBuild, TheTreeHas494WindowsByKindParentAndTag)
{
    TableFixture f;
    ASSERT_TRUE(f.Build());
    const CHgeData& d = f.hgeData;
    const std::vector<CHgeWindow*> all = TreeOf(d.m_Root);
    EXPECT_EQ(all.size(), 494u);
    std::map<int, int> kinds;
    for (const CHgeWindow* window : all)
        ++kinds[window->GetId()];
    // The three 108s for kinds 3, 4 and 5 are the 4 seats × 27 slots of hand, played and
    // previous-trick windows checked below. Kind 6 counts the 108 deal cards, and kind 2 counts
    // the 34 buttons of the next test.
    EXPECT_EQ(kinds, (std::map<int, int>{{0, 26}, {1, 1}, {2, 34}, {3, 108}, {4, 108}, {5, 108}, {6, 108}, {11, 1}}));

    // The root's children in drawing order.
    std::vector<std::wstring> rootOrder;
    for (const CHgeWindow* child : d.m_Root->GetChildren()) {
        // Consecutive children of one name collapse into a single entry, so a run of same-named
        // pictures counts once. Kind 2 is always pushed, so each button keeps its own entry, which
        // fixes the indices checked next.
        if (rootOrder.empty() || rootOrder.back() != child->GetName() || child->GetId() == 2)
            rootOrder.push_back(child->GetName());
    }
    ASSERT_GE(rootOrder.size(), 10u);
    EXPECT_EQ(rootOrder[0], L"background system message");
    EXPECT_EQ(rootOrder[1], L"virtual desktop");
    EXPECT_EQ(rootOrder[2], L"challenge button tip");
    EXPECT_EQ(rootOrder[5], L"pai num");
    EXPECT_EQ(rootOrder[6], L"button table");
    EXPECT_EQ(rootOrder[7], L"button leave");
    EXPECT_EQ(rootOrder[8], L"button look prev");
    EXPECT_EQ(rootOrder.back(), L"fly syste message box");
    // Counts every root child, collapsed runs included: the groups sum to 43.
    EXPECT_EQ(d.m_Root->GetChildren().size(), 1u + 1 + 3 + 4 + 25 + 4 + 1 + 2 + 1 + 1);

    // Card windows: kind, tag, parent, and the own seat's drawn last.
    for (int seat = 0; seat < 4; ++seat) {
        for (int slot = 0; slot < 27; ++slot) {
            for (const auto* rows : {&d.m_HandCards, &d.m_PlayedCards, &d.m_PreviousTrick}) {
                const CHgeWindow* window = (*rows)[seat][slot];
                ASSERT_NE(window, nullptr);
                // The tag packs seat and slot: seat 2, slot 5 gives 2 × 256 + 5 = 517.
                EXPECT_EQ(window->GetTag(), seat * 256 + slot);
                EXPECT_EQ(window->GetParent(), d.m_Desktop);
            }
        }
    }
    EXPECT_EQ(d.m_HandCards[0][0]->GetId(), 3);
    EXPECT_EQ(d.m_PlayedCards[0][0]->GetId(), 4);
    EXPECT_EQ(d.m_PreviousTrick[0][0]->GetId(), 5);
    // Child order is drawing order, so a higher index is drawn later. Seat 0's hand comes after
    // seat 2's previous trick, seat 2's hand after seat 1's, and seat 1's after seat 3's. Seat 3's
    // hand starts the desktop at index 0.
    EXPECT_GT(ChildIndex(d.m_HandCards[0][0]), ChildIndex(d.m_PreviousTrick[2][26]));
    EXPECT_GT(ChildIndex(d.m_HandCards[2][0]), ChildIndex(d.m_PreviousTrick[1][26]));
    EXPECT_GT(ChildIndex(d.m_HandCards[1][0]), ChildIndex(d.m_PreviousTrick[3][26]));
    EXPECT_EQ(ChildIndex(d.m_HandCards[3][0]), 0u);
    // The deal cards come right after seat 0's last previous-trick card, as one block.
    EXPECT_EQ(ChildIndex(d.m_PreviousTrick[0][26]) + 1, ChildIndex(d.m_DealCards[0]));
    EXPECT_EQ(d.m_DealCards[107]->GetTag(), 107);
    EXPECT_EQ(d.m_DealCards[107]->GetId(), 6);
    EXPECT_FLOAT_EQ(d.m_HandCards[0][5]->GetOwnScale(), 0.7f);
    EXPECT_FLOAT_EQ(d.m_HandCards[2][5]->GetOwnScale(), 0.56f);
    EXPECT_FLOAT_EQ(d.m_HandCards[1][5]->GetOwnScale(), 0.49f);
    EXPECT_EQ(CHWAPicture::FromWindow(d.m_HandCards[1][3])->GetDrawMode(), 8);
    EXPECT_EQ(CHWAPicture::FromWindow(d.m_HandCards[2][3])->GetDrawMode(), 7);
    EXPECT_FLOAT_EQ(d.m_DealCards[3]->GetOwnScale(), 0.56f);

    // Creation flags: hidden until the table shows them.
    EXPECT_FALSE(d.m_DealCards[0]->IsVisible());
    EXPECT_FALSE(d.m_ResultBox->IsVisible());
    EXPECT_FALSE(d.m_FlyMessage->IsVisible());
    EXPECT_EQ(d.m_FlyMessage->GetAlpha(), 64);
    EXPECT_FALSE(d.m_UpdateBar->IsVisible());
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_FALSE(d.m_ReadyHands[seat]->IsVisible());
        EXPECT_FALSE(d.m_SeatBars[seat]->IsVisible());
        EXPECT_EQ(d.m_CardsLeft[seat]->IsVisible(), seat != 0);
        EXPECT_FALSE(d.m_CardsLeft[seat]->IsEnabled());
        EXPECT_EQ(d.m_TurnClocks[seat]->GetName(), L"virtual time led");
        EXPECT_EQ(CTimeLed::FromWindow(d.m_TurnClocks[seat])->GetSeconds(), 99);
    }
    EXPECT_EQ(CGDigital::FromWindow(d.m_CardsLeft[1])->GetDigitText(), "0");
    for (const CHgeWindow* tip : d.m_TipPictures)
        EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(d.m_Bars[0]->GetName(), L"pg2test");
    EXPECT_EQ(d.m_Bars[1], nullptr);
    EXPECT_EQ(d.m_Bars[2]->GetName(), L"challenge_jf");
    EXPECT_EQ(d.m_Bars[3]->GetName(), L"challenge_jf");
    EXPECT_EQ(d.m_BackgroundMessage->GetId(), 11);
    EXPECT_EQ(CHWAPicture::FromWindow(d.m_Root)->GetDrawMode(), 3);
    ASSERT_NE(d.m_ResultFont, nullptr);
    EXPECT_EQ(d.m_ResultFont->GetScale(), 0.0f);
    // Every window without a cursor of its own got the arrow.
    for (const CHgeWindow* window : all)
        EXPECT_NE(window->GetCursor(), nullptr) << ToQString(window->GetName()).toStdString();
}

TEST(TableSceneBuild, The34ButtonsFollowTheirTable)
{
    TableFixture f;
    ASSERT_TRUE(f.Build());
    const CHgeData& d = f.hgeData;
    int onDesktop = 0;
    int minimumOne = 0;
    // Each spec is checked against the button list under its index, so the two tables must stay in
    // the same order of indices.
    for (const TableButtonSpec& spec : TableButtonSpecs) {
        const CHgeWindow* window = d.m_Buttons[spec.index];
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(ToQString(window->GetName()).toStdString());
        EXPECT_EQ(window->GetName(), CHgeData::Buttons[spec.index].name);
        EXPECT_EQ(window->GetTag(), CHgeData::Buttons[spec.index].tag);
        EXPECT_EQ(window->GetId(), 2);
        EXPECT_EQ(window->GetParent(), spec.onDesktop ? d.m_Desktop : d.m_Root);
        // FromWindow takes a non-const window, hence the cast on the fixture's const data.
        const CHWAButton* button = CHWAButton::FromWindow(const_cast<CHgeWindow*>(window));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetTip(), spec.tip);
        EXPECT_EQ(button->GetTipPosition(), spec.tipPosition);
        EXPECT_GT(window->GetWidth(), 0) << "its normal image loaded";
        // The flags are bools, so each true adds one to the counts checked after the loop.
        onDesktop += spec.onDesktop;
        minimumOne += spec.minimumScaleOne;
    }
    // "离开" and "桌子" stand on the root: below a narrow desktop they stay clickable.
    EXPECT_EQ(onDesktop, 9);
    EXPECT_EQ(minimumOne, 16);
    // The playing area's buttons come after every card; the redeal and
    // swap buttons take the playing area's scale, as its other buttons do.
    EXPECT_GT(ChildIndex(d.m_Buttons[CHgeData::ButtonStart]), ChildIndex(d.m_ResultBox));
    EXPECT_FLOAT_EQ(d.m_Buttons[CHgeData::ButtonRedeal]->GetOwnScale(), 0);
    EXPECT_FLOAT_EQ(d.m_Buttons[CHgeData::ButtonSwapCards]->GetOwnScale(), 0);
    // The minimum scale: "button look prev" keeps 0, the window controls 1.
    f.Resize(400, 300);
    EXPECT_LT(d.m_Buttons[CHgeData::ButtonLookPrevious]->GetScale(), 1.01f);
    EXPECT_FLOAT_EQ(d.m_Buttons[CHgeData::ButtonWindowRestore]->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(d.m_Buttons[CHgeData::ButtonUserSet]->GetScale(), 1.0f);
    // The first 16 of the frame buttons' tip positions, from the table.
    EXPECT_EQ(CHWAButton::FromWindow(d.m_Buttons[CHgeData::ButtonReplayFirst])->GetTip(), L"");
    EXPECT_EQ(CHWAButton::FromWindow(d.m_Buttons[CHgeData::ButtonReplayFirst])->GetTipPosition(), 2);
}

TEST(TableSceneBuild, SpriteTableMapsCodesToCells)
{
    struct Case {
        int entry, sheet, x, y;
    };
    // Cells are 210 × 300 and each sheet holds entries in rows of 7. Entry 13 is the 13th on sheet
    // 0, so it sits in row 1, column 5: x = 5 × 210 = 1050, y = 300. Entry 14 starts sheet 1.
    // Entries 55 and 56 share a cell, as do 0 and 57.
    const Case cases[] = {
        {1, 0, 0, 0},      {7, 0, 1260, 0},   {8, 0, 0, 300},   {13, 0, 1050, 300}, {14, 1, 0, 0},
        {52, 3, 1050, 300}, {53, 4, 0, 0},    {54, 4, 210, 0},  {55, 4, 420, 0},    {56, 4, 420, 0},
        {0, 4, 630, 0},    {57, 4, 630, 0},
    };
    for (const Case& c : cases) {
        const CardSpriteCell cell = CardSpriteCellOf(c.entry);
        EXPECT_EQ(cell.sheet, c.sheet) << c.entry;
        EXPECT_EQ(cell.x, c.x) << c.entry;
        EXPECT_EQ(cell.y, c.y) << c.entry;
    }
    EXPECT_EQ(CardSpriteEntry(56), 56);
    // Codes past 56 fall back to entry 0, so any out-of-range code draws the same cell as 0 and
    // 57.
    EXPECT_EQ(CardSpriteEntry(57), 0);
    EXPECT_EQ(CardSpriteEntry(200), 0);

    TableFixture f;
    ASSERT_TRUE(f.Build());
    // All 58 entries get a sprite. Each takes its texture and rectangle from the cell table, with
    // the hot spot at the cell's centre: 210 / 2 = 105, 300 / 2 = 150.
    for (int entry = 0; entry < 58; ++entry) {
        const hgeSprite* sprite = f.hgeData.m_CardSprites[entry].get();
        ASSERT_NE(sprite, nullptr) << entry;
        const CardSpriteCell cell = CardSpriteCellOf(entry);
        float x, y, w, h, hx, hy;
        sprite->GetTextureRect(&x, &y, &w, &h);
        sprite->GetHotSpot(&hx, &hy);
        EXPECT_EQ(sprite->GetTexture(), f.hgeData.m_CardTextures[cell.sheet]) << entry;
        EXPECT_EQ(x, cell.x);
        EXPECT_EQ(y, cell.y);
        EXPECT_EQ(w, 210);
        EXPECT_EQ(h, 300);
        EXPECT_EQ(hx, 105);
        EXPECT_EQ(hy, 150);
    }
    // A zero handle would mean an effect that did not load; with the standard image folder, every
    // effect and countdown tick must load.
    for (HEFFECT effect : f.hgeData.m_Effects)
        EXPECT_NE(effect, 0u);
    for (HEFFECT tick : f.hgeData.m_CountdownTicks)
        EXPECT_NE(tick, 0u);
}

TEST(TableSceneBuild, AnEmptyImageFolderStillBuildsAndCardsDrawNothing)
{
    TempFolder empty;
    // The trailing slash makes the empty folder the prefix of every image path, so no image is
    // found.
    TableFixture f(640, 480, QString::fromStdString(empty.Path() + "/").toStdWString());
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(TreeOf(f.hgeData.m_Root).size(), 494u);
    for (const auto& sprite : f.hgeData.m_CardSprites)
        EXPECT_EQ(sprite, nullptr);
    const CHgeWindow* start = f.Button(CHgeData::ButtonStart);
    EXPECT_TRUE(start->IsVisible());
    // The button still exists and is shown, but with no image it has zero width.
    EXPECT_EQ(start->GetWidth(), 0);
    EXPECT_EQ(f.hgeData.m_ReadyHands[0]->GetWidth(), 0);
    // Lays out a game in progress and renders one frame, so the cards and buttons would be drawn
    // if they had images.
    SetMidHand(f.clientData);
    f.table.UpdateButtons();
    f.hgeData.m_Engine->System_Start();
    // Nothing but the black frame: no felt, no cards, no buttons.
    const QImage frame = f.hgeData.m_Engine->Gfx_GetFrame();
    // The sample point must be either fully transparent or pure black.
    EXPECT_EQ(qAlpha(frame.pixel(320, 400)) == 0 || (frame.pixel(320, 400) & 0xFFFFFF) == 0, true);
}

TEST(TableSceneBuild, AnEngineThatCannotStartGivesOneAndKeepsOnlyTheInterface)
{
    TableFixture f;
    // Removing the panel's widget gives the engine nothing to start in, so CreateScene returns 1
    // and logs the reason to stdout.
    SetWindowWidget(f.panelHandle, nullptr);  // a parent without a widget
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.table.CreateScene(L""), 1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("the parent window has no widget"), std::string::npos) << log;
    // The engine object is kept while the root, textures, sprites, effects and cursor stay empty.
    // DestroyScene later clears the engine too.
    EXPECT_NE(f.hgeData.m_Engine, nullptr);
    EXPECT_EQ(f.hgeData.m_Root, nullptr);
    EXPECT_EQ(f.hgeData.m_CardTextures[0], 0u);
    EXPECT_EQ(f.hgeData.m_CardSprites[0], nullptr);
    EXPECT_EQ(f.hgeData.m_Effects[0], 0u);
    EXPECT_EQ(f.hgeData.m_ArrowCursor, nullptr);
    // Every entry point does nothing without the scene.
    f.table.ResizeScene();
    f.table.UpdateButtons();
    f.table.LayoutCards();
    EXPECT_FALSE(f.table.UpdateScene());
    f.table.DestroyScene();
    EXPECT_EQ(f.hgeData.m_Engine, nullptr);
}

TEST(TableSceneBuild, TheLogFileIsPassedOnlyWhenNamed)
{
    TempFolder folder;
    const std::wstring log = QString::fromStdString(folder.File("engine.log")).toStdWString();
    {
        TableFixture f;
        ASSERT_EQ(f.table.CreateScene(L""), 0);
        // With an empty name, the engine's log file state stays empty.
        EXPECT_EQ(std::wstring(f.hgeData.m_Engine->System_GetState(HGE_LOGFILE)), L"");
    }
    TableFixture f;
    ASSERT_EQ(f.table.CreateScene(log), 0);
    EXPECT_EQ(std::wstring(f.hgeData.m_Engine->System_GetState(HGE_LOGFILE)), log);
}

TEST(TableSceneBuild, DestroyingTwiceIsHarmlessAndClearsEveryPointer)
{
    TableFixture f;
    ASSERT_TRUE(f.Build());
    // The reference is taken before the teardown so the lookup after it can show the registry no
    // longer resolves it.
    const LPARAM startReference = f.Button(CHgeData::ButtonStart)->GetReference();
    f.table.DestroyScene();
    const CHgeData& d = f.hgeData;
    EXPECT_EQ(d.m_Engine, nullptr);
    EXPECT_EQ(d.m_Root, nullptr);
    EXPECT_EQ(d.m_Desktop, nullptr);
    EXPECT_EQ(d.m_BackgroundMessage, nullptr);
    EXPECT_EQ(d.m_HandCards[0][0], nullptr);
    EXPECT_EQ(d.m_PreviousTrick[3][26], nullptr);
    EXPECT_EQ(d.m_DealCards[107], nullptr);
    EXPECT_EQ(d.m_TurnClocks[2], nullptr);
    EXPECT_EQ(d.m_ResultBox, nullptr);
    EXPECT_EQ(d.m_FlyMessage, nullptr);
    EXPECT_EQ(d.m_Bars[0], nullptr);
    EXPECT_EQ(d.m_Buttons[CHgeData::ButtonSaveList], nullptr);
    EXPECT_EQ(d.m_CardSprites[5], nullptr);
    EXPECT_EQ(d.m_CardTextures[2], 0u);
    EXPECT_EQ(d.m_Effects[CHgeData::EffectBeep], 0u);
    EXPECT_EQ(d.m_CountdownTicks[4], 0u);
    EXPECT_EQ(d.m_ResultFont, nullptr);
    EXPECT_EQ(CHgeWindow::GetEngine(), nullptr);
    EXPECT_EQ(CHgeWindow::FromReference(startReference), nullptr);
    // The second call meets only null pointers and must do nothing.
    f.table.DestroyScene();
    // The close pumps messages after the teardown: nothing runs.
    EXPECT_FALSE(f.table.UpdateScene());
    EXPECT_FALSE(f.table.RenderScene());
    f.table.UpdateButtons();
    f.table.LayoutCards();
    f.table.ResizeScene();
    f.table.LayoutDesktopMessage();
    f.table.ShowRightPanel(false);
    f.table.OnSceneLButtonDown(0);
    f.table.OnSceneKeyDown(27, 0);
    // Mouse and key input after the teardown must reach no window; the root reports itself as not
    // visible.
    f.Send(WM_LBUTTONDOWN, 0, TableFixture::Point(5, 5));
    EXPECT_FALSE(f.table.IsVisible(L"root"));
}

TEST(TableSceneBuild, TheDrawnBarsTakeTheirColoursByPercentage)
{
    TableFixture f;
    ASSERT_TRUE(f.Build());
    HGE* engine = f.hgeData.m_Engine;
    // The fill's colour over black, in the middle row of the filled part.
    const auto fillColor = [&](CHgeWindow* bar, int percent) {
        bar->SetRect(10, 10, 200, 12);
        bar->SetVisible(true);
        CHWAProgressHorizontal::FromWindow(bar)->SetValue(percent, false);
        EXPECT_TRUE(engine->Gfx_BeginScene(0));
        hgeQuad black;
        const float corners[4][2] = {{0, 0}, {300, 0}, {300, 40}, {0, 40}};
        for (int i = 0; i < 4; ++i) {
            black.v[i].x = corners[i][0];
            black.v[i].y = corners[i][1];
            black.v[i].col = 0xFF000000;
        }
        engine->Gfx_RenderQuad(&black);
        bar->Render();
        const QImage frame = engine->Gfx_GetFrame();
        engine->Gfx_EndScene();
        // 200 × percent / 200 is just percent, so the sample is at x = 10 + percent, e.g. 30 at 20
        // percent. Row 16 is inside the bar's 12-pixel height from y 10.
        return frame.pixel(10 + 200 * percent / 200, 16);
    };
    struct Case {
        int bar;  // index in the drawing data
        int percent;
        QRgb color;
    };
    const Case cases[] = {
        {2, 10, 0xFF800000}, {2, 20, 0xFFC08000}, {3, 50, 0xFF106010},
        // Half-transparent over black.
        {0, 10, qRgb(0x40, 0, 0)}, {0, 20, qRgb(0x60, 0x40, 0)}, {0, 50, qRgb(0x08, 0x30, 0x08)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bar) + " at " + std::to_string(c.percent));
        const QRgb drawn = fillColor(f.hgeData.m_Bars[c.bar], c.percent);
        // Each channel may differ by up to 2 from the expected colour, which allows for blending
        // and rounding.
        EXPECT_NEAR(qRed(drawn), qRed(c.color), 2);
        EXPECT_NEAR(qGreen(drawn), qGreen(c.color), 2);
        EXPECT_NEAR(qBlue(drawn), qBlue(c.color), 2);
    }
}
