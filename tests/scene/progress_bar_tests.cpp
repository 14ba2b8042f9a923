/*
 * Tests two progress bars. CHWAProgress is built from left-cap, right-cap, middle and fill images
 * loaded from a folder. CHWAProgressHorizontal is drawn from colours, with rounded corners, colour
 * keys by percentage, animated slides and text placement. Draw tests render the bar in a
 * WidgetScene and sample pixels along it. The remaining tests call its static or public helpers
 * directly on computed inputs.
 */
#include <gtest/gtest.h>

#include <map>

#include "offscreen_engine.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "widget_scene.h"

using namespace OffscreenEngine;

namespace {

// Each image is one distinct solid colour, none equal to Background, so a sampled pixel names the
// image covering it.
constexpr DWORD LeftColor = 0xFFC00000;
constexpr DWORD RightColor = 0xFF0000C0;
constexpr DWORD MiddleColor = 0xFF606060;
constexpr DWORD FillColor = 0xFF00C000;

constexpr DWORD Green = 0xFF00FF00;
constexpr DWORD Yellow = 0xFFFFFF00;
constexpr DWORD Red = 0xFFFF0000;

// Caps 10 x 22, middle and fill 20 x 22.
struct BarImages {
    ImageFolder folder;
    BarImages()
    {
        folder.AddSolid("left.png", 10, 22, LeftColor);
        folder.AddSolid("right.png", 10, 22, RightColor);
        folder.AddSolid("center.png", 20, 22, MiddleColor);
        folder.AddSolid("bar.png", 20, 22, FillColor);
    }
};

// The colours along row or column 5 of the bar from its origin (10, 10).
std::vector<DWORD> Along(const QImage& frame, int direction, std::initializer_list<int> distances)
{
    std::vector<DWORD> colors;
    for (const int d : distances)
        colors.push_back(direction == CHWAProgress::Horizontal ? PixelAt(frame, 10 + d, 15) : PixelAt(frame, 15, 10 + d));
    return colors;
}

}  // namespace

TEST(CHWAProgress, TheFillStartsAtTheLeftCapAndTheMiddleEndsAtTheRightCap)
{
    struct FillCase {
        const char* name;
        int direction;
        int value, maximum;
        std::vector<DWORD> colors;  // at 5, 15, 49, 50, 51, 75, 95 along the bar
    };
    // A bar 100 long: 80 between the caps.
    const FillCase cases[] = {
        {"half", CHWAProgress::Horizontal, 50, 100,
         {LeftColor, FillColor, FillColor, RightColor, MiddleColor, MiddleColor, RightColor}},
        {"over the maximum fills all", CHWAProgress::Horizontal, 150, 100,
         {LeftColor, FillColor, FillColor, FillColor, FillColor, FillColor, RightColor}},
        {"empty", CHWAProgress::Horizontal, 0, 100,
         {LeftColor, MiddleColor, MiddleColor, MiddleColor, MiddleColor, MiddleColor, RightColor}},
        {"downwards", CHWAProgress::Downwards, 50, 100,
         {LeftColor, FillColor, FillColor, RightColor, MiddleColor, MiddleColor, RightColor}},
        {"upwards", CHWAProgress::Upwards, 50, 100,
         {RightColor, MiddleColor, RightColor, FillColor, FillColor, FillColor, LeftColor}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        BarImages images;
        WidgetScene<CHWAProgress> scene(10, 10, 100, 100);
        ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
        // The direction is set through SetTextMode.
        scene.widget->SetTextMode(c.direction);
        scene.widget->SetMax(c.maximum);
        scene.widget->SetValue(c.value);
        EXPECT_EQ(Along(scene.Draw(), c.direction, {5, 15, 49, 50, 51, 75, 95}), c.colors);
        EXPECT_EQ(scene.window->GetWidth(), 100) << "the window keeps its size";
    }
}

TEST(CHWAProgress, AZeroMaximumCountsAsOne)
{
    BarImages images;
    WidgetScene<CHWAProgress> scene(10, 10, 100, 22);
    ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
    scene.widget->SetMax(0);
    // Counted as 1, a maximum of 0 with value 1 fills all 80 pixels between the caps, up to 89.
    scene.widget->SetValue(1);
    EXPECT_EQ(Along(scene.Draw(), CHWAProgress::Horizontal, {5, 50, 89, 95}),
              (std::vector<DWORD>{LeftColor, FillColor, FillColor, RightColor}));
    EXPECT_EQ(scene.widget->GetMax(), 1);
}

TEST(CHWAProgress, ABarShorterThanItsCapsDrawsOnlyTheCaps)
{
    BarImages images;
    WidgetScene<CHWAProgress> scene(10, 10, 4, 22);
    ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
    scene.widget->SetValue(50);
    const QImage frame = scene.Draw();
    // At least 10 long: both caps over the same 10 pixels, the right on top.
    EXPECT_EQ(DrawnArea(frame), QRect(10, 10, 10, 22));
    EXPECT_EQ(PixelAt(frame, 15, 15), RightColor);
}

TEST(CHWAProgress, AMissingImageLeavesTheBarUnloaded)
{
    ImageFolder folder;
    folder.AddSolid("left.png", 10, 22, LeftColor);
    WidgetScene<CHWAProgress> scene(10, 10, 100, 22);
    // Only the left cap exists, so loading fails, the image height stays 0 and nothing is drawn.
    EXPECT_FALSE(scene.widget->LoadImages(folder.Path()));
    EXPECT_EQ(scene.widget->GetImageHeight(), 0);
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());

    // With the middle image there but the fill missing, the bar still draws
    // nothing, yet its height is known.
    folder.AddSolid("center.png", 20, 22, MiddleColor);
    folder.AddSolid("right.png", 10, 22, RightColor);
    EXPECT_FALSE(scene.widget->LoadImages(folder.Path()));
    EXPECT_EQ(scene.widget->GetImageHeight(), 22);
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
}

