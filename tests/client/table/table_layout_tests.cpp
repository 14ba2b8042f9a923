// The table's layout: the desktop for a panel size, the rows of the hands
// and played cards, counters, ready signs, the desktop message, and a sweep
// over panel sizes with every visible card and button inside the table and
// no two buttons on top of each other.

#include "table_fixture.h"

#include "client/table/TableGeometry.h"
#include "scene/CGDigital.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWATextBox.h"
#include "scene/GfxFont.h"

#include <QImage>
#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tablegeometry;

namespace {

// Builds a rectangle in root pixels from a window's screen position and size; the containment and
// overlap checks below compare these rectangles.
QRectF ScreenRect(const CHgeWindow* window)
{
    return QRectF(window->GetScreenX(), window->GetScreenY(), window->GetScreenWidth(),
                  window->GetScreenHeight());
}

// Turns the window's wide-string name into a narrow string so that failure messages can name the
// window.
std::string NameOf(const CHgeWindow* window)
{
    return QString::fromStdWString(window->GetName()).toStdString();
}

}  // namespace

// Every case expects the shorter side of the space inside the margin to map to 1300 desktop units,
// so scale = (shorter side − 2 × margin) / 1300. For example, 1000 x 700 with margin 24 gives 652
// / 1300. The longer side grows by the same ratio: 952 / 652 × 1300 = 1898.16. At 49 x 49 a single
// pixel is left, while 48 x 48 leaves none and is invalid.
TEST(TableGeometry, TheDesktopIs1300OnItsShorterSideInsideTheMargin)
{
    // rw and rh are the root's pixel size; m is the font size expected, and the margin is expected
    // to be m + 10.
    struct Case {
        int rw, rh;
        bool valid;
        int m;
        float scale, width, height;
    };
    // The expected font sizes are 14 for the first few sizes, 17 at 1080 and 35 at 2160. The
    // margins 24, 27 and 45 come from them, and each is taken off twice per axis (48, 54, 90).
    const Case cases[] = {
        {1000, 700, true, 14, 652.0f / 1300, 1898.16f, 1300},
        {800, 800, true, 14, 752.0f / 1300, 1300, 1300},
        {1920, 1080, true, 17, (1080 - 54.0f) / 1300, (1920 - 54.0f) / (1080 - 54.0f) * 1300, 1300},
        {3840, 2160, true, 35, (2160 - 90.0f) / 1300, (3840 - 90.0f) / (2160 - 90.0f) * 1300, 1300},
        {600, 1200, true, 14, 552.0f / 1300, 1300, 1152.0f / 552 * 1300},
        {49, 49, true, 14, 1.0f / 1300, 1300, 1300},
        {48, 48, false, 14, 0, 0, 0},
        {1, 1, false, 14, 0, 0, 0},
        {0, 0, false, 14, 0, 0, 0},
        {5000, 30, false, 14, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rw) + " x " + std::to_string(c.rh));
        const SceneMetrics metrics = ComputeSceneMetrics(c.rw, c.rh);
        EXPECT_EQ(metrics.valid, c.valid);
        // Only the validity flag is checked for a panel too small for a desktop; the other fields
        // are not compared.
        if (!c.valid)
            continue;
        EXPECT_EQ(metrics.fontSize, c.m);
        EXPECT_EQ(metrics.margin, c.m + 10);
        EXPECT_NEAR(metrics.scale, c.scale, 1e-5);
        EXPECT_NEAR(metrics.width, c.width, 0.01);
        EXPECT_NEAR(metrics.height, c.height, 0.01);
    }
}

