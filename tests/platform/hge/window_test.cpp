// The engine's child window: placement in the host widget, Qt input turned
// into window messages, posted messages, the replaced procedure and cursors.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/enginewindow.h"

namespace {

// One window message as the replaced procedure saw it; the defaulted == lets whole vectors of them
// be compared in a single EXPECT_EQ.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// Prints every field in hex, so a failed comparison shows message codes and packed positions in
// the same form as the hex constants the tests use.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << std::hex << "{0x" << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << "}";
}

class EngineWindowTest : public ::testing::Test {
protected:
    // The order matters: the panel gets a handle bound to its widget before System_Initiate,
    // because a parent without a widget makes initiation fail (see
    // ParentWithoutAWidgetFailsToStart). Only after that can HGE_HWND and its widget be read.
    void SetUp() override
    {
        EnsureApplication();
        m_Panel = std::make_unique<QWidget>();
        m_Panel->resize(300, 200);
        // The panel's handle only serves as the engine's parent, so its procedure answers 0 to
        // everything.
        m_PanelWindow = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        SetWindowWidget(m_PanelWindow, m_Panel.get());
        m_Engine = hgeCreate(HGE_VERSION);
        m_Engine->System_SetState(HGE_HWNDPARENT, m_PanelWindow);
        ASSERT_TRUE(m_Engine->System_Initiate());
        m_Window = m_Engine->System_GetState(HGE_HWND);
        m_Widget = GetWindowWidget(m_Window);
        ASSERT_NE(m_Widget, nullptr);
        // The recorder logs each message and then forwards it to the engine's own procedure, so
        // the engine still handles input while the tests inspect m_Received.
        m_Previous = SetEngineWindowProcedure(m_Window, [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            m_Received.push_back({message, wParam, lParam});
            return m_Previous(window, message, wParam, lParam);
        });
    }

    // Undoes SetUp in reverse: the engine shuts down and drops its parent before the panel's
    // handle is unbound and destroyed, and the widget goes last.
    void TearDown() override
    {
        m_Engine->System_Shutdown();
        m_Engine->System_SetState(HGE_HWNDPARENT, nullptr);
        m_Engine->Release();
        SetWindowWidget(m_PanelWindow, nullptr);
        DestroyWindow(m_PanelWindow);
        m_Panel.reset();
    }

    // The event carries the local position and its global mapping. sendEvent delivers it
    // synchronously, so the resulting message is already in m_Received when this returns.
    void SendMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF position,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, position, m_Widget->mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(m_Widget, &event);
    }

    std::unique_ptr<QWidget> m_Panel;
    HWND m_PanelWindow = nullptr;
    HGE* m_Engine = nullptr;
    HWND m_Window = nullptr;
    QWidget* m_Widget = nullptr;
    WindowProcedure m_Previous;
    std::vector<Message> m_Received;
};

// Packs a point the way mouse messages carry it: x in the low 16 bits, y above. For example,
// Position(12, 34) = 12 | 34 << 16 = 0x0022000C.
constexpr LPARAM Position(int x, int y)
{
    return LPARAM(x) | LPARAM(y) << 16;
}