TEST(CHWAProgressHorizontal, CornerRowsAreIndentedByTheRadius)
{
    // With height 10 and radius 2, the first two rows are indented 2 and 1, the last two mirror
    // them, and the rows between have no indent.
    const int indents[10] = {2, 1, 0, 0, 0, 0, 0, 0, 1, 2};
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(CHWAProgressHorizontal::RowIndent(row, 10, 2), indents[row]) << "row " << row;
}

TEST(CHWAProgressHorizontal, TheBarTakesTheColourOfTheLargestKeyNotAboveTheShownPercentage)
{
    struct ColorCase {
        int value;
        DWORD fill;
    };
    const ColorCase cases[] = {{20, Green}, {29, Green}, {30, Yellow}, {45, Yellow}, {75, Red}, {100, Red}};
    for (const ColorCase& c : cases) {
        WidgetScene<CHWAProgressHorizontal> scene(10, 10, 200, 10);
        CHWAProgressHorizontal& bar = *scene.widget;
        EXPECT_TRUE(bar.SetBarColor(0, Green));
        EXPECT_TRUE(bar.SetBarColor(30, Yellow));
        EXPECT_TRUE(bar.SetBarColor(60, Red));
        // Keys above 100 or below 0 are rejected.
        EXPECT_FALSE(bar.SetBarColor(150, 0xFF0000FF));
        EXPECT_FALSE(bar.SetBarColor(-1, 0xFF0000FF));
        bar.SetMax(100);
        bar.SetValue(c.value, false);
        const QImage frame = scene.Draw();
        EXPECT_EQ(PixelAt(frame, 15, 15), c.fill) << "value " << c.value;
        // The pixel at x 205 is 195 into the 200-wide bar, 97.5 %. Below 90 % the fill never
        // reaches it, so it shows the track.
        if (c.value < 90) {
            EXPECT_EQ(PixelAt(frame, 205, 15), CHWAProgressHorizontal::DefaultTrackColor) << "value " << c.value;
        }
        // Row y 10 is the bar's top edge, which carries the border colour whatever the value.
        EXPECT_EQ(PixelAt(frame, 100, 10), CHWAProgressHorizontal::DefaultBorderColor) << "value " << c.value;
    }
}

TEST(CHWAProgressHorizontal, ColorAtTakesTheLargestKeyNotAboveTheShownPercentage)
{
    CHWAProgressHorizontal bar;
    const std::map<int, DWORD> colors{{0, Green}, {30, Yellow}, {60, Red}};
    const std::map<int, DWORD> fromForty{{40, Red}};
    bar.SetMax(100);
    bar.SetValue(45, false);
    EXPECT_EQ(bar.ColorAt(colors, DWORD{0}), Yellow);
    // Only key 40 exists, and it is at or below 45, so red is chosen.
    EXPECT_EQ(bar.ColorAt(fromForty, DWORD{7}), Red);
    bar.SetValue(30, false);
    EXPECT_EQ(bar.ColorAt(colors, DWORD{0}), Yellow);
    bar.SetValue(29, false);
    EXPECT_EQ(bar.ColorAt(colors, DWORD{0}), Green);
    EXPECT_EQ(bar.ColorAt(fromForty, DWORD{7}), 7u) << "no key at or below 29: the map's default";
    // The helper also works with maps of other value types.
    EXPECT_EQ(bar.ColorAt(std::map<int, int>{{0, 0}, {50, 4}}, 0), 0);
}

