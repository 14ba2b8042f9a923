/*
 * Drives CHWAButton windows through the offscreen engine and checks clicks, look, tip and icon.
 * ButtonScene builds a root, a full-screen panel and two buttons whose state images are solid
 * colours, so one sampled pixel tells which image was drawn. Its MoveTo, Down and Up feed mouse
 * events through the root as the engine would. ClickRecorder hooks the engine window's procedure
 * to catch clicks, and FakeTipText stands in for the tip's text so layouts and draw positions can
 * be read back. Each test or table case builds its own scene, and where clicks are checked the
 * recorder is made first, so it is installed before any button can post.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "scene/CHWAButton.h"
#include "scene/CHgeWindow.h"

using namespace OffscreenEngine;

namespace {

// Distinct opaque colours, one for each state image and one for the icon, so PixelAt can tell
// which image a frame shows.
constexpr DWORD NormalColor = 0xFFC00000;
constexpr DWORD FocusColor = 0xFF00C000;
constexpr DWORD PushedColor = 0xFF0000C0;
constexpr DWORD DisabledColor = 0xFF606060;
constexpr DWORD IconColor = 0xFFFFFFFF;

// Which optional state images MakeButton loads; the normal image is always loaded. A false field
// passes an empty path for that state, and the look tests expect such a state to fall back to the
// normal image.
struct StateImages {
    bool focus = true, pushed = true, disabled = true;
};

// Records what the button asks of its tip text; the text measures 30 x 10.
class FakeTipText : public ITipText {
public:
    // One Layout call with every argument the button passed, so the size, antialias, colour and
    // face rules can be checked.
    struct LaidOut {
        std::wstring text;
        int size = 0;
        DWORD color = 0;
        bool antialias = false;
        std::wstring face;
    };
    // One Render call: where the tip's top-left landed and at which alpha.
    struct Drawn {
        int x, y, alpha;
    };
    // Both vectors belong to the scene, so the records stay readable after the button takes this
    // object by unique_ptr, for as long as the scene lives.
    FakeTipText(std::vector<LaidOut>& layouts, std::vector<Drawn>& drawn) : m_Layouts(layouts), m_Drawn(drawn)
    {
    }

    void Layout(HGE*, const std::wstring& text, int size, DWORD color, bool antialias,
                const std::wstring& face) override
    {
        m_Layouts.push_back({text, size, color, antialias, face});
    }
    void Clear() override {}
    int GetWidth() const override { return 30; }
    int GetHeight() const override { return 10; }
    void Render(int x, int y, int alpha) override { m_Drawn.push_back({x, y, alpha}); }

private:
    std::vector<LaidOut>& m_Layouts;
    std::vector<Drawn>& m_Drawn;
};

// Captures WM_HWA_BUTTON_CLICK as the engine window receives it, resolving
// the reference the way the table's receiver does.
class ClickRecorder {
public:
    struct Click {
        WPARAM source;
        CHgeWindow* window;  // null when the window was destroyed meanwhile
    };

    // The hook is installed on construction. The lambda captures this, so the recorder must stay
    // at one address while it is hooked. Messages other than clicks go on to the procedure it
    // replaced, or get 0 when there was none.
    ClickRecorder() : m_Window(Get()->System_GetState(HGE_HWND))
    {
        m_Previous = SetEngineWindowProcedure(m_Window, [this](HWND window, UINT message, WPARAM w, LPARAM l) {
            if (message == WM_HWA_BUTTON_CLICK) {
                m_Clicks.push_back({w, CHgeWindow::FromReference(l)});
                return LRESULT(0);
            }
            return m_Previous ? m_Previous(window, message, w, l) : LRESULT(0);
        });
    }
    // Puts the replaced procedure back, so a later case's engine window sees no hook left over
    // from this one.
    ~ClickRecorder() { SetEngineWindowProcedure(m_Window, m_Previous); }

    // Clicks are recorded only when ProcessMessages delivers them, and the reference is resolved
    // at that moment. A window deleted before Take is called therefore resolves to null.
    std::vector<Click> Take()
    {
        ProcessMessages();
        // Hands back what was seen and leaves the list empty for the next Take.
        return std::exchange(m_Clicks, {});
    }

private:
    HWND m_Window;
    WindowProcedure m_Previous;
    std::vector<Click> m_Clicks;
};

// Two 40 x 20 buttons A at (10, 10) and B at (100, 10) on a panel that
// covers the screen.
struct ButtonScene {
    // Only the root is owned here; the panel and the buttons are created with a parent and reached
    // through raw pointers.
    std::unique_ptr<CHgeWindow> root;
    CHgeWindow* panel;
    CHgeWindow* a;
    CHgeWindow* b;
    std::vector<FakeTipText::LaidOut> layouts;
    std::vector<FakeTipText::Drawn> tips;

    // The same images setting applies to both buttons, so a look case that leaves a state image
    // out loses it on A and B alike.
    explicit ButtonScene(StateImages images = {})
        : root(std::make_unique<CHgeWindow>(nullptr, nullptr, L"root", 1, 0, Get()))
    {
        root->SetRect(0, 0, Width, Height);
        panel = new CHgeWindow(nullptr, root.get(), L"panel", 0, 0, nullptr);
        panel->SetRect(0, 0, Width, Height);
        a = MakeButton(10, 10, images, 151);
        b = MakeButton(100, 10, images, 152);
    }
    CHgeWindow* MakeButton(float x, float y, StateImages images, int tag)
    {
        // The tip text is replaced before any SetTip, so every layout and render goes to the
        // scene's vectors. Only the position is set, because the size comes from the normal image.
        auto* button = new CHWAButton;
        auto* window = new CHgeWindow(button, panel, L"button", CHgeWindow::ButtonKind, tag, nullptr);
        button->LoadImages(SolidImage(40, 20, NormalColor), images.focus ? SolidImage(40, 20, FocusColor) : L"",
                           images.pushed ? SolidImage(40, 20, PushedColor) : L"",
                           images.disabled ? SolidImage(40, 20, DisabledColor) : L"");
        button->SetTipText(std::make_unique<FakeTipText>(layouts, tips));
        window->SetPos(x, y);
        return window;
    }
    // Reaches the CHWAButton behind a window; the tests call its OnLButtonDown and Click directly,
    // without any hit testing.
    static CHWAButton& Of(CHgeWindow* window) { return *CHWAButton::FromWindow(window); }

    // Points 5 pixels inside the window's top-left in screen terms, for example (15, 15) for A at
    // (10, 10), so the root's hit test lands on that button.
    void MoveTo(CHgeWindow* window) { root->OnMouseMove(int(window->GetScreenX()) + 5, int(window->GetScreenY()) + 5); }
    // (300, 200) lies outside A (x 10 to 50) and B (x 100 to 140), both at y 10 to 30, so it is
    // over the panel only.
    void MoveAway() { root->OnMouseMove(300, 200); }
    // The coordinates passed are (0, 0). The tests expect the window under the last MoveTo to take
    // the press and release, and they read back the window returned.
    CHgeWindow* Down() { return root->OnLButtonDown(0, 0); }
    CHgeWindow* Up() { return root->OnLButtonUp(0, 0); }
    QImage Draw() { return Capture([this] { root->Render(); }); }
};

}  // namespace

// Each case runs its gesture on a fresh scene under a fresh recorder, so no click or pressed state
// carries over between cases. A mouse click carries source 0, where a click from code carries 1,
// and it resolves to A itself. Whatever the gesture, neither button may stay pressed afterwards.
TEST(ButtonClick, OnlyAPressAndReleaseOverTheSameUsableButtonPostsAClick)
{
    struct ClickCase {
        const char* name;
        std::function<void(ButtonScene&)> gesture;
        bool posts;
    };
    const ClickCase cases[] = {
        {"press and release", [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.Up(); }, true},
        {"press, leave, release outside",
         [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.MoveAway(); s.Up(); }, false},
        {"press, leave, come back, release",
         [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.MoveAway(); s.MoveTo(s.a); s.Up(); }, false},
        {"press on A, release on B", [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.MoveTo(s.b); s.Up(); }, false},
        {"button disabled before the release",
         [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.a->SetEnabled(false); s.Up(); }, false},
        {"parent hidden before the release",
         [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.panel->SetVisible(false); s.Up(); }, false},
        {"parent disabled before the release",
         [](ButtonScene& s) { s.MoveTo(s.a); s.Down(); s.panel->SetEnabled(false); s.Up(); }, false},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClickRecorder recorder;
        ButtonScene scene;
        c.gesture(scene);
        const auto clicks = recorder.Take();
        ASSERT_EQ(clicks.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(clicks[0].source, 0u);
            EXPECT_EQ(clicks[0].window, scene.a);
        }
        EXPECT_FALSE(ButtonScene::Of(scene.a).IsPressed());
        EXPECT_FALSE(ButtonScene::Of(scene.b).IsPressed());
    }
}

// A release over A returns A and clears B too, although B was pressed without the pointer over it.
// A release over no button returns null and leaves B pressed.
TEST(ButtonClick, AReleaseOnAButtonClearsEveryButtonAndElsewhereNone)
{
    ClickRecorder recorder;
    ButtonScene scene;
    scene.MoveTo(scene.a);
    ButtonScene::Of(scene.b).OnLButtonDown(0, 0);  // pressed, not hovered
    EXPECT_EQ(scene.Down(), scene.a);
    EXPECT_EQ(scene.Up(), scene.a);
    EXPECT_FALSE(ButtonScene::Of(scene.b).IsPressed());

    ButtonScene::Of(scene.b).OnLButtonDown(0, 0);
    scene.MoveAway();
    EXPECT_EQ(scene.Up(), nullptr);
    EXPECT_TRUE(ButtonScene::Of(scene.b).IsPressed());
    // Drains the click the first release posted while this recorder is still installed.
    recorder.Take();
}

// Click on a disabled button clears its pressed state but posts nothing; on an enabled button it
// posts with source 1.
TEST(ButtonClick, ClickFromCodePostsOnlyWhenEnabledAndAlwaysClearsPressed)
{
    ClickRecorder recorder;
    ButtonScene scene;
    scene.MoveTo(scene.a);
    scene.Down();
    scene.a->SetEnabled(false);
    ButtonScene::Of(scene.a).Click();
    EXPECT_FALSE(ButtonScene::Of(scene.a).IsPressed());
    EXPECT_TRUE(recorder.Take().empty());

    ButtonScene::Of(scene.b).Click();
    const auto clicks = recorder.Take();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].source, 1u);
    EXPECT_EQ(clicks[0].window, scene.b);
}

// The click is posted before the delete but delivered only inside Take, so by then its reference
// no longer resolves.
TEST(ButtonClick, AClickWhoseButtonWasDestroyedBeforeDeliveryResolvesToNothing)
{
    ClickRecorder recorder;
    ButtonScene scene;
    ButtonScene::Of(scene.a).Click();
    delete scene.a;
    const auto clicks = recorder.Take();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].window, nullptr);
}

// SetEnabled runs after the hover and the press, so "disabled while hovered" shows the disabled
// image winning over focus. A missing pushed image falls back to normal, not to focus, even with
// the pointer over the button. (10, 10) is A's top-left pixel. The drawn area, from x 10 to 140,
// shows that B, left untouched, is drawn in every case.
TEST(ButtonLook, ShowsTheStateImageOrFallsBackToTheNormalOne)
{
    struct LookCase {
        const char* name;
        StateImages images;
        bool hover, press, disable;
        DWORD shown;
    };
    const LookCase cases[] = {
        {"idle", {}, false, false, false, NormalColor},
        {"hovered", {}, true, false, false, FocusColor},
        {"hovered without focus image", {false, true, true}, true, false, false, NormalColor},
        {"pressed", {}, true, true, false, PushedColor},
        {"pressed without pushed image shows normal, not focus", {true, false, true}, true, true, false,
         NormalColor},
        {"disabled", {}, false, false, true, DisabledColor},
        {"disabled while hovered", {}, true, false, true, DisabledColor},
        {"disabled without disabled image", {true, true, false}, false, false, true, NormalColor},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonScene scene(c.images);
        if (c.hover)
            scene.MoveTo(scene.a);
        if (c.press)
            scene.Down();
        scene.a->SetEnabled(!c.disable);
        const QImage frame = scene.Draw();
        EXPECT_EQ(PixelAt(frame, 10, 10), c.shown);
        EXPECT_EQ(DrawnArea(frame), QRect(10, 10, 130, 20));  // A and B, each 40 x 20
    }
}

// The window takes its size from the normal image. After B is reloaded with a focus image but no
// normal one, only A's 40 x 20 is drawn, so B draws nothing rather than its focus image.
TEST(ButtonLook, TakesTheNormalImagesSizeAndDrawsNothingWithoutIt)
{
    ButtonScene scene;
    EXPECT_FLOAT_EQ(scene.a->GetWidth(), 40);
    EXPECT_FLOAT_EQ(scene.a->GetHeight(), 20);
    EXPECT_EQ(ButtonScene::Of(scene.a).GetDrawMode(), 7);

    ButtonScene::Of(scene.b).LoadImages(L"", SolidImage(40, 20, FocusColor), L"", L"");
    EXPECT_EQ(DrawnArea(scene.Draw()), QRect(10, 10, 40, 20));
}

// The 30 x 16 size, instead of the 40 x 20 B had before, shows the image came from the cut path.
// longest is exactly MaximumPathLength characters long, and the ".missing" beyond it is dropped.
TEST(ButtonLook, StatePathLongerThanTheLimitIsCutToIt)
{
    ButtonScene scene;
    const std::wstring image = SolidImage(30, 16, NormalColor);
    // Repeated slashes name the same file: the first MaximumPathLength
    // characters name the image, the rest would name a missing file.
    const std::wstring longest = std::wstring(CHWAButton::MaximumPathLength - image.size(), L'/') + image;
    ButtonScene::Of(scene.b).LoadImages(longest + L".missing", L"", L"", L"");
    EXPECT_FLOAT_EQ(scene.b->GetWidth(), 30);
    EXPECT_FLOAT_EQ(scene.b->GetHeight(), 16);
}

// Fading in, the alpha rises 750 a second: 75 after 0.1 s, 225 after 0.3 s, and 255 at 0.4 s,
// where 300 is clamped. Fading out, it falls 1000 a second: from 255 to 155 in 0.1 s, then to 0
// and no lower. IsAnimating must hold before each step and drop once the alpha rests at 255 or 0.
TEST(ButtonTip, FadesInWhileHoveredAndOutOtherwise)
{
    ButtonScene scene;
    CHWAButton& a = ButtonScene::Of(scene.a);
    a.SetTip(L"提示", 24, 0xFFFFFFFF);
    scene.MoveTo(scene.a);
    struct Step {
        float dt;
        int alpha;
    };
    for (const Step step : {Step{0.1f, 75}, Step{0.2f, 225}, Step{0.1f, 255}}) {
        EXPECT_TRUE(a.IsAnimating()) << "fading in";
        scene.root->Update(step.dt);
        EXPECT_EQ(a.GetTipAlpha(), step.alpha);
    }
    EXPECT_FALSE(a.IsAnimating()) << "shown whole";
    scene.MoveAway();
    for (const Step step : {Step{0.1f, 155}, Step{0.2f, 0}}) {
        EXPECT_TRUE(a.IsAnimating()) << "fading out";
        scene.root->Update(step.dt);
        EXPECT_EQ(a.GetTipAlpha(), step.alpha);
    }
    EXPECT_FALSE(a.IsAnimating()) << "gone";

    // Hidden, or without text, the tip does not come even under the pointer.
    scene.MoveTo(scene.a);
    scene.a->SetVisible(false);
    scene.root->Update(0.1f);
    EXPECT_EQ(a.GetTipAlpha(), 0);
    scene.a->SetVisible(true);
    ButtonScene::Of(scene.b).SetTip(L"", 24, 0xFFFFFFFF);
    scene.MoveTo(scene.b);
    scene.root->Update(0.1f);
    EXPECT_EQ(ButtonScene::Of(scene.b).GetTipAlpha(), 0);
}

// The 12 asked for is laid out at 16 without antialiasing, while 24 keeps its size and is
// antialiased. Each SetTip lays out once and passes the colour through unchanged, and the second
// call replaces the text GetTip reports.
TEST(ButtonTip, IsLaidOutInTheTipFaceAtLeastSixteenPixelsAntialiasedFromTwentyFour)
{
    ButtonScene scene;
    CHWAButton& a = ButtonScene::Of(scene.a);
    a.SetTip(L"小", 12, 0xFF00FF00);
    a.SetTip(L"大", 24, 0xFFFFFFFF);
    ASSERT_EQ(scene.layouts.size(), 2u);
    EXPECT_EQ(scene.layouts[0].text, L"小");
    EXPECT_EQ(scene.layouts[0].size, 16);
    EXPECT_FALSE(scene.layouts[0].antialias);
    EXPECT_EQ(scene.layouts[0].color, 0xFF00FF00u);
    EXPECT_EQ(scene.layouts[0].face, L"宋体");
    EXPECT_EQ(scene.layouts[1].size, 24);
    EXPECT_TRUE(scene.layouts[1].antialias);
    EXPECT_EQ(a.GetTip(), L"大");
}

// For a 40 x 20 button at (100, 100) and a 30 x 10 tip, the gap is 4. Position 2 centres the tip
// (100 + 20 - 15 = 105) above the button (100 - 10 - 4 = 86). Positions 1 and 3 align its right
// and left edges. Positions 4 and 5 sit at 100 - 30 - 4 = 66 and 100 + 40 + 4 = 144 beside the
// middle (y 105). Positions 6 to 8 sit below at 100 + 20 + 4 = 124, and 0 or 9 centre the tip on
// the button. At scale 2 the button is 80 x 40 and the gap is 8, giving 125 and 148.
TEST(ButtonTip, StandsWhereItsPositionSays)
{
    struct TipCase {
        int position;
        float ownScale;
        int x, y;  // the 30 x 10 tip's top-left for a 40 x 20 button at (100, 100)
    };
    const TipCase cases[] = {
        {1, 0, 110, 86},  {2, 0, 105, 86},  {3, 0, 100, 86},  {4, 0, 66, 105},  {5, 0, 144, 105},
        {6, 0, 110, 124}, {7, 0, 105, 124}, {8, 0, 100, 124}, {0, 0, 105, 105}, {9, 0, 105, 105},
        {7, 2, 125, 148},  // the anchor and the gap scale, the tip does not
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(c.ownScale);
        ButtonScene scene;
        scene.a->SetPos(100, 100);
        scene.a->SetScale(c.ownScale);
        CHWAButton& a = ButtonScene::Of(scene.a);
        a.SetTip(L"tip", 16, 0xFFFFFFFF);
        a.SetTipPosition(c.position);
        scene.MoveTo(scene.a);
        // 0.2 s of hover at 750 a second gives the alpha of 150 that the render must carry.
        scene.root->Update(0.2f);
        scene.Draw();
        ASSERT_EQ(scene.tips.size(), 1u);
        EXPECT_EQ(scene.tips[0].x, c.x);
        EXPECT_EQ(scene.tips[0].y, c.y);
        EXPECT_EQ(scene.tips[0].alpha, 150);
    }
}

// The 6 x 6 icon at (-10, 0) from A covers screen x 0 to 5 and y 10 to 15, so (2, 12) is icon over
// background. With a tip, the icon's alpha is 255 less the tip's: 150 after 0.2 s leaves 105
// (0x69), and a full tip after 1 s leaves nothing. Only the low colour byte is compared, within 1,
// along with the frame's full alpha.
TEST(ButtonIcon, GivesWayToTheTipAndIgnoresTheWindowsAlpha)
{
    struct IconCase {
        const char* name;
        bool shown;
        bool withTip;
        float hoverTime;
        int windowAlpha;
        DWORD pixel;  // the icon's pixel over the black background
    };
    const IconCase cases[] = {
        {"shown without tip", true, false, 0.2f, 255, IconColor},
        {"hidden", false, false, 0, 255, Background},
        {"half faded by the tip", true, true, 0.2f, 255, 0xFF6969 | 0xFF000000},  // 255 - 150 = 105
        {"gone under a full tip", true, true, 1.0f, 255, Background},
        {"window alpha does not apply", true, false, 0, 64, IconColor},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonScene scene;
        CHWAButton& a = ButtonScene::Of(scene.a);
        a.SetIcon(SolidImage(6, 6, IconColor), -10, 0);  // left of the button, over the background
        a.ShowIcon(c.shown);
        if (c.withTip)
            a.SetTip(L"tip", 16, 0xFFFFFFFF);
        scene.a->SetAlpha(c.windowAlpha);
        scene.MoveTo(scene.a);
        scene.root->Update(c.hoverTime);
        EXPECT_EQ(a.IsIconShown(), c.shown);
        const DWORD pixel = PixelAt(scene.Draw(), 2, 12);
        EXPECT_NEAR(pixel & 0xFF, c.pixel & 0xFF, 1);
        EXPECT_EQ(pixel >> 24, 0xFFu);
    }
}