// Strips kept free above and below the desktop for the top row and the
// bottom row: the font and the margin stay those of the root; the desktop
// lies between the strips.
TEST(TableGeometry, TheBottomStripTakesItsHeightFromTheDesktop)
{
    // topStrip and bottomStrip are the pixel strips asked for above and below. top is the
    // desktop's expected y, which is the larger of the strip and the margin.
    struct Case {
        const char* name;
        int rw, rh;
        float topStrip, bottomStrip;
        float top, scale, width, height;
    };
    // Worked case "both strips": top = max(36, 24) = 36, bottom = max(46, 24) = 46, leaving 700 −
    // 36 − 46 = 618 pixels of height. That is shorter than 952 of width, so the scale is 618 /
    // 1300. In "tall turning wide", the 100-pixel bottom strip leaves 596 pixels of height, which
    // is now shorter than the 652 of width, so the height sets the scale.
    const Case cases[] = {
        {"no taller than the margin: as without", 1000, 700, 20, 24, 24, 652.0f / 1300, 1898.16f, 1300},
        {"wide: the scale follows the height left", 1000, 700, 0, 46, 24, 630.0f / 1300, 952.0f / 630 * 1300, 1300},
        {"both strips", 1000, 700, 36, 46, 36, 618.0f / 1300, 952.0f / 618 * 1300, 1300},
        {"tall: only the height shrinks", 598, 688, 36, 86, 36, 550.0f / 1300, 1300, 566.0f / 550 * 1300},
        {"tall turning wide", 700, 720, 0, 100, 24, 596.0f / 1300, 652.0f / 596 * 1300, 1300},
    };
    for (const Case& c : cases) {
        const SceneMetrics metrics = ComputeSceneMetrics(c.rw, c.rh, c.topStrip, c.bottomStrip);
        ASSERT_TRUE(metrics.valid) << c.name;
        // A strip never changes the font size, because that is chosen from the root size alone.
        EXPECT_EQ(metrics.fontSize, ComputeSceneMetrics(c.rw, c.rh).fontSize) << c.name;
        EXPECT_EQ(metrics.margin, 24) << c.name;
        EXPECT_EQ(metrics.top, c.top) << c.name;
        EXPECT_NEAR(metrics.scale, c.scale, 1e-5) << c.name;
        EXPECT_NEAR(metrics.width, c.width, 0.01) << c.name;
        EXPECT_NEAR(metrics.height, c.height, 0.01) << c.name;
    }
    // A width argument of 999 gives two bottom rows and 1000 gives one.
    EXPECT_EQ(BottomStripRows(999), 2);
    EXPECT_EQ(BottomStripRows(1000), 1);
    // With two rows the corner row ends one row height (43) higher: 688 − 43 = 645. With one row
    // it ends at the panel's bottom.
    EXPECT_EQ(CornerRowBottom(688, 43, 2), 645);
    EXPECT_EQ(CornerRowBottom(688, 43, 1), 688);
}

// The information lines of the top-left corner (from (8, 8), 21 pixels a
// line) lift the desktop only where a whole top hand or left column would
// cover one of them, and then just below the lowest such line.
TEST(TableGeometry, TheInformationLinesLiftTheDesktopOnlyWhereAHandCoversThem)
{
    struct Case {
        const char* name;
        int rw, rh;
        std::vector<TextBox> lines;
        float strip;
    };
    // Each line is x, y, width, height. The second line starts 21 pixels below the first, as lines
    // are laid out in the corner.
    const TextBox first{8, 8, 100, 15};
    const TextBox wideSecond{8, 29, 120, 15};
    // Worked strip: the wide line at y 29 with height 15 ends at 44, and the last argument of 4 is
    // added, giving 48. The lowest wide line ends at 71 + 15 = 86, giving 90. Narrow lines (width
    // 60) add nothing because they end left of the top hand.
    const Case cases[] = {
        {"wide: the corner holds the wide line", 1280, 760, {first, wideSecond}, 0},
        {"narrow: a narrow line fits the corner", 683, 730, {first, {8, 29, 60, 15}}, 0},
        {"narrow: the wide line goes above the desktop", 683, 730, {first, wideSecond}, 48},
        {"narrow: a narrow line below a wide one stays in the corner", 683, 730,
         {first, wideSecond, {8, 50, 60, 15}}, 48},
        {"narrow: the lowest wide line sets the strip", 683, 730,
         {first, wideSecond, {8, 50, 60, 15}, {8, 71, 120, 15}}, 90},
        {"the top row already leaves the room", 683, 730, {first}, 0},
        {"no lines", 683, 730, {}, 0},
    };
    for (const Case& c : cases) {
        // 35 and 55 are the top and bottom strips that the top and bottom rows already need; a
        // strip of 0 means no extra lift.
        const float strip = InformationStrip(c.rw, c.rh, 35, 55, c.lines, 4);
        EXPECT_EQ(strip, c.strip) << c.name;
        // With the strip every line clears the desktop or the corner's hands.
        const SceneMetrics metrics = ComputeSceneMetrics(c.rw, c.rh, std::max(35.0f, strip), 55);
        // Pixel x of the top seat's whole hand: the margin plus the row's start in desktop units
        // times the scale.
        const float topHandLeft =
            metrics.margin + ComputeHandRow(2, WholeHand, metrics.width, metrics.height, false).start * metrics.scale;
        // Each line must either end above the desktop's top or end left of the top hand; touching
        // the desktop's top edge still counts as clear.
        for (const TextBox& line : c.lines)
            EXPECT_TRUE(line.y + line.height <= metrics.top || line.x + line.width < topHandLeft) << c.name;
    }
}

