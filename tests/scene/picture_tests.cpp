/*
 * Tests CHWAPicture's draw modes, rotation, pixel snapping, empty cases and image loading through
 * a real window tree. Each case puts one picture window under a screen-sized root, loads a coded
 * image and renders the root offscreen. It then checks the drawn area and chosen pixels. Because a
 * coded texel encodes its own coordinates, each checked pixel shows exactly which texel a crop,
 * offset or tile put there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "platform/hge/hgesprite.h"
#include "scene/CHWAPicture.h"
#include "scene/CHgeWindow.h"

using namespace OffscreenEngine;

namespace {

// One picture in a window under a root at the screen's origin.
struct PictureScene {
    std::unique_ptr<CHgeWindow> root;
    // Only root is held by a unique_ptr; the picture and its window reach the tree as raw
    // pointers.
    CHWAPicture* picture = new CHWAPicture;
    CHgeWindow* window;

    PictureScene(float x, float y, float width, float height)
        : root(std::make_unique<CHgeWindow>(nullptr, nullptr, L"root", 1, 0, Get()))
    {
        root->SetRect(0, 0, Width, Height);
        window = new CHgeWindow(picture, root.get(), L"picture", 0, 0, nullptr);
        window->SetRect(x, y, width, height);
    }
    // Rendering the root draws the picture through the window tree.
    QImage Draw() { return Capture([this] { root->Render(); }); }
};

struct TexelAt {
    int x, y;            // screen pixel
    int texelX, texelY;  // the texel expected there
};

struct ModeCase {
    const char* name;
    int mode;
    int imageWidth, imageHeight;
    float x, y, width, height;  // the window
    float offsetX, offsetY;
    QRect drawn;
    std::vector<TexelAt> texels;
};

}  // namespace

// Drawings 1:1 with the texture, so each pixel names the texel drawn on it.
TEST(PictureModes, EachModePutsTheExpectedTexelsInTheExpectedArea)
{
    // Cover scales 40 × 40 into 40 × 20 at 1:1 and crops 10 rows top and bottom. Screen (10, 10)
    // then shows texel (0, 10). Tiling 20 × 10 across width 50 puts tiles at x 10, 30 and 50, so
    // (55, 12) shows texel (5, 2). Crop mode 9 draws at offset (−5, 2) from the screen origin, so
    // (0, 2) shows texel (5, 0).
    const ModeCase cases[] = {
        {"cover crops top and bottom equally", 1, 40, 40, 10, 10, 40, 20, 0, 0, QRect(10, 10, 40, 20),
         {{10, 10, 0, 10}, {49, 29, 39, 29}}},
        {"cover crops left and right equally", 1, 40, 40, 10, 10, 20, 40, 0, 0, QRect(10, 10, 20, 40),
         {{10, 10, 10, 0}, {29, 49, 29, 39}}},
        {"contain centres a wide image vertically", 2, 40, 20, 10, 10, 40, 40, 0, 0, QRect(10, 20, 40, 20),
         {{10, 20, 0, 0}, {49, 39, 39, 19}}},
        {"tile draws two full tiles and a half tile, no bottom row", 4, 20, 10, 10, 10, 50, 10, 0, 0,
         QRect(10, 10, 50, 10), {{10, 10, 0, 0}, {30, 15, 0, 5}, {55, 12, 5, 2}, {59, 19, 9, 9}}},
        {"tile cuts the bottom row and the corner", 4, 20, 10, 10, 10, 30, 15, 0, 0, QRect(10, 10, 30, 15),
         {{35, 12, 5, 2}, {15, 22, 5, 2}, {35, 24, 5, 4}}},
        {"centre shows the middle of a larger image", 5, 40, 40, 10, 10, 20, 20, 0, 0, QRect(10, 10, 20, 20),
         {{10, 10, 10, 10}, {29, 29, 29, 29}}},
        {"centre places a smaller image in the middle", 5, 20, 20, 10, 10, 40, 40, 0, 0, QRect(20, 20, 20, 20),
         {{20, 20, 0, 0}}},
        {"place draws at the offset at the image size", 7, 20, 10, 10, 10, 100, 100, 3, 4, QRect(13, 14, 20, 10),
         {{13, 14, 0, 0}, {32, 23, 19, 9}}},
        {"crop at offset ignores the window position", 9, 40, 20, 50, 50, 30, 30, -5, 2, QRect(0, 2, 30, 20),
         {{0, 2, 5, 0}, {29, 21, 34, 19}}},
        {"stretch covers the window", 3, 20, 10, 10, 10, 40, 30, 0, 0, QRect(10, 10, 40, 30), {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureScene scene(c.x, c.y, c.width, c.height);
        ASSERT_TRUE(scene.picture->LoadPicture(CodedImage(c.imageWidth, c.imageHeight)));
        scene.picture->SetDrawMode(c.mode);
        scene.picture->SetOffset(c.offsetX, c.offsetY);
        const QImage frame = scene.Draw();
        EXPECT_EQ(DrawnArea(frame), c.drawn);
        for (const TexelAt& texel : c.texels)
            EXPECT_EQ(PixelAt(frame, texel.x, texel.y), CodedTexel(texel.texelX, texel.texelY))
                << "at " << texel.x << "," << texel.y;
    }
}

TEST(PictureModes, RotationTurnsAboutTheCentreOrTheCorner)
{
    struct RotateCase {
        const char* name;
        int mode;
        bool aboutCorner;
        float angle;
        float ownScale;
        QRect drawn;
    };
    const RotateCase cases[] = {
        // 40 x 20 image, window (100, 100, 40, 40): centred, turned upright.
        {"rotate about the centre", 6, false, static_cast<float>(M_PI / 2), 0, QRect(110, 100, 20, 40)},
        // Corner at the offset (5, 5) times scale 2, drawn twice as large.
        {"place about the corner, scaled", 8, true, 0, 2, QRect(110, 110, 80, 40)},
    };
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureScene scene(100, 100, 40, 40);
        scene.window->SetScale(c.ownScale);
        ASSERT_TRUE(scene.picture->LoadPicture(CodedImage(40, 20)));
        scene.picture->SetDrawMode(c.mode);
        scene.picture->SetRotateAboutCorner(c.aboutCorner);
        scene.picture->SetAngle(c.angle);
        scene.picture->SetOffset(5, 5);
        const QRect drawn = DrawnArea(scene.Draw());
        // Rotation and scaling may shift edges by a pixel.
        EXPECT_NEAR(drawn.left(), c.drawn.left(), 1);
        EXPECT_NEAR(drawn.top(), c.drawn.top(), 1);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1);
    }
}

TEST(PictureModes, PixelSnapPutsAFractionalPositionOnWholePixels)
{
    PictureScene scene(10.6f, 10.2f, 20, 10);
    ASSERT_TRUE(scene.picture->LoadPicture(CodedImage(20, 10)));
    scene.picture->SetDrawMode(7);
    scene.picture->SetPixelSnap(true);
    const QImage frame = scene.Draw();
    // The window at (10.6, 10.2) snaps to (11, 10), and the first texel lands there unfiltered.
    EXPECT_EQ(DrawnArea(frame), QRect(11, 10, 20, 10));
    EXPECT_EQ(PixelAt(frame, 11, 10), CodedTexel(0, 0));
    // A half rounds up.
    EXPECT_FLOAT_EQ(scene.picture->Snap(2.5f), 3);
}

TEST(PictureModes, NothingIsDrawnWithoutSomethingToDrawOrASizeToDivideBy)
{
    // A sprite cut to 0 × 0 gives a picture with nothing to draw.
    hgeSprite emptySprite(MakeCodedTexture(4, 4), 0, 0, 0, 0);
    hgeSprite sprite(MakeCodedTexture(4, 4), 0, 0, 4, 4);
    struct EmptyCase {
        const char* name;
        int mode;
        float width, height;
        bool loadImage;
        hgeSprite* outside;
        int alpha;
    };
    // Cases cover mode 0, zero window sides for the modes that scale or centre, an empty outside
    // sprite, an outside sprite in cover mode, a fully transparent window, and stretch with no
    // image.
    const EmptyCase cases[] = {
        {"mode 0", 0, 40, 40, true, nullptr, 255},
        {"cover in a window of height 0", 1, 40, 0, true, nullptr, 255},
        {"cover in a window of width 0", 1, 0, 40, true, nullptr, 255},
        {"tile in a window of width 0", 4, 0, 40, true, nullptr, 255},
        {"centre in a window of height 0", 5, 40, 0, true, nullptr, 255},
        {"contain with an outside sprite of size 0", 2, 40, 40, false, &emptySprite, 255},
        {"cover with only an outside sprite", 1, 40, 40, false, &sprite, 255},
        {"place with a transparent window, outside sprite", 7, 40, 40, false, &sprite, 0},
        {"stretch without any image", 3, 40, 40, false, nullptr, 255},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureScene scene(10, 10, c.width, c.height);
        if (c.loadImage) {
            ASSERT_TRUE(scene.picture->LoadPicture(CodedImage(20, 20)));
        }
        scene.picture->SetSprite(c.outside);
        scene.picture->SetDrawMode(c.mode);
        scene.window->SetAlpha(c.alpha);
        EXPECT_TRUE(DrawnArea(scene.Draw()).isEmpty());
    }
}

TEST(PictureModes, OutsideSpriteGetsItsColourAndHotSpotBack)
{
    hgeSprite sprite(MakeCodedTexture(10, 10), 0, 0, 10, 10);
    // Vertex 2 gets its own colour so the check below can tell that each vertex colour is
    // restored.
    sprite.SetColor(0x80FFFFFF);
    sprite.SetColor(0x40FFFFFF, 2);
    sprite.SetHotSpot(1, 2);
    PictureScene scene(50, 50, 40, 40);
    scene.picture->SetSprite(&sprite);
    scene.picture->SetDrawMode(6);
    scene.window->SetAlpha(255);
    const QImage frame = scene.Draw();

    // The 40 × 40 window spans 50 to 90. The 10 × 10 sprite, centred at 70, starts at 65. It shows
    // texel (0, 0) undimmed despite the sprite's half alpha.
    EXPECT_EQ(PixelAt(frame, 65, 65), CodedTexel(0, 0));  // drawn opaque, about its centre
    EXPECT_EQ(sprite.GetColor(0), 0x80FFFFFFu);
    EXPECT_EQ(sprite.GetColor(2), 0x40FFFFFFu);
    float x = 0, y = 0;
    sprite.GetHotSpot(&x, &y);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
}

TEST(PictureImage, AFailedLoadLeavesThePictureEmpty)
{
    PictureScene scene(0, 0, 10, 10);
    const std::wstring path = CodedImage(12, 8);
    ASSERT_TRUE(scene.picture->LoadPicture(path));
    EXPECT_EQ(scene.picture->GetPath(), path);
    EXPECT_EQ(scene.picture->GetTextureWidth(), 12);
    EXPECT_EQ(scene.picture->GetTextureHeight(), 8);

    // The failed load clears the earlier path and texture size rather than keeping them.
    EXPECT_FALSE(scene.picture->LoadPicture(path + L".missing"));
    EXPECT_EQ(scene.picture->GetPath(), L"");
    EXPECT_EQ(scene.picture->GetTextureWidth(), 0);
}
