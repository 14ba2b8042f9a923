/*
 * Tests the scrolling system-message line. Here a CChatMsg's fields carry the line's settings: the
 * text, the mode in toName, speed or timing in stamp, and repeats in toUid. FlyScene puts a
 * CHWAFlyMsg window, hidden at first, under a root of a chosen size. Frame both updates and
 * renders, because the line moves when it is drawn, and FramesUntilEnd counts frames until
 * IsShowing drops. The tests cover link parsing, the repeat queue, skipping messages with nothing
 * to show, scroll and fade timing, and sizing by the parent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "offscreen_engine.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHgeWindow.h"

using namespace OffscreenEngine;

namespace {

qnp::CChatMsg Message(const std::string& text, const std::string& mode = "", uint64_t stamp = 0,
                      uint32_t repeats = 1)
{
    qnp::CChatMsg message;
    message.channel = CHWAFlyMsg::SystemChannel;
    message.text = text;
    message.toName = mode;
    message.stamp = stamp;
    message.toUid = repeats;
    message.value = 0xFFFFFF00;
    return message;
}

// The fly-message line under a root of parentWidth x parentHeight.
struct FlyScene {
    std::unique_ptr<CHgeWindow> root;
    CHWAFlyMsg* fly = new CHWAFlyMsg;
    CHgeWindow* window;

    FlyScene(float parentWidth, float parentHeight)
        : root(std::make_unique<CHgeWindow>(nullptr, nullptr, L"root", 1, 0, Get()))
    {
        root->SetRect(0, 0, parentWidth, parentHeight);
        window = new CHgeWindow(fly, root.get(), L"fly syste message box", 0, 0, nullptr);
        window->SetVisible(false);
        // The two cursors the window switches between: the hand while the line has a link, the
        // arrow otherwise.
        fly->SetCursors(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_HAND));
    }
    // One frame of dt seconds: the line moves (or fades) when it is drawn.
    void Frame(float dt)
    {
        root->Update(dt);
        root->Render();
    }
    // The same, drawn into a captured frame.
    QImage CapturedFrame(float dt)
    {
        root->Update(dt);
        return Capture([this] { root->Render(); });
    }
    // Frames of dt until the line ends; the number of frames, at most limit.
    // Also checks that the line says it moves exactly while it is shown.
    int FramesUntilEnd(float dt, int limit)
    {
        // Before each frame the line must still claim to animate. On the first frame where it
        // stops showing, it must also stop animating, and that frame's number is returned. A
        // result of limit + 1 means it never ended.
        for (int frame = 1; frame <= limit; ++frame) {
            EXPECT_TRUE(fly->IsAnimating());
            Frame(dt);
            if (!fly->IsShowing()) {
                EXPECT_FALSE(fly->IsAnimating());
                return frame;
            }
        }
        return limit + 1;
    }
};

}  // namespace

// Text before [url] is kept with its trailing space, and text after [/url] is dropped. Without a
// closing mark, the link runs to the end of the text, and a lone [/url] is plain text. Twenty
// one-second frames are enough for each line to end.
TEST(CHWAFlyMsg, ALinkIsCutFromTheTextAndHandedOnAsText)
{
    struct LinkCase {
        std::string text;
        std::wstring display, link;
        bool linkCursor;
    };
    const LinkCase cases[] = {
        {"维护通知 [url]https://example.org/a[/url] 详情", L"维护通知 ", L"https://example.org/a", true},
        {"see [url]https://example.org/b", L"see ", L"https://example.org/b", true},
        {"plain words", L"plain words", L"", false},
        {"odd [/url] marks", L"odd [/url] marks", L"", false},
    };
    for (const LinkCase& c : cases) {
        FlyScene scene(1000, 800);
        scene.fly->AddMessage(Message(c.text));
        ASSERT_TRUE(scene.fly->IsShowing()) << c.text;
        EXPECT_EQ(scene.fly->GetDisplayText(), c.display);
        EXPECT_EQ(scene.fly->GetLink(), c.link);
        EXPECT_EQ(scene.window->GetCursor(), LoadCursor(nullptr, c.linkCursor ? IDC_HAND : IDC_ARROW));
        EXPECT_TRUE(scene.window->IsVisible());
        ASSERT_LE(scene.FramesUntilEnd(1.0f, 20), 20);
        EXPECT_EQ(scene.fly->GetLink(), L"") << "a line that has ended has no link to open";
    }
}

// Each repeat count adds that many copies to the queue, with 0 counted as 1 and 500 capped at 99.
// ClearQueue drops only the waiting copies.
TEST(CHWAFlyMsg, RepeatsWaitInTheQueueBehindTheMessageInFlight)
{
    FlyScene scene(1000, 800);
    scene.fly->AddMessage(Message("first", "", 0, 1));
    EXPECT_EQ(scene.fly->GetQueueLength(), 0u) << "the first message starts at once";
    struct RepeatCase {
        uint32_t repeats;
        size_t added;
    };
    const RepeatCase cases[] = {{3, 3}, {0, 1}, {500, 99}};
    size_t queued = 0;
    for (const RepeatCase& c : cases) {
        scene.fly->AddMessage(Message("again", "", 0, c.repeats));
        queued += c.added;
        EXPECT_EQ(scene.fly->GetQueueLength(), queued) << "repeats " << c.repeats;
    }
    scene.fly->ClearQueue();
    EXPECT_EQ(scene.fly->GetQueueLength(), 0u);
    EXPECT_EQ(scene.fly->GetDisplayText(), L"first") << "the message in flight goes on";
}

// A message from another channel, or one that is only a link, shows nothing. Alone, such messages
// never start the line. Queued behind "fast", whose stamp of 1000000 ends it within the 0.25 s
// frame, both are passed over, and "next" shows with nothing left queued.
TEST(CHWAFlyMsg, AMessageWithNothingToShowEndsAtOnceAndTheNextStarts)
{
    qnp::CChatMsg otherChannel = Message("not a system message");
    otherChannel.channel = 3;
    const qnp::CChatMsg onlyALink = Message("[url]https://example.org[/url]");

    FlyScene idle(1000, 800);
    idle.fly->AddMessage(otherChannel);
    idle.fly->AddMessage(onlyALink);
    EXPECT_FALSE(idle.fly->IsShowing());
    EXPECT_EQ(idle.fly->GetQueueLength(), 0u);
    EXPECT_EQ(idle.fly->GetLink(), L"");

    FlyScene busy(1000, 800);
    busy.fly->AddMessage(Message("fast", "", 1000000));
    busy.fly->AddMessage(otherChannel);
    busy.fly->AddMessage(onlyALink);
    busy.fly->AddMessage(Message("next"));
    busy.Frame(0.25f);
    ASSERT_TRUE(busy.fly->IsShowing());
    EXPECT_EQ(busy.fly->GetDisplayText(), L"next");
    EXPECT_EQ(busy.fly->GetQueueLength(), 0u);
}

// 26 frames of 0.25 s make the 6.5 s. At 650 pixels a second the same 1300 pixels take 2 s, which
// is 8 frames. Modes "", "0", "2" and "fade" all scroll; only mode "1" fades, as the next test
// shows.
TEST(CHWAFlyMsg, EveryModeButOneScrollsAcrossTheParentAndEnds)
{
    // At 24 pixels 25 letters are 300 wide; from x 1000 to -300 at 200
    // pixels a second takes 6.5 s.
    const std::string text(25, 'A');
    for (const std::string mode : {"", "0", "2", "fade"}) {
        FlyScene scene(1000, 800);
        scene.fly->AddMessage(Message(text, mode));
        EXPECT_EQ(scene.FramesUntilEnd(0.25f, 40), 26) << "mode \"" << mode << "\"";
    }
    FlyScene faster(1000, 800);
    faster.fly->AddMessage(Message(text, "0", 650));
    EXPECT_EQ(faster.FramesUntilEnd(0.25f, 40), 8) << "650 pixels a second";
}

// Fading in takes 1 s (0x20 after 0.5 s). The band then holds at 0x40 through 5 s, and fading out
// runs from 9 s to 10 s, reaching half way at 9.5 s. At exactly 10 s the line still shows; after
// 10.5 s it is gone.
TEST(CHWAFlyMsg, InFadeModeTheBandFadesInHoldsAndFadesOut)
{
    FlyScene scene(300, 200);
    ASSERT_TRUE(scene.fly->LoadBackground(SolidImage(8, 8, 0xFFFFFFFF)));
    scene.fly->AddMessage(Message("AB", "1"));
    // The band's alpha (0x40 by default) over the black background, at the
    // line's left edge (y 40 is 20 % of the parent's height).
    const auto band = [&scene](float dt) { return qRed(PixelAt(scene.CapturedFrame(dt), 1, 41)); };
    EXPECT_NEAR(band(0.5f), 0x20, 1) << "half way in";
    for (int frame = 2; frame < 10; ++frame)
        scene.Frame(0.5f);
    EXPECT_NEAR(band(0.5f), 0x40, 1) << "holding at 5 s";
    for (int frame = 11; frame < 19; ++frame)
        scene.Frame(0.5f);
    EXPECT_NEAR(band(0.5f), 0x20, 1) << "half way out at 9.5 s";
    scene.Frame(0.5f);
    EXPECT_TRUE(scene.fly->IsShowing()) << "at 10 s";
    scene.Frame(0.5f);
    EXPECT_FALSE(scene.fly->IsShowing()) << "after 10 s";

    // Fade 0.5 s, hold 1 s, a pause of 0.5 s: ends after 2.5 s.
    FlyScene timed(300, 200);
    // The stamp packs 50 in bits 0 to 15, 100 in bits 16 to 31 and 50 from bit 32 up. The 2.5 s
    // total means the line shows through five 0.5 s frames and ends on the sixth.
    timed.fly->AddMessage(Message("AB", "1", 50 | uint64_t{100} << 16 | uint64_t{50} << 32));
    EXPECT_EQ(timed.FramesUntilEnd(0.5f, 30), 6);
}

// With flagC and scope at 0, the line's top is at 20 % of the parent's height (800 gives 160). Its
// height is the font size plus 8, with the size stepping through 24, 28, 36 and 72 as the parent
// grows. flagC 40 with scope 50 gives size 40 at half the height. In every case the width follows
// the parent's.
TEST(CHWAFlyMsg, TheLineIsSizedAndPlacedByItsParent)
{
    struct SizeCase {
        float parentWidth, parentHeight;
        uint8_t flagC, scope;
        float y, height;
    };
    const SizeCase cases[] = {
        {1000, 800, 0, 0, 160, 24 + 8},   {1700, 960, 0, 0, 192, 28 + 8},   {1920, 1080, 0, 0, 216, 36 + 8},
        {3700, 2100, 0, 0, 420, 72 + 8}, {1920, 1080, 40, 50, 540, 40 + 8},
    };
    for (const SizeCase& c : cases) {
        FlyScene scene(c.parentWidth, c.parentHeight);
        qnp::CChatMsg message = Message("AB");
        message.flagC = c.flagC;
        message.scope = c.scope;
        scene.fly->AddMessage(message);
        scene.Frame(0.01f);
        EXPECT_EQ(scene.window->GetY(), c.y) << c.parentWidth << "x" << c.parentHeight;
        EXPECT_EQ(scene.window->GetHeight(), c.height) << c.parentWidth << "x" << c.parentHeight;
        EXPECT_EQ(scene.window->GetWidth(), c.parentWidth);
    }
}
