/*
 * Draws every widget type from the program folder's images into one enlarged frame, saves it as a
 * picture, and checks that each widget changed its own area. FrameSize grows the engine window for
 * this test only. Add puts each widget in its own child window of the root and records that
 * window. The root is drawn once with all children hidden and once with them shown, and the two
 * frames are compared over each child's screen rectangle. The test is skipped when the image
 * folder is absent.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "platform/hge/enginewindow.h"
#include "scene/CGDigital.h"
#include "scene/CHWABox.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeWindow.h"
#include "scene/CTimeLed.h"

using namespace OffscreenEngine;

namespace {

constexpr int ShowcaseWidth = 640;
constexpr int ShowcaseHeight = 400;
const std::wstring Images = QString(TESSORAN_BIN_DIR "/images/").toStdWString();
const QString ShowcasePath = QString(TESSORAN_BIN_DIR "/../tests/widget_showcase.png");

// Grows the offscreen frame for one test and gives the other tests their
// frame back.
class FrameSize {
public:
    // The window handle is taken once, so the destructor restores the same window to the default
    // frame size even when an assertion ends the test early.
    FrameSize(int width, int height) : m_Window(Get()->System_GetState(HGE_HWND))
    {
        MoveEngineWindow(m_Window, 0, 0, width, height);
    }
    ~FrameSize() { MoveEngineWindow(m_Window, 0, 0, Width, Height); }

private:
    HWND m_Window;
};

// The frame is read while the scene is still open, after the whole tree has drawn into it.
QImage RenderFrame(CHgeWindow& root)
{
    HGE* engine = Get();
    engine->Gfx_BeginScene();
    root.Render();
    QImage frame = engine->Gfx_GetFrame();
    engine->Gfx_EndScene();
    return frame;
}

// QRect's right() and bottom() are inclusive, hence the <= bounds. An empty area runs no loop and
// returns false, so a window lying wholly outside the frame fails the check.
bool Differs(const QImage& a, const QImage& b, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
        }
    }
    return false;
}

template <class Widget>
Widget* Add(CHgeWindow* parent, const wchar_t* name, float x, float y, float width, float height,
            std::vector<CHgeWindow*>& windows)
{
    // The window takes the widget as its behaviour and hangs under parent; only the window is
    // recorded, for the visibility toggling and the area checks.
    auto* widget = new Widget;
    auto* window = new CHgeWindow(widget, parent, name, 0, 0, nullptr);
    window->SetRect(x, y, width, height);
    windows.push_back(window);
    return widget;
}

}  // namespace

// Draws a small table with every widget from the program folder's images and
// saves it as widget_showcase.png in the build's tests folder.
TEST(WidgetShowcase, EveryWidgetDrawsIntoOneFrame)
{
    if (!QDir(QString::fromStdWString(Images)).exists())
        GTEST_SKIP() << "the program folder's assets are not built";
    FrameSize frameSize(ShowcaseWidth, ShowcaseHeight);

    auto* background = new CHWAPicture;
    CHgeWindow root(background, nullptr, L"root", 1, 0, Get());
    root.SetRect(0, 0, ShowcaseWidth, ShowcaseHeight);
    background->LoadPicture(Images + L"backgrounds\\bg.png");
    background->SetDrawMode(3);
    std::vector<CHgeWindow*> windows;

    // This text box covers the whole frame and is centred with a translucent colour, so its area
    // check spans the frame.
    auto* text = Add<CHWATextBox>(&root, L"background system message", 0, 0, ShowcaseWidth, ShowcaseHeight, windows);
    text->SetAlign(1);
    text->SetText(L"欢迎来到 Tessoran", 0x60FFFFFF, 40, false, false, true, L"楷体");

    auto* clock = Add<CTimeLed>(&root, L"virtual time led", 20, 20, 0, 0, windows);
    clock->LoadImages(Images + L"game\\time.png", Images + L"game\\timel.png", Images + L"game\\led.png");
    clock->SetProgress(0.4f);
    clock->SetSeconds(17);

    auto* digits = Add<CGDigital>(&root, L"pai num", 160, 30, 0, 0, windows);
    digits->LoadDigits(Images + L"game\\num.png");
    digits->SetNumber(27);

    auto* box = Add<CHWABox>(&root, L"virtual box", 300, 20, 260, 190, windows);
    box->LoadImages(Images + L"box\\");
    box->ShowCup(true);
    // Composed as a hand's result is: a dark title on the box's light face,
    // the body's lines parted by a spacer line so they never touch.
    box->GetTitleFont()->AddText(L"本局结果", 0xFF000000, 20, true, false, true, L"宋体");
    box->GetBodyFont()->SetAlign(1);
    box->GetBodyFont()->AddText(L"单扣胜 ", 0xFF303030, 20, false, false, true, L"宋体");
    box->GetBodyFont()->AddText(L"+2", 0xFF108010, 28, true, false, true, L"Tahoma");
    box->GetBodyFont()->NewLine();
    // A single small space between two NewLine calls makes a spacer line, since a line without
    // text has no height.
    box->GetBodyFont()->AddText(L" ", 0xFFFFFFFF, 12, false, false, false, L"宋体");
    box->GetBodyFont()->NewLine();
    box->GetBodyFont()->AddText(L"积分 1280", 0xFF303030, 16, false, false, true, L"宋体");

    auto* seatBar = Add<CHWAProgress>(&root, L"blood", 20, 230, 220, 22, windows);
    seatBar->LoadImages(Images + L"progress\\");
    seatBar->SetValue(60);
    seatBar->SetText(L"60/100");

    auto* standingBar = Add<CHWAProgress>(&root, L"update setup", 590, 20, 22, 190, windows);
    standingBar->LoadImages(Images + L"progress\\");
    standingBar->SetTextMode(CHWAProgress::Upwards);
    standingBar->SetValue(30);

    auto* lineBar = Add<CHWAProgressHorizontal>(&root, L"challenge_jf", 20, 270, 220, 18, windows);
    lineBar->SetBarColor(0, 0xFF800000);
    lineBar->SetBarColor(15, 0xFFC08000);
    lineBar->SetBarColor(30, 0xFF106010);
    lineBar->SetTrackColor(0, 0x40000000);
    lineBar->SetBorderColor(30, 0xFF106010);
    lineBar->SetMax(100);
    lineBar->SetValue(45, false);
    lineBar->SetText(L"45%");

    auto* button = Add<CHWAButton>(&root, L"button start", 260, 230, 0, 0, windows);
    button->LoadImages(Images + L"pai\\btnstart_normal.png", Images + L"pai\\btnstart_focus.png",
                       Images + L"pai\\btnstart_pushed.png", Images + L"pai\\btnstart_disable.png");
    button->SetTip(L"开始游戏", 20, 0xFFFFFFFF);
    button->SetTipPosition(CHWAButton::BelowCentred);

    auto* fly = Add<CHWAFlyMsg>(&root, L"fly syste message box", 0, 0, 0, 0, windows);
    fly->LoadBackground(Images + L"game\\sysmsgbg.png");
    qnp::CChatMsg notice;
    notice.channel = CHWAFlyMsg::SystemChannel;
    notice.text = "系统消息：今晚八点举行华山论剑 [url]https://example.org/match[/url]";
    notice.toName = "1";
    notice.stamp = 10 | uint64_t{800} << 16;  // fade 0.1 s, hold 8 s
    notice.scope = 86;
    notice.flagB = 0xA0;
    notice.value = 0xFFFFE080;
    fly->AddMessage(notice);

    // Hiding every child leaves only the root's background, which is the reference each widget's
    // area is compared against.
    for (CHgeWindow* window : windows)
        window->SetVisible(false);
    const QImage bare = RenderFrame(root);
    for (CHgeWindow* window : windows)
        window->SetVisible(true);
    // The point (270, 240) lies over the button at (260, 230), so the hovered button draws its
    // focus image and tip. The two half-second updates advance the timed widgets before the second
    // frame.
    root.OnMouseMove(270, 240);
    root.Update(0.5f);
    root.Update(0.5f);
    const QImage frame = RenderFrame(root);
    ASSERT_EQ(frame.size(), QSize(ShowcaseWidth, ShowcaseHeight));
    EXPECT_TRUE(frame.save(ShowcasePath)) << ShowcasePath.toStdString();

    // Each area is clipped to the frame, because some windows extend past it. A widget that
    // changed no pixel fails with its window's name.
    for (CHgeWindow* window : windows) {
        const QRect area = QRect(int(window->GetScreenX()), int(window->GetScreenY()),
                                 int(window->GetScreenWidth()), int(window->GetScreenHeight()))
                               .intersected(frame.rect());
        EXPECT_TRUE(Differs(bare, frame, area)) << QString::fromStdWString(window->GetName()).toStdString();
    }
    // The link is taken from between the url tags of the message's text.
    EXPECT_EQ(fly->GetLink(), L"https://example.org/match");
}