TEST_F(EngineWindowTest, WidgetIsAChildOfTheHostPanel)
{
    EXPECT_EQ(m_Widget->parentWidget(), m_Panel.get());
    EXPECT_TRUE(IsWindow(m_Window));
    // The window is placed to fill the 300×200 panel, and GetEngineWindowSize reads that size
    // back.
    ASSERT_TRUE(MoveEngineWindow(m_Window, 0, 0, 300, 200));
    int width = 0, height = 0;
    ASSERT_TRUE(GetEngineWindowSize(m_Window, &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    // The frame follows the window's size at the next scene.
    ASSERT_TRUE(m_Engine->Gfx_BeginScene(0));
    m_Engine->Gfx_EndScene();
    EXPECT_EQ(m_Engine->Gfx_GetFrame().size(), QSize(300, 200));
    // The panel's handle is not an engine window, so the size query on it fails.
    EXPECT_FALSE(GetEngineWindowSize(m_PanelWindow, &width, &height));
}

TEST_F(EngineWindowTest, WidgetShowsTheFinishedFrame)
{
    ASSERT_TRUE(m_Engine->Gfx_BeginScene(0));
    hgeQuad quad;
    // The corners run from (2, 3) to (12, 9). Pixel (5, 5) lies inside the quad, and (1, 5) lies
    // just left of it, where opaque black is expected.
    const float corners[4][2] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    for (int i = 0; i < 4; ++i)
        quad.v[i] = {corners[i][0], corners[i][1], 0.5f, 0xFFFF0000, 0, 0};
    m_Engine->Gfx_RenderQuad(&quad);
    m_Engine->Gfx_EndScene();
    // grab() paints the widget off-screen. Converting to ARGB32 makes pixel() return 0xAARRGGBB
    // values that compare directly with the constants.
    QImage shown = m_Widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(1, 5), 0xFF000000u);
}

// What the window system shows of a shown window is the engine's frame,
// after a whole frame and after one that changed in a few places.
TEST_F(EngineWindowTest, TheShownWindowHoldsTheFramesPixels)
{
    // Showing the panel and processing events puts a real window on screen before the first grab.
    m_Panel->show();
    QApplication::processEvents();
    // Each frame fills the whole 300×200 in opaque 0xFF204060, then blends a 40×60 card with alpha
    // 0xC0 at the given left edge. Processing events afterwards lets the widget repaint.
    const auto draw = [&](float left) {
        ASSERT_TRUE(m_Engine->Gfx_BeginScene(0));
        hgeQuad quad;
        const float corners[4][2] = {{0, 0}, {300, 0}, {300, 200}, {0, 200}};
        for (int i = 0; i < 4; ++i)
            quad.v[i] = {corners[i][0], corners[i][1], 0.5f, 0xFF204060, 0, 0};
        m_Engine->Gfx_RenderQuad(&quad);
        const float card[4][2] = {{left, 30}, {left + 40, 30}, {left + 40, 90}, {left, 90}};
        for (int i = 0; i < 4; ++i)
            quad.v[i] = {card[i][0], card[i][1], 0.5f, 0xC0FFE000, 0, 0};
        m_Engine->Gfx_RenderQuad(&quad);
        m_Engine->Gfx_EndScene();
        QApplication::processEvents();
    };
    // Grabs, from the screen, the 300×200 area of the panel where the widget sits. RGB32 drops
    // alpha so the comparison is by colour only.
    const auto shown = [&] {
        const QPoint at = m_Widget->mapTo(m_Panel.get(), QPoint(0, 0));
        return m_Panel->screen()->grabWindow(m_Panel->winId(), at.x(), at.y(), 300, 200).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    // The first pass draws a whole new frame. 17.5 gives a fractional card edge, and 160 moves the
    // card far away, so the later frames differ from the one before only around the card.
    for (float left : {10.0f, 17.5f, 160.0f}) {
        SCOPED_TRACE(left);
        draw(left);
        // The window shows the frame's part that fits it.
        EXPECT_TRUE(shown() == m_Engine->Gfx_GetFrame().copy(0, 0, 300, 200).convertToFormat(QImage::Format_RGB32));
    }
}

// A picture asked to be decoded ahead waits until the engine is told that
// its first pixels are on the screen: its decode would share the processor
// with them. A frame drawn and painted does not tell it (the window that
// holds the engine decides when its pixels are shown).
TEST_F(EngineWindowTest, PicturesAreDecodedAheadOnceTheEngineIsToldItIsOnTheScreen)
{
    QTemporaryDir folder;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(0xFF336699);
    const QString path = folder.filePath("ahead.png");
    ASSERT_TRUE(image.save(path));
    const HTEXTURE texture = m_Engine->Texture_Load(path.toStdWString().c_str());
    ASSERT_NE(texture, 0u);
    m_Panel->show();
    // The decode is asked for before the engine has been told it is on the screen, so it is
    // expected to wait.
    Texture_DecodeAhead(m_Engine, texture);
    ASSERT_TRUE(m_Engine->Gfx_BeginScene(0));
    m_Engine->Gfx_EndScene();
    // About 50 ms of event processing gives any deferred work a chance to start, so the false
    // below is not just a matter of timing.
    for (int wait = 0; wait < 50; ++wait) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Texture_IsDecodingAhead(m_Engine, texture)) << "drawn and painted, not yet told";
    // Telling the engine starts the waiting decode without any further event processing.
    System_SetOnScreen(m_Engine);
    EXPECT_TRUE(Texture_IsDecodingAhead(m_Engine, texture));
    // Asked once the engine is on the screen: at once.
    const QString laterPath = folder.filePath("later.png");
    ASSERT_TRUE(image.save(laterPath));
    const HTEXTURE later = m_Engine->Texture_Load(laterPath.toStdWString().c_str());
    ASSERT_NE(later, 0u);
    Texture_DecodeAhead(m_Engine, later);
    EXPECT_TRUE(Texture_IsDecodingAhead(m_Engine, later));
}

TEST_F(EngineWindowTest, ClickAndDoubleClickArriveAsButtonMessages)
{
    QPointF at(12, 34);
    // The move comes first, so the press that follows is recorded at the same spot.
    SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
    SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    // wParam holds the buttons still down after the event plus modifier flags, so a release with
    // nothing held gives 0.
    SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    // Qt's double-click event becomes WM_LBUTTONDBLCLK rather than a second button-down.
    SendMouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    // The Control modifier shows up as MK_CONTROL next to MK_RBUTTON.
    SendMouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPointF(5, 6), Qt::ControlModifier);
    SendMouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, QPointF(5, 6));
    // The back button maps to WM_XBUTTONDOWN, with MK_XBUTTON1 in wParam's low word and XBUTTON1
    // in its high word.
    SendMouse(QEvent::MouseButtonPress, Qt::BackButton, Qt::BackButton, QPointF(5, 6));
    const std::vector<Message> expected = {
        {WM_MOUSEMOVE, 0, Position(12, 34)},
        {WM_LBUTTONDOWN, MK_LBUTTON, Position(12, 34)},
        {WM_LBUTTONUP, 0, Position(12, 34)},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, Position(12, 34)},
        {WM_LBUTTONUP, 0, Position(12, 34)},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, Position(5, 6)},
        {WM_MBUTTONDOWN, MK_MBUTTON, Position(5, 6)},
        {WM_XBUTTONDOWN, MK_XBUTTON1 | XBUTTON1 << 16, Position(5, 6)},
    };
    EXPECT_EQ(m_Received, expected);
}