TEST(TableGeometry, PadModeSpreadsTheOwnRowBetween42And49)
{
    // count is the number of cards and width is the desktop width in units. pad selects the mode
    // under test; start and step are in desktop units.
    struct Case {
        const char* name;
        int count;
        float width;
        bool pad;
        float start, step;
    };
    // An ordinary row steps 42 units per card with a 147-unit card, so a row of n cards is 42 × (n
    // − 1) + 147 wide, centred. For 20 cards on 1536 units that is 945 wide, starting at 295.5.
    const Case cases[] = {
        {"ordinary row, centred", 20, 1536, false, (1536 - (42 * 19 + 147)) / 2.0f, 42},
        {"one card in pad mode: the ordinary row", 1, 1536, true, (1536 - 147) / 2.0f, 42},
        {"pad mode, wide desktop: 49, centred", 10, 3000, true, (3000 - (49 * 9 + 147)) / 2.0f, 49},
        {"pad mode, narrow desktop: 42, centred", 27, 1300, true, (1300 - (42 * 26 + 147)) / 2.0f, 42},
        {"pad mode between: from 294", 27, 1900, true, 294, std::trunc((1900 - 735) / 26.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandRow row = ComputeHandRow(0, c.count, c.width, 1300, c.pad);
        EXPECT_FLOAT_EQ(row.start, c.start);
        EXPECT_FLOAT_EQ(row.step, c.step);
    }
    // Side seats centre their column; the top row its cards.
    EXPECT_FLOAT_EQ(ComputeHandRow(1, 10, 2000, 1300, false).start, 1300 - (1300 - (29.4f * 9 + 102.9f)) / 2);
    EXPECT_FLOAT_EQ(ComputeHandRow(3, 10, 2000, 1300, false).start, (1300 - (29.4f * 9 + 102.9f)) / 2);
    EXPECT_FLOAT_EQ(ComputeHandRow(2, 10, 2000, 1300, false).start, (2000 - (33.6f * 9 + 117.6f)) / 2);
}

TEST(TableGeometry, TheDesktopMessageSizeFollowsItsRule)
{
    // A size of 0 or below lets the panel height and the text choose the size. A positive size
    // (40) is kept as given, and the most negative int yields 0.
    EXPECT_EQ(DesktopMessageSize(-10, 600, L"x"), 60);
    EXPECT_EQ(DesktopMessageSize(0, 600, L"Demo"), 60);
    EXPECT_EQ(DesktopMessageSize(0, 720, L"一二三四五六七八九十"), 40);
    EXPECT_EQ(DesktopMessageSize(0, 900, L""), 100);
    EXPECT_EQ(DesktopMessageSize(40, 600, L"x"), 40);
    EXPECT_EQ(DesktopMessageSize(-2147483647 - 1, 600, L"x"), 0);
}

TEST(TableLayout, SeatsPlaceTheirCardsAndRaiseTheSelectedTowardsTheMiddle)
{
    // The fixture's mid-hand leaves 20 cards at the own seat, 17 at the right, 19 at the top and
    // 15 at the left. The expected starts below use 19, 16, 18 and 14 steps.
    TableFixture f(1000, 700);
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    // Selections at three other seats check that every seat moves a selected card's picture
    // towards the middle.
    f.clientData.m_Selected[1][2] = 1;
    f.clientData.m_Selected[2][0] = 1;
    f.clientData.m_Selected[3][4] = 1;
    f.table.LayoutCards();
    const CHgeData& d = f.hgeData;
    const float W = d.m_Desktop->GetWidth();
    const float H = d.m_Desktop->GetHeight();
    // The margin above and at the sides, the strip of the bottom row below
    // (one row on a table this wide).
    EXPECT_EQ(d.m_BottomRows, 1);
    // The desktop width follows the height left between the desktop's top and the bottom row's
    // strip, because the width is the wider of the two sides.
    EXPECT_NEAR(W, (1000 - 48.0f) / (700 - d.m_Desktop->GetY() - d.m_BottomRowHeight) * 1300, 0.01);

    struct Case {
        int seat, slot;
        float x, y, offsetX, offsetY, angle;
    };
    // Each expected start centres its row the same way as in ComputeHandRow: (length − (step × (n
    // − 1) + card)) / 2.
    const float own0 = (W - (42 * 19 + 147)) / 2;
    const float right = H - (H - (29.4f * 16 + 102.9f)) / 2;
    const float top0 = (W - (33.6f * 18 + 117.6f)) / 2;
    const float left = (H - (29.4f * 14 + 102.9f)) / 2;
    // Selection moves the picture 60 units towards the middle. The own seat's unselected card has
    // offsetY 60 and a selected one 0. The top seat is the reverse, with 60 when selected. The
    // right seat goes from offsetX 60 to 0, and the left from 300 to 360. Side cards are turned a
    // quarter turn in opposite directions.
    const Case cases[] = {
        {0, 0, own0, H - 252, 0, 60, 0},
        {0, 7, own0 + 7 * 42, H - 252, 0, 0, 0},  // a selected jack
        {1, 0, W - 176.4f, right - 102.9f, 60, 210, -1.5707964f},
        {1, 2, W - 176.4f, right - 102.9f - 2 * 29.4f, 0, 210, -1.5707964f},
        {2, 0, top0, 0, 0, 60, 0},
        {2, 3, top0 + 3 * 33.6f, 0, 0, 0, 0},
        {3, 0, 0, left, 300, 0, 1.5707964f},
        {3, 4, 0, left + 4 * 29.4f, 360, 0, 1.5707964f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seat) + "/" + std::to_string(c.slot));
        const CHgeWindow* card = d.m_HandCards[c.seat][c.slot];
        const CHWAPicture* picture = CHWAPicture::FromWindow(const_cast<CHgeWindow*>(card));
        EXPECT_TRUE(card->IsVisible());
        EXPECT_NEAR(card->GetX(), c.x, 0.01);
        EXPECT_NEAR(card->GetY(), c.y, 0.01);
        EXPECT_FLOAT_EQ(picture->GetOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(picture->GetOffsetY(), c.offsetY);
        EXPECT_FLOAT_EQ(picture->GetAngle(), c.angle);
        EXPECT_EQ(picture->GetSprite(), d.m_CardSprites[f.clientData.m_Hands[c.seat][c.slot]].get());
    }
    // Slots past the hand's count (slot 20 of 20 cards, slot 19 of 19) stay hidden.
    EXPECT_FALSE(d.m_HandCards[0][20]->IsVisible());
    EXPECT_FALSE(d.m_HandCards[2][19]->IsVisible());
    // Only the own seat's cards take the hand cursor while playing; the other seats keep the
    // arrow.
    EXPECT_EQ(d.m_HandCards[0][0]->GetCursor(), d.m_HandCursor) << "playing: the hand cursor";
    EXPECT_EQ(d.m_HandCards[2][0]->GetCursor(), d.m_ArrowCursor);

    // The top seat's deselected card returns to rest at the next layout.
    f.clientData.m_Selected[2][0] = 0;
    f.table.LayoutCards();
    EXPECT_FLOAT_EQ(CHWAPicture::FromWindow(d.m_HandCards[2][0])->GetOffsetY(), 0);

    // Played rows: the right seat's pair ends 42 units inside its column.
    const CHgeWindow* played = d.m_PlayedCards[1][1];
    EXPECT_TRUE(played->IsVisible());
    // The pair's right edge lies 42 units inside the right column: W − 147 − 29.4 − 42.
    EXPECT_NEAR(played->GetX() + 147, W - 147 - 29.4f - 42, 0.01);
    EXPECT_NEAR(played->GetY(), (H - 210) / 2, 0.01);
    EXPECT_FALSE(d.m_PreviousTrick[0][0]->IsVisible());
    // The previous-trick view replaces every played row.
    f.clientData.m_PrevTrickShown = true;
    f.table.LayoutCards();
    EXPECT_FALSE(d.m_PlayedCards[1][0]->IsVisible());
    EXPECT_TRUE(d.m_PreviousTrick[0][1]->IsVisible());
    EXPECT_NEAR(d.m_PreviousTrick[0][0]->GetX(), (W - (42 + 147)) / 2, 0.01);
    EXPECT_NEAR(d.m_PreviousTrick[0][0]->GetY(), H - 504, 0.01);

    // Counters: the cards left, over the middle of each side's cards.
    EXPECT_EQ(CGDigital::FromWindow(d.m_CardsLeft[1])->GetDigitText(), "17");
    EXPECT_EQ(CGDigital::FromWindow(d.m_CardsLeft[3])->GetDigitText(), "15");
    const CHgeWindow* counter = d.m_CardsLeft[2];
    EXPECT_FLOAT_EQ(counter->GetOwnScale(), d.m_Desktop->GetScale() * 1.5f);
    // The top counter is centred on the 1000-pixel panel and truncated to a whole pixel.
    EXPECT_NEAR(counter->GetX(), std::trunc((1000 - counter->GetWidth() * counter->GetOwnScale()) / 2), 0.01);
    const QRectF topCard = ScreenRect(d.m_HandCards[2][0]);
    // The top counter must lie strictly within the height of the top seat's first card, and the
    // right counter strictly within the width of the right column.
    EXPECT_GT(counter->GetY(), topCard.top());
    EXPECT_LT(counter->GetY() + counter->GetScreenHeight(), topCard.bottom());
    const QRectF rightColumn = ScreenRect(d.m_HandCards[1][0]);
    EXPECT_GT(d.m_CardsLeft[1]->GetX(), rightColumn.left());
    EXPECT_LT(d.m_CardsLeft[1]->GetScreenRight(), rightColumn.right());

    // The clock of the seat to move; none at the own seat while redeal is offered.
    EXPECT_TRUE(d.m_TurnClocks[0]->IsVisible());
    EXPECT_FALSE(d.m_TurnClocks[1]->IsVisible());
    f.hgeData.m_ShowRedealButton = true;
    f.table.LayoutCards();
    EXPECT_FALSE(d.m_TurnClocks[0]->IsVisible());
    // A seat index outside 0–3 hides all four clocks.
    f.clientData.m_TurnSeat = 7;  // no such seat: no clock
    f.table.LayoutCards();
    for (const CHgeWindow* clock : d.m_TurnClocks)
        EXPECT_FALSE(clock->IsVisible());

    // The inner edges of the hands, in pixels (the desktop's top below the
    // strip of the top row).
    const float top = d.m_Desktop->GetY();
    // The own hand's inner edge is its top at H − 252 units, and the top seat's is at 201.6 units,
    // both converted to pixels within half a pixel.
    EXPECT_NEAR(d.m_InnerHandEdges[0], top + (H - 252) * d.m_Desktop->GetScale(), 0.5);
    EXPECT_NEAR(d.m_InnerHandEdges[2], top + 201.6f * d.m_Desktop->GetScale(), 0.5);
}

TEST(TableLayout, ReadySignsScaleWithTheDesktopUpTo2Point5)
{
    // 16:10 panels of 700 and 2160 pixels tall. At 2160 the scale is about 1.59, so 2.5 × scale is
    // capped at 2.5; at 700 the cap is not reached.
    for (int size : {700, 2160}) {
        SCOPED_TRACE(size);
        TableFixture f(size * 16 / 10, size);
        ASSERT_TRUE(f.Build());
        const CHgeData& d = f.hgeData;
        const float scale = d.m_Desktop->GetScale();
        const float s = std::min(scale * 2.5f, 2.5f);
        const CHgeWindow* sign = d.m_ReadyHands[0];
        EXPECT_FLOAT_EQ(sign->GetOwnScale(), s);
        // r is the sign's drawn size and g is a 42-unit gap at the desktop scale. Each sign sits g
        // from its own edge and is centred along it, truncated to whole pixels.
        const float r = sign->GetWidth() * s;
        const float g = scale * 42;
        const float W = d.m_Desktop->GetWidth();
        const float H = d.m_Desktop->GetHeight();
        EXPECT_FLOAT_EQ(sign->GetX(), std::trunc((W - r) / 2));
        EXPECT_FLOAT_EQ(sign->GetY(), std::trunc(H - g - r));
        EXPECT_FLOAT_EQ(d.m_ReadyHands[2]->GetY(), std::trunc(g));
        EXPECT_FLOAT_EQ(d.m_ReadyHands[1]->GetX(), std::trunc(W - g - r));
        EXPECT_FLOAT_EQ(d.m_ReadyHands[3]->GetX(), std::trunc(g));
        EXPECT_FLOAT_EQ(d.m_ReadyHands[3]->GetY(), std::trunc((H - r) / 2));
    }
}

TEST(TableLayout, FontsAreRemadeOnlyWhenTheSizeChangesAndTheMessageAfterEveryResize)
{
    TableFixture f(1000, 700);
    ASSERT_TRUE(f.Build());
    CHgeData& d = f.hgeData;
    // The font's address is kept so that the test can tell whether a resize made a new font or
    // kept the old one.
    const GfxFont* small = d.m_InfoFont.get();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(d.m_BaseFontSize, 14);
    EXPECT_EQ(small->GetPixelSize(), 14);
    // The large font is expected at one and a half times the base size, truncated: 21 for 14 and
    // 25 for 17.
    EXPECT_EQ(d.m_LargeFont->GetPixelSize(), 21);
    d.SetDesktopBGMsg(L"复盘", L"", L"", 0, -10);
    f.table.UpdateButtons();
    CHWATextBox* box = CHWATextBox::FromWindow(d.m_BackgroundMessage);
    EXPECT_EQ(box->GetText(), L"复盘");
    f.Resize(1010, 690);
    // 1010 x 690 still yields font size 14, so the same font object must remain.
    EXPECT_EQ(d.m_InfoFont.get(), small) << "m is still 14";
    EXPECT_EQ(box->GetText(), L"复盘") << "refilled after the resize";
    // The refilled message is centred vertically: (690 − 69) / 2 = 310 by integer division.
    EXPECT_EQ(box->GetTextPos().y, (690 - 69) / 2);
    f.Resize(1920, 1080);
    EXPECT_EQ(d.m_BaseFontSize, 17);
    EXPECT_EQ(d.m_InfoFont->GetPixelSize(), 17);
    EXPECT_EQ(d.m_LargeFont->GetPixelSize(), 25);
    // The result box hides the message.
    d.m_ResultBox->SetVisible(true);
    f.table.LayoutDesktopMessage();
    EXPECT_FALSE(d.m_BackgroundMessage->IsVisible());
    // Tips follow the desktop's scale.
    EXPECT_EQ(d.m_Desktop->GetScale() * 24 > 16, true);
}

TEST(TableLayout, APanelTooSmallForADesktopKeepsThePreviousLayout)
{
    TableFixture f(800, 600);
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    f.table.UpdateButtons();
    const float scale = f.hgeData.m_Desktop->GetScale();
    const float x = f.hgeData.m_HandCards[0][3]->GetX();
    // All four sizes leave no room for a desktop (see the first test). The desktop, the card
    // placements, the counters and the buttons must keep their previous values and never become
    // NaN.
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {48, 48}, {2000, 40}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        f.Resize(w, h);
        EXPECT_EQ(f.hgeData.m_Desktop->GetScale(), scale);
        EXPECT_EQ(f.hgeData.m_HandCards[0][3]->GetX(), x);
        EXPECT_FALSE(std::isnan(f.hgeData.m_CardsLeft[1]->GetX()));
        EXPECT_FALSE(std::isnan(f.hgeData.m_Buttons[CHgeData::ButtonUserSet]->GetX()));
    }
    // Returning to the original size gives the same scale as before.
    f.Resize(800, 600);
    EXPECT_EQ(f.hgeData.m_Desktop->GetScale(), scale);
}

TEST(TableLayout, EveryVisibleCardAndButtonStaysInsideAtEverySize)
{
    struct State {
        const char* name;
        std::function<void(TableFixture&)> set;
    };
    const State states[] = {
        {"own turn with the props", [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.hgeData.m_ShowRedealButton = true;
             f.hgeData.m_ShowSwapCardButton = true;
         }},
        {"previous trick", [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_TurnSeat = 2;
             f.clientData.m_PrevTrickShown = true;
         }},
        {"idle at a table, online", [](TableFixture& f) {
             f.clientData.m_Online = true;
             f.players.m_TableIndex = 3;
             f.players.m_ForumUid = 5;
         }},
        {"replay", [](TableFixture& f) {
             SetMidHand(f.clientData);
             f.clientData.m_ReplayFile = L"/tmp/x.qns";
         }},
    };
    // The sizes include very wide (3000 x 500), very tall (500 x 2000), small (420 x 300) and
    // square panels.
    const std::pair<int, int> sizes[] = {{640, 480},   {800, 600},  {937, 760},  {1024, 768}, {1280, 720},
                                         {1577, 1027}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {3000, 500},
                                         {500, 2000},  {420, 300},  {1200, 1200}};
    TableFixture f(640, 480);
    ASSERT_TRUE(f.Build());
    for (const State& state : states) {
        // The fixture is shared across states, so every setting that any state changes is reset
        // before that state applies its own.
        f.clientData.ResetGame();
        f.clientData.m_ReplayFile.clear();
        f.clientData.m_Online = false;
        f.players.m_TableIndex = -1;
        f.players.m_ForumUid = 0;
        f.hgeData.m_ShowRedealButton = false;
        f.hgeData.m_ShowSwapCardButton = false;
        state.set(f);
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::string(state.name) + " at " + std::to_string(w) + " x " + std::to_string(h));
            f.Resize(w, h);
            const QRectF root(0, 0, w, h);
            std::vector<const CHgeWindow*> buttons;
            for (const CHgeWindow* button : f.hgeData.m_Buttons) {
                if (!button->IsVisible())
                    continue;
                buttons.push_back(button);
                EXPECT_TRUE(root.contains(ScreenRect(button))) << NameOf(button);
            }
            // Every state shows at least one button, so the overlap check below always has
            // something to compare.
            ASSERT_FALSE(buttons.empty());
            for (size_t i = 0; i < buttons.size(); ++i) {
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(ScreenRect(buttons[i]).intersects(ScreenRect(buttons[j])))
                        << NameOf(buttons[i]) << " and " << NameOf(buttons[j]);
            }
            for (const auto* rows : {&f.hgeData.m_HandCards, &f.hgeData.m_PlayedCards, &f.hgeData.m_PreviousTrick}) {
                for (const auto& row : *rows) {
                    for (const CHgeWindow* card : row) {
                        if (!card->IsVisible())
                            continue;
                        // Cards may reach half a pixel past the root to allow for rounding of
                        // scaled positions.
                        EXPECT_TRUE(root.adjusted(-0.5, -0.5, 0.5, 0.5).contains(ScreenRect(card)))
                            << NameOf(card) << " " << card->GetTag();
                    }
                }
            }
        }
    }
}

