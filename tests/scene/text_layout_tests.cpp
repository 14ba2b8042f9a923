/*
 * Tests how CHgeFont lays text segments out in lines and aligns them, how it renders with a given
 * alpha, how CHWATextBox places its text in its window, and how CGDigital sizes its window from a
 * digit strip. Build turns a compact list of pieces into AddText and NewLine calls, so the table
 * cases can describe several lines in one row. The expected numbers follow the offscreen engine's
 * glyphs: a "一" is as wide as its size and a Latin letter is half as wide, so "AB" at size 16 is
 * 16 pixels wide.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "scene/CGDigital.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeFont.h"
#include "widget_scene.h"

using namespace OffscreenEngine;

namespace {

// One piece of a layout: a text segment at a size, or a line break.
struct Piece {
    std::wstring text;  // empty: NewLine
    int size = 16;
};

// Every segment gets the same colour, flags and font, so only the text and the size vary between
// cases.
void Build(CHgeFont& layout, const std::vector<Piece>& pieces)
{
    for (const Piece& piece : pieces) {
        if (piece.text.empty())
            layout.NewLine();
        else
            layout.AddText(piece.text, 0xFFFFFFFF, piece.size, false, false, false, L"黑体");
    }
}

// A value-initialised Piece whose empty text makes Build call NewLine.
const Piece Break{};

}  // namespace

TEST(CHgeFontLayout, NothingIsAddedWithoutEngineOrText)
{
    CHgeFont withoutEngine;
    // This layout is built with no engine, so AddText adds nothing and returns a zero size.
    EXPECT_EQ(withoutEngine.AddText(L"AB", 0xFFFFFFFF, 16, false, false, false, L"黑体"), SceneSize{});
    EXPECT_TRUE(withoutEngine.IsEmpty());

    CHgeFont layout(Get(), 0, 0);
    EXPECT_EQ(layout.NewLine(), SceneSize{});
    EXPECT_TRUE(layout.IsEmpty()) << "a line break before any text";
    // A text made only of line breaks adds no segment, so the layout stays empty.
    EXPECT_EQ(layout.AddText(L"\r\n\n", 0xFFFFFFFF, 16, false, false, false, L"黑体"), SceneSize{});
    EXPECT_TRUE(layout.IsEmpty()) << "a text of line breaks only";
    // The result is 16 wide, which is just the width of "AB", so the breaks are removed rather
    // than starting a new line.
    EXPECT_EQ(layout.AddText(L"A\r\nB", 0xFFFFFFFF, 16, false, false, false, L"黑体"), (SceneSize{16, 0}))
        << "line breaks inside a text are dropped";
}

TEST(CHgeFontLayout, LinesStackWithSpacingOnlyBetweenLinesThatHoldText)
{
    struct SizeCase {
        const char* name;
        int lineSpacing;
        std::vector<Piece> pieces;
        SceneSize size;
        std::vector<ScenePoint> places;
    };
    const SizeCase cases[] = {
        {"segments share a line and its bottom edge", 0, {{L"一", 24}, {L"一", 16}}, {40, 24}, {{0, 0}, {24, 8}}},
        {"spacing between two lines", 5, {{L"AB"}, Break, {L"CD"}}, {16, 37}, {{0, 0}, {0, 21}}},
        {"an empty line has no height", 5, {{L"AB"}, Break, Break, {L"CD"}}, {16, 37}, {{0, 0}, {0, 21}}},
        {"the tallest segment sets the line", 0, {{L"A", 16}, {L"B", 32}, Break, {L"C", 16}}, {24, 48},
         {{0, 16}, {8, 0}, {0, 32}}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layout for each case, with the case's line spacing as the third argument.
        CHgeFont layout(Get(), 0, c.lineSpacing);
        Build(layout, c.pieces);
        EXPECT_EQ(layout.GetSize(), c.size);
        EXPECT_EQ(layout.PlaceSegments(0, 0), c.places);
    }
}

TEST(CHgeFontLayout, EachLineIsAlignedWithinTheWidestLineInWholePixels)
{
    // Lines 80, 40 and 39 pixels wide: 40 and 41 pixels narrower than the
    // widest; the last line has two segments.
    const std::vector<Piece> pieces = {{L"一一一一一"}, Break, {L"AAAAA"}, Break, {L"一一"}, {L"A", 13}};
    struct AlignCase {
        int align;
        std::vector<ScenePoint> places;
    };
    // Placed from (10, 20). Centring moves the 40-narrower line by 20 and the 41-narrower line by
    // 20.5, truncated to 20, so both land at x 30. Right alignment moves them by 40 and 41. The
    // size-13 "A" follows the 32-wide "一一" and sits 3 lower, so it shares that line's bottom edge
    // at y 52 + 16.
    const AlignCase cases[] = {
        {CHgeFont::AlignLeft, {{10, 20}, {10, 36}, {10, 52}, {42, 55}}},
        {CHgeFont::AlignCentre, {{10, 20}, {30, 36}, {30, 52}, {62, 55}}},
        {CHgeFont::AlignRight, {{10, 20}, {50, 36}, {51, 52}, {83, 55}}},
    };
    for (const AlignCase& c : cases) {
        CHgeFont layout(Get(), 0, 0);
        Build(layout, pieces);
        // Alignment is set after the text is added and still takes effect, so it is applied when
        // the segments are placed.
        layout.SetAlign(c.align);
        EXPECT_EQ(layout.PlaceSegments(10, 20), c.places) << "alignment " << c.align;
    }
}

TEST(CHgeFontRender, ADrawWithAlphaLeavesTheSegmentColoursAsTheyWere)
{
    CHgeFont layout(Get(), 0, 0);
    layout.AddText(L"一A", 0xFF20C020, 16, false, false, true, L"黑体");
    const QImage opaque = Capture([&] { layout.Render(10, 10, 255); });
    const QImage faint = Capture([&] { layout.Render(10, 10, 64); });
    EXPECT_NE(faint, opaque);
    EXPECT_EQ(DrawnArea(faint), DrawnArea(opaque));
    // This draw follows the faint draw yet matches the opaque one, so a low-alpha render does not
    // change the stored segment colours; an alpha of 300 is clamped to 255.
    EXPECT_EQ(Capture([&] { layout.Render(10, 10, 300); }), opaque) << "alpha above 255 counts as 255";
    EXPECT_TRUE(DrawnArea(Capture([&] { layout.Render(10, 10, 0); })).isEmpty());
}

TEST(CHWATextBox, TextAppendsAsSegmentsOfOneLine)
{
    WidgetScene<CHWATextBox> scene(10, 20, 100, 50);
    scene.widget->SetText(L"AB", 0xFFFFFFFF, 16, false, false, false, L"黑体");
    // The 32 returned is "AB" (16) plus "一" (16), so SetText appends a segment instead of
    // replacing the text.
    EXPECT_EQ(scene.widget->SetText(L"一", 0xFFFFFFFF, 16, false, false, false, L"黑体"), (SceneSize{32, 0}));
    EXPECT_EQ(scene.widget->GetText(), L"AB一");
    scene.widget->Clear();
    EXPECT_EQ(scene.widget->GetText(), L"");
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
}

TEST(CHWATextBox, AlignmentPlacesTheTextInTheWindow)
{
    struct PlaceCase {
        int align;
        ScenePoint place;
    };
    // A 32 x 16 text in the window (10, 20, 100, 50).
    const PlaceCase cases[] = {{0, {10, 20}}, {1, {44, 37}}, {2, {78, 20}}};
    for (const PlaceCase& c : cases) {
        WidgetScene<CHWATextBox> scene(10, 20, 100, 50);
        scene.widget->SetText(L"AAAA", 0xFFFFFFFF, 16, false, false, false, L"黑体");
        scene.widget->SetAlign(c.align);
        EXPECT_EQ(scene.widget->GetTextPos(), c.place) << "alignment " << c.align;
    }
}

TEST(CGDigital, TheWindowTakesTheSizeOfTheDigitsShown)
{
    struct NumberCase {
        const char* name;
        int number;
        bool showZero;
        std::string digits;
        float width, height;  // cells of 10 x 20
    };
    // The strip has ten 10 x 20 cells. The magnitude of INT_MIN does not fit in an int, yet all
    // ten digits are shown, making the window 100 wide. With zero hidden, the window shrinks to 0
    // x 0.
    const NumberCase cases[] = {
        {"a negative number shows its magnitude", -305, true, "305", 30, 20},
        {"the most negative int", INT_MIN, true, "2147483648", 100, 20},
        {"zero shown", 0, true, "0", 10, 20},
        {"zero hidden", 0, false, "0", 0, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetScene<CGDigital> scene(10, 10, 0, 0);
        ASSERT_TRUE(scene.widget->LoadDigits(CodedImage(100, 20)));
        scene.widget->SetShowZero(c.showZero);
        scene.widget->SetNumber(c.number);
        EXPECT_EQ(scene.widget->GetDigitText(), c.digits);
        EXPECT_EQ(scene.window->GetWidth(), c.width);
        EXPECT_EQ(scene.window->GetHeight(), c.height);
        // A frame is drawn exactly when the window has width.
        EXPECT_EQ(DrawnArea(scene.Draw()).isEmpty(), c.width == 0);
    }
}

TEST(CGDigital, EachDigitIsCutFromItsCell)
{
    WidgetScene<CGDigital> scene(10, 10, 0, 0);
    ASSERT_TRUE(scene.widget->LoadDigits(CodedImage(100, 20)));
    scene.widget->SetNumber(-305);
    const QImage frame = scene.Draw();
    // For -305, digit 3's cell starts at x 30 in the strip, so the first screen pixel repeats
    // texel (30, 0). Digit 0 starts at x 0. The bottom-right pixel of "5" at screen (39, 29) comes
    // from texel (50 + 9, 19).
    EXPECT_EQ(DrawnArea(frame), QRect(10, 10, 30, 20));
    EXPECT_EQ(PixelAt(frame, 10, 10), CodedTexel(30, 0));
    EXPECT_EQ(PixelAt(frame, 20, 10), CodedTexel(0, 0));
    EXPECT_EQ(PixelAt(frame, 39, 29), CodedTexel(59, 19));
}

TEST(CGDigital, ANumberBeforeTheDigitsAreLoadedSizesTheWindowToNothing)
{
    // With no digits loaded, SetNumber sizes the window to nothing and drops its 5 x 5 rect; a
    // missing file makes LoadDigits return false.
    WidgetScene<CGDigital> scene(10, 10, 5, 5);
    scene.widget->SetNumber(42);
    EXPECT_EQ(scene.window->GetWidth(), 0);
    EXPECT_EQ(scene.window->GetHeight(), 0);
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
    EXPECT_FALSE(scene.widget->LoadDigits(L"/no/such/digits.png"));
}