TEST_F(EngineWindowTest, KeysArriveAsVirtualKeyCodes)
{
    // Pairs each Qt key with the Win32 virtual-key code it should arrive as. Letters use their
    // uppercase character code, for example 'A' = 0x41.
    const std::pair<int, WPARAM> keys[] = {{Qt::Key_Escape, 27}, {Qt::Key_Right, 39}, {Qt::Key_Left, 37},
                                           {Qt::Key_Home, 36},   {Qt::Key_End, 35},   {Qt::Key_F12, 123},
                                           {Qt::Key_A, 0x41}};
    for (auto [key, virtualKey] : keys) {
        // The list is cleared per key, so each press must yield exactly one message on its own.
        m_Received.clear();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_Widget, &event);
        ASSERT_EQ(m_Received.size(), 1u) << key;
        // An lParam of 1 is a repeat count of one with no other flags set.
        EXPECT_EQ(m_Received[0], (Message{WM_KEYDOWN, virtualKey, 1}));
    }
}

TEST_F(EngineWindowTest, PostedMessagesReachTheReplacedProcedure)
{
    const UINT buttonClick = 2134;
    ASSERT_TRUE(PostMessage(m_Window, buttonClick, 1, 0x1234));
    // Posted messages are queued rather than delivered at once. The loop runs at most 10
    // processing rounds and stops at the first arrival.
    for (int i = 0; i < 10 && m_Received.empty(); ++i)
        ProcessMessages();
    ASSERT_EQ(m_Received.size(), 1u);
    EXPECT_EQ(m_Received[0], (Message{buttonClick, 1, 0x1234}));
    // The engine's own procedure is callable for what the table passes on.
    EXPECT_EQ(m_Previous(m_Window, WM_NULL, 0, 0), 0);
    // The panel's handle is not an engine window, so replacing its procedure fails and yields an
    // empty procedure.
    EXPECT_FALSE(SetEngineWindowProcedure(m_PanelWindow, m_Previous));
}