TEST(CHWAProgressHorizontal, ASlideCoversItsDistanceInTheAnimationTime)
{
    WidgetScene<CHWAProgressHorizontal> scene(0, 0, 100, 10);
    CHWAProgressHorizontal& bar = *scene.widget;
    // The arguments are maximum 100 and value 0, with no animation.
    bar.SetProgress(100, 0, false);
    EXPECT_FALSE(bar.IsAnimating());
    bar.SetValue(20, true);
    EXPECT_EQ(bar.GetShownFraction(), 0.0f);
    EXPECT_TRUE(bar.IsAnimating());
    bar.Update(0.5f);
    // Each slide here lasts one second whatever its length. Halfway through 0 → 0.2 shows 0.1.
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 0.1f);
    EXPECT_TRUE(bar.IsAnimating());
    bar.Update(0.75f);
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 0.2f) << "a slide stops at its target";
    EXPECT_FALSE(bar.IsAnimating());

    // A new value while a slide runs: the slide restarts from the previous
    // target, not from what is on screen.
    bar.SetValue(100, true);
    bar.Update(0.25f);
    bar.SetValue(60, true);
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 1.0f);
    bar.Update(0.5f);
    // Halfway through 1.0 → 0.6 shows 0.8.
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 0.8f);
    bar.SetProgress(100, 60, true);
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 0.8f) << "the same progress again changes nothing";
    bar.SetValue(10, false);
    EXPECT_FLOAT_EQ(bar.GetShownFraction(), 0.1f) << "without animation the bar jumps";
    bar.SetMax(0);
    // A zero maximum gives fraction 0 here, unlike CHWAProgress, which counts it as 1.
    EXPECT_EQ(bar.GetFraction(), 0.0f);
}

TEST(CHWAProgressHorizontal, TheTextFollowsTheFillOrStandsAtItsPlace)
{
    struct PlaceCase {
        const char* name;
        int position, width, filled;
        ScenePoint place;
    };
    // Text 30 x 10 on a bar 10 high, radius 2, offset 3.
    const PlaceCase cases[] = {
        {"left inside", 1, 100, 50, {5, 0}},
        {"right inside", 2, 100, 50, {65, 0}},
        {"before the fill's end", 3, 100, 80, {45, 0}},
        {"after a fill too short for the text", 3, 100, 10, {13, 0}},
        {"after the fill's end", 4, 100, 10, {13, 0}},
        {"before the fill's end when there is no room after it", 4, 100, 80, {45, 0}},
        {"centred when it fits on neither side", 4, 40, 20, {5, 0}},
        {"above, centred", 7, 100, 50, {35, -13}},
        {"below, right", 12, 100, 50, {65, 13}},
        {"any other: centred", 99, 100, 50, {35, 0}},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(CHWAProgressHorizontal::PlaceText(c.position, c.width, 10, c.filled, {30, 10}, 2, 3), c.place)
            << c.name;
}

TEST(CHWAProgressHorizontal, TheTextBackgroundIsDrawnOnlyWithAnAlpha)
{
    // The two colours share RGB and differ only in alpha, 0 against 255.
    for (const DWORD back : {0x00FF00FFu, 0xFFFF00FFu}) {
        WidgetScene<CHWAProgressHorizontal> scene(10, 10, 200, 20);
        CHWAProgressHorizontal& bar = *scene.widget;
        bar.SetMax(100);
        bar.SetValue(50, false);
        bar.SetText(L"AB");
        bar.SetTextBackColor(0, back);
        bar.SetTextPosition(0, 1);
        const QImage frame = scene.Draw();
        // Position 1: the text at x 2 + 16 / 3 = 7 from the left, its
        // background from one pixel before it.
        EXPECT_EQ(PixelAt(frame, 10 + 6, 10 + 3) == back, back >> 24 != 0) << std::hex << back;
    }
}
