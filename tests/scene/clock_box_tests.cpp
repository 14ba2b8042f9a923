/*
 * Checks the clock widget and the nine-piece box by drawing them offscreen and sampling pixels.
 * Solid images tell which layer shows at a point, and coded images, read back through CodedTexel,
 * tell which source texel landed where, so digit cells and edge tiles can be traced. ClockScene
 * loads the clock's three images at (10, 10). BoxImages writes a folder of piece images that
 * CHWABox::LoadImages reads by path, with the line and the cup optional so failed loads can be
 * tested.
 */
#include <gtest/gtest.h>

#include "offscreen_engine.h"
#include "scene/CHWABox.h"
#include "scene/CTimeLed.h"
#include "widget_scene.h"

using namespace OffscreenEngine;

namespace {

constexpr DWORD CoverColor = 0xFFC00000;
constexpr DWORD FaceColor = 0xFF00C000;
constexpr DWORD LineColor = 0xFF0000F0;
constexpr DWORD CupColor = 0xFFFFFFFF;

// Red is 40 + 20 x piece over fixed green and blue; for example, piece 2 gives 0xFF504040. Pieces
// 0 to 8 keep red within a byte (40 to 200) and all differ.
DWORD PieceColor(int piece)
{
    return 0xFF004040u | static_cast<DWORD>(40 + 20 * piece) << 16;
}

// A 40 x 132 clock at (10, 10) with cells of 10 x 20 in its digit strip.
struct ClockScene : WidgetScene<CTimeLed> {
    // The size is given as 0 x 0, and the clock takes 40 x 132 from its images. The 100 x 20 strip
    // holds ten cells of 10 x 20.
    ClockScene() : WidgetScene(10, 10, 0, 0)
    {
        loaded = widget->LoadImages(SolidImage(40, 132, CoverColor), SolidImage(40, 132, FaceColor),
                                    CodedImage(100, 20));
    }
    // Kept so each test can assert the load succeeded before relying on the images.
    bool loaded;
};

// The nine pieces (the top edge coded, the others each in its own colour),
// the separator line and, unless left out, the cup.
struct BoxImages {
    ImageFolder folder;
    explicit BoxImages(bool withLine = true, bool withCup = true)
    {
        for (int piece = 0; piece < 9; ++piece) {
            const QString name = QString("box%1.png").arg(piece);
            // Only the top edge is coded, so the tiling test can tell tile boundaries and the cut
            // tile apart.
            if (piece == CHWABox::Top)
                folder.AddCoded(name, 32, 32);
            else
                folder.AddSolid(name, 32, 32, PieceColor(piece));
        }
        if (withLine)
            folder.AddSolid("boxline.png", 128, 1, LineColor);
        if (withCup)
            folder.AddSolid("cup.png", 64, 64, CupColor);
    }
};

}  // namespace

// At 0.5 the cover keeps 0.5 x 116 + 16 = 74 rows, y 10 to 83, so rows 83 and 84 fall on either
// side of its edge. Row 141 is the clock's last row (10 + 131). At -3 the formula asks for more
// rows than the 132 the image has, and the whole cover shows.
TEST(CTimeLed, TheCoverShrinksOverTheFaceAsTheTurnIsUsedUp)
{
    struct ProgressCase {
        float progress;
        DWORD top, row83, row84, bottom;
    };
    // The cover shows its top (1 - progress) x 116 + 16 rows from y 10.
    const ProgressCase cases[] = {
        {0, CoverColor, CoverColor, CoverColor, CoverColor},
        {0.5f, CoverColor, CoverColor, FaceColor, FaceColor},
        {1, FaceColor, FaceColor, FaceColor, FaceColor},
        {-3, CoverColor, CoverColor, CoverColor, CoverColor},
    };
    for (const ProgressCase& c : cases) {
        ClockScene scene;
        ASSERT_TRUE(scene.loaded);
        EXPECT_EQ(scene.window->GetWidth(), 40);
        EXPECT_EQ(scene.window->GetHeight(), 132);
        scene.widget->SetProgress(c.progress);
        const QImage frame = scene.Draw();
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(PixelAt(frame, 12, 12), c.top);
        EXPECT_EQ(PixelAt(frame, 12, 83), c.row83);
        EXPECT_EQ(PixelAt(frame, 12, 84), c.row84);
        EXPECT_EQ(PixelAt(frame, 12, 141), c.bottom);
    }
}

