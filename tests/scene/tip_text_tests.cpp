/*
 * Checks that hovering a button for one update brings up its tip, drawn below the button with the
 * scene font. The pixel scan starts at y 70, under the 20-high button at y 50, and grows one
 * rectangle around every non-background pixel. Centred under the 40-wide button, the 16-wide "AB"
 * starts at x 100 + 12.
 */
#include <gtest/gtest.h>

#include "offscreen_engine.h"
#include "scene/CHWAButton.h"
#include "widget_scene.h"

using namespace OffscreenEngine;

TEST(ButtonTipText, ByDefaultTheTipIsLaidOutAndDrawnWithTheSceneFont)
{
    WidgetScene<CHWAButton> scene(100, 50, 0, 0);
    scene.widget->LoadImages(SolidImage(40, 20, 0xFFC00000), L"", L"", L"");
    scene.widget->SetTip(L"AB", 12, 0xFFFFFFFF);
    scene.root->OnMouseMove(105, 55);
    scene.root->Update(1.0f);
    const QImage frame = scene.Draw();

    // Below the button, centred: 16 pixels high at least, "AB" 16 wide.
    QRect tip;
    for (int y = 70; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (PixelAt(frame, x, y) != Background)
                tip |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_FALSE(tip.isEmpty());
    EXPECT_TRUE(QRect(112, 74, 16, 16).contains(tip)) << tip.x() << "," << tip.y() << " " << tip.width() << "x"
                                                        << tip.height();
}