TEST(TableLayout, ThePropButtonsAreDrawnAtThePlayRowsScaleBesideIt)
{
    // Table panels of main windows of these sizes (less the 340-pixel lobby
    // column and the splitter's 3).
    struct Case {
        const char* window;
        int width, height;
    };
    // Each panel is the window width less 343 pixels, for example 941 − 343 = 598 and 1920 − 343 =
    // 1577, with the full window height.
    const Case cases[] = {
        {"941 x 688", 598, 688}, {"1024 x 768", 681, 768}, {"1280 x 800", 937, 800}, {"1920 x 1080", 1577, 1080}};
    TableFixture f(598, 688);
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    // Full side hands: their columns reach down past the play row.
    for (int seat : {1, 3})
        f.clientData.m_Hands[seat].fill(kHiddenCard);
    f.hgeData.m_ShowRedealButton = true;
    f.hgeData.m_ShowSwapCardButton = true;
    const CHgeWindow* play = f.Button(CHgeData::ButtonOut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        f.Resize(c.width, c.height);
        for (CHgeData::ButtonIndex index : {CHgeData::ButtonRedeal, CHgeData::ButtonSwapCards}) {
            const CHgeWindow* prop = f.Button(index);
            SCOPED_TRACE(NameOf(prop));
            ASSERT_TRUE(prop->IsVisible());
            // The prop buttons are drawn at least at the play button's scale and at least as tall
            // on screen.
            EXPECT_GE(prop->GetScale(), play->GetScale());
            // Its caption as tall as the play button's: the images are made
            // alike (160 x 64 against 150 x 60).
            EXPECT_GE(prop->GetScreenHeight(), play->GetScreenHeight());
            for (const auto& row : f.hgeData.m_HandCards) {
                for (const CHgeWindow* card : row) {
                    if (card->IsVisible())
                        EXPECT_FALSE(ScreenRect(prop).intersects(ScreenRect(card))) << NameOf(card);
                }
            }
        }
        // The frame is saved only at the smallest panel.
        if (c.width == 598) {
            f.hgeData.m_Engine->System_Start();
            EXPECT_TRUE(f.hgeData.m_Engine->Gfx_GetFrame().save(TESSORAN_TEST_OUTPUT_DIR "/table-props-941x688.png"));
        }
    }
}

TEST(TableLayout, TheMidHandFrameShowsRowsCentredAndTheSelectionRaised)
{
    TableFixture f(937, 760);
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    f.table.UpdateButtons();
    f.hgeData.m_Engine->System_Start();
    const QImage frame = f.hgeData.m_Engine->Gfx_GetFrame();
    EXPECT_TRUE(frame.save(TESSORAN_TEST_OUTPUT_DIR "/table-midhand-937x760.png"));
    // The own row is centred: the felt shows as far left of it as right.
    const CHgeWindow* first = f.hgeData.m_HandCards[0][0];
    // Slot 19 is the last of the own seat's 20 cards; its right edge is its x plus 147 units at
    // the desktop scale.
    const CHgeWindow* last = f.hgeData.m_HandCards[0][19];
    const float leftGap = first->GetScreenX();
    const float rightGap = 937 - (last->GetScreenX() + 147 * f.hgeData.m_Desktop->GetScale());
    // The gaps on the left and right of the row may differ by up to 2 pixels, to allow for
    // rounding of the centred start.
    EXPECT_NEAR(leftGap, rightGap, 2);
}