// Digit d is cell d of the strip, so its top-left texel is (10 x d, 0). The face's middle is at y
// 10 + 66 = 76; lifted 3 to 73, a 20-tall digit runs from 63 to 82. (39, 82) is therefore the
// units cell's bottom-right texel (30 + 9). Negative seconds are stored and shown as 0.
TEST(CTimeLed, TheSecondsShowAsTwoDigitsAroundTheFacesCentre)
{
    struct SecondsCase {
        int seconds;
        int tens, units, stored;
    };
    const SecondsCase cases[] = {{125, 2, 5, 125}, {7, 0, 7, 7}, {-7, 0, 0, 0}};
    for (const SecondsCase& c : cases) {
        ClockScene scene;
        scene.widget->SetSeconds(c.seconds);
        const QImage frame = scene.Draw();
        // Digits 10 x 20 at x 20 and 30, 3 pixels above the face's middle.
        EXPECT_EQ(PixelAt(frame, 20, 63), CodedTexel(10 * c.tens, 0)) << c.seconds;
        EXPECT_EQ(PixelAt(frame, 30, 63), CodedTexel(10 * c.units, 0)) << c.seconds;
        EXPECT_EQ(PixelAt(frame, 39, 82), CodedTexel(10 * c.units + 9, 19)) << c.seconds;
        EXPECT_EQ(scene.widget->GetSeconds(), c.stored);
    }
}

// A missing digit strip stops all drawing, but the face still sets the width. A missing face
// leaves the window at 0 x 0.
TEST(CTimeLed, AClockWithAnImageMissingDrawsNothing)
{
    WidgetScene<CTimeLed> scene(10, 10, 0, 0);
    EXPECT_FALSE(scene.widget->LoadImages(SolidImage(40, 132, CoverColor), SolidImage(40, 132, FaceColor),
                                          L"/no/such/led.png"));
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
    EXPECT_EQ(scene.window->GetWidth(), 40);

    // Without its face the clock has no size, so it cannot be clicked.
    EXPECT_FALSE(scene.widget->LoadImages(SolidImage(40, 132, CoverColor), L"/no/such/timel.png",
                                          CodedImage(100, 20)));
    EXPECT_EQ(scene.window->GetWidth(), 0);
    EXPECT_EQ(scene.window->GetHeight(), 0);
    EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
}

// Asked for 100 x 100, the box draws at 150 x 150 and its window keeps that size. (85, 85) is its
// centre, and the edge samples sit halfway along each side.
TEST(CHWABox, ASmallBoxGrowsToItsMinimumSizeWhenDrawn)
{
    BoxImages images;
    WidgetScene<CHWABox> scene(10, 10, 100, 100);
    ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
    const QImage frame = scene.Draw();
    EXPECT_EQ(scene.window->GetWidth(), 150);
    EXPECT_EQ(scene.window->GetHeight(), 150);
    EXPECT_EQ(DrawnArea(frame), QRect(10, 10, 150, 150));
    EXPECT_EQ(PixelAt(frame, 10, 10), PieceColor(CHWABox::TopLeft));
    EXPECT_EQ(PixelAt(frame, 159, 159), PieceColor(CHWABox::BottomRight));
    EXPECT_EQ(PixelAt(frame, 85, 85), PieceColor(CHWABox::Centre));
    EXPECT_EQ(PixelAt(frame, 10, 85), PieceColor(CHWABox::Left));
    EXPECT_EQ(PixelAt(frame, 159, 85), PieceColor(CHWABox::Right));
    EXPECT_EQ(PixelAt(frame, 85, 159), PieceColor(CHWABox::Bottom));
}