TEST_F(EngineWindowTest, CursorFollowsSetCursorAndTheClassCursor)
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    // The id 1 names no stock cursor, so nothing is loaded.
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);

    SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPointF(1, 1));
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::ArrowCursor);
    // SetCursor returns the cursor it replaces: the arrow the previous move set from the class
    // cursor.
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::PointingHandCursor);
    // The class cursor comes back with the next mouse message...
    SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPointF(2, 1));
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::ArrowCursor);
    // ...unless there is none.
    SetEngineWindowClassCursor(m_Window, nullptr);
    SetCursor(hand);
    SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPointF(3, 1));
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::PointingHandCursor);

    // Hiding the mouse blanks the cursor. Showing it again restores the hand from SetCursor, not a
    // class cursor.
    m_Engine->System_SetState(HGE_HIDEMOUSE, true);
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::BlankCursor);
    m_Engine->System_SetState(HGE_HIDEMOUSE, false);
    EXPECT_EQ(m_Widget->cursor().shape(), Qt::PointingHandCursor);
}

// Counts the cursor changes of a widget.
class CursorChangeCounter final : public QObject {
public:
    int m_Changes = 0;

protected:
    // Only counts events and returns false, so every event still reaches the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::CursorChange)
            ++m_Changes;
        return false;
    }
};

TEST_F(EngineWindowTest, APointerMoveSetsTheCursorOnlyWhenItChanges)
{
    // The table's procedure sets the cursor of the spot under the pointer on
    // every move, after the class cursor (the arrow) was set: over x < 10 the
    // arrow, beyond it the hand.
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    // This procedure does not forward to m_Previous and replaces the recorder chain for this test.
    // The returned recorder is kept so it can be restored at the end.
    WindowProcedure recorder =
        SetEngineWindowProcedure(m_Window, [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == WM_MOUSEMOVE)
                SetCursor((lParam & 0xFFFF) < 10 ? arrow : hand);
            return 0;
        });
    // The first move sets the arrow before the counter is installed, so the steps start from a
    // known shape with no counted change.
    SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPointF(1, 1));
    CursorChangeCounter counter;
    m_Widget->installEventFilter(&counter);

    struct Step {
        int x;
        Qt::CursorShape shape;
        int changes;
    };
    const Step steps[] = {
        {2, Qt::ArrowCursor, 0},         // the same spot's arrow again
        {20, Qt::PointingHandCursor, 1}, // onto the hand: once, not through the arrow
        {21, Qt::PointingHandCursor, 0}, // still the hand, though the class cursor is the arrow
        {22, Qt::PointingHandCursor, 0},
        {3, Qt::ArrowCursor, 1},         // back to the arrow
    };
    for (const Step& step : steps) {
        // The counter is reset per step, so each expectation counts only the changes caused by
        // that one move.
        counter.m_Changes = 0;
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPointF(step.x, 1));
        EXPECT_EQ(m_Widget->cursor().shape(), step.shape) << "at x " << step.x;
        EXPECT_EQ(counter.m_Changes, step.changes) << "at x " << step.x;
    }
    m_Widget->removeEventFilter(&counter);
    // Putting the recorder back restores the procedure that SetUp installed.
    SetEngineWindowProcedure(m_Window, std::move(recorder));
}

TEST(EngineWindowStartTest, ParentWithoutAWidgetFailsToStart)
{
    EnsureApplication();
    // Unlike SetUp, no widget is bound to this handle, which is what makes initiation fail.
    HWND parent = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    HGE* engine = hgeCreate(HGE_VERSION);
    engine->System_SetState(HGE_HWNDPARENT, parent);
    EXPECT_FALSE(engine->System_Initiate());
    EXPECT_EQ(engine->System_GetState(HGE_HWND), nullptr);
    // The parent is cleared before Release, and the handle is destroyed afterwards, in the same
    // order TearDown uses.
    engine->System_SetState(HGE_HWNDPARENT, nullptr);
    engine->Release();
    DestroyWindow(parent);
}

} // namespace