// Tile k starts at x 10 + 32 + 32k. Texel 7 of row 31 (y 41) in each tile shows it is drawn
// unscaled, and x 73 is tile 0's last column. Tile 4 starts at 170 and is cut after 8 columns, so
// x 178 already belongs to the top-right corner (10 + 200 - 32).
TEST(CHWABox, EdgesAreTiledWithTheLastTileCut)
{
    BoxImages images;
    WidgetScene<CHWABox> scene(10, 10, 200, 150);
    ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
    const QImage frame = scene.Draw();
    // 136 pixels between the corners: four whole tiles and one of 8.
    for (const int tile : {0, 1, 2, 3, 4}) {
        EXPECT_EQ(PixelAt(frame, 42 + 32 * tile, 10), CodedTexel(0, 0)) << "tile " << tile;
        EXPECT_EQ(PixelAt(frame, 42 + 32 * tile + 7, 41), CodedTexel(7, 31)) << "tile " << tile;
    }
    EXPECT_EQ(PixelAt(frame, 73, 10), CodedTexel(31, 0));
    EXPECT_EQ(PixelAt(frame, 178, 10), PieceColor(CHWABox::TopRight));
}

// Without cup.png, loading still succeeds and ShowCup(true) leaves the centre untouched. Without
// boxline.png, loading fails and nothing draws. With both files, the cup changes the centre pixel.
TEST(CHWABox, TheCupIsOptionalButTheLineIsNot)
{
    {
        BoxImages withoutCup(true, false);
        WidgetScene<CHWABox> scene(10, 10, 150, 150);
        EXPECT_TRUE(scene.widget->LoadImages(withoutCup.folder.Path()));
        scene.widget->ShowCup(true);
        EXPECT_EQ(PixelAt(scene.Draw(), 85, 85), PieceColor(CHWABox::Centre));
    }
    {
        BoxImages withoutLine(false, true);
        WidgetScene<CHWABox> scene(10, 10, 150, 150);
        EXPECT_FALSE(scene.widget->LoadImages(withoutLine.folder.Path()));
        EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
    }
    {
        BoxImages all;
        WidgetScene<CHWABox> scene(10, 10, 150, 150);
        ASSERT_TRUE(scene.widget->LoadImages(all.folder.Path()));
        scene.widget->ShowCup(true);
        EXPECT_NE(PixelAt(scene.Draw(), 85, 85), PieceColor(CHWABox::Centre)) << "a faint cup over the centre";
    }
}

// A gap of 12 puts the line at y 62, and a gap of 20 at y 70. The line spans x 30 to 189 (10 + 200
// - 20 - 1), 160 columns from a 128-wide image. It is one row thick, so the row above it at x 100
// is not line colour.
TEST(CHWABox, TheSeparatorLiesUnderTheTitleByTheGap)
{
    BoxImages images;
    WidgetScene<CHWABox> scene(10, 10, 200, 150);
    ASSERT_TRUE(scene.widget->LoadImages(images.folder.Path()));
    scene.widget->GetTitleFont()->AddText(L"AB", 0xFFFFFFFF, 16, false, false, false, L"黑体");
    scene.widget->GetBodyFont()->AddText(L"CD", 0xFFFFFFFF, 16, false, false, false, L"黑体");
    for (const int gap : {12, 20}) {
        scene.widget->SetTitleGap(gap);
        const QImage frame = scene.Draw();
        // The title's top at 10 + 32; the line gap + 16 - 8 below it, 20
        // pixels in from either side.
        const int lineY = 42 + gap + 16 - 8;
        EXPECT_EQ(PixelAt(frame, 30, lineY), LineColor) << "gap " << gap;
        EXPECT_EQ(PixelAt(frame, 189, lineY), LineColor) << "gap " << gap;
        EXPECT_NE(PixelAt(frame, 29, lineY), LineColor) << "gap " << gap;
        EXPECT_NE(PixelAt(frame, 100, lineY - 1), LineColor) << "gap " << gap;
    }
}
