#include "platform/hge/enginewidget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/hge/childwindow.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/rasterizer.h"

namespace hgecore {

namespace {

// x | y << 16 with each coordinate in 16 bits, as Win32 packs pointer positions.
LPARAM PackPosition(const QPointF& position)
{
    auto word = [](qreal value) { return LPARAM(uint16_t(int16_t(qBound(-32768.0, value, 32767.0)))); };
    return word(position.x()) | (word(position.y()) << 16);
}

struct CButtonMessages {
    Qt::MouseButton m_Button;
    UINT m_Down, m_Up, m_DoubleClick;
    WPARAM m_XButton; // the high word of wParam for the X buttons
};

constexpr CButtonMessages ButtonMessages[] = {
    {Qt::LeftButton, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0},
    {Qt::RightButton, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0},
    {Qt::MiddleButton, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, 0},
    {Qt::BackButton, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON1},
    {Qt::ForwardButton, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON2},
};

} // namespace

CEngineWidget::CEngineWidget(QWidget* parent, CChildWindow* window, const CRasterizer* frame)
    : QWidget(parent), m_Window(window), m_Frame(frame)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CEngineWidget::VirtualKey(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

WPARAM CEngineWidget::KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (buttons & Qt::BackButton)
        flags |= MK_XBUTTON1;
    if (buttons & Qt::ForwardButton)
        flags |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

void CEngineWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_Frame->GetWidth() == 0 || m_Frame->GetHeight() == 0) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame's pixels are shown in place, without a copy.
    QImage frame(reinterpret_cast<const uchar*>(m_Frame->GetPixels()), m_Frame->GetWidth(), m_Frame->GetHeight(),
                 m_Frame->GetWidth() * 4, QImage::Format_ARGB32_Premultiplied);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only what the event asks for: a frame that changed in a few places
    // uploads those.
    for (const QRect& rect : event->region())
        painter.drawImage(rect.topLeft(), frame, rect);
    if (frame.width() < width())
        painter.fillRect(frame.width(), 0, width() - frame.width(), height(), Qt::black);
    if (frame.height() < height())
        painter.fillRect(0, frame.height(), frame.width(), height() - frame.height(), Qt::black);
}

void CEngineWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_Window->DeliverMouse(WM_MOUSEMOVE, KeyFlags(event->buttons(), event->modifiers()),
                           PackPosition(event->position()));
}

void CEngineWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    DeliverMoveAway();
}

void CEngineWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        DeliverMoveAway();
}

void CEngineWidget::DeliverMoveAway()
{
    m_Window->DeliverMouse(WM_MOUSEMOVE, KeyFlags(QGuiApplication::mouseButtons(), Qt::NoModifier),
                           PackPosition(QPointF(-1, -1)));
}

void CEngineWidget::mousePressEvent(QMouseEvent* event)
{
    DeliverButton(event, ButtonAction::Down);
}

void CEngineWidget::mouseReleaseEvent(QMouseEvent* event)
{
    DeliverButton(event, ButtonAction::Up);
}

void CEngineWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    DeliverButton(event, ButtonAction::DoubleClick);
}

void CEngineWidget::DeliverButton(QMouseEvent* event, ButtonAction action)
{
    for (const CButtonMessages& messages : ButtonMessages) {
        if (event->button() != messages.m_Button)
            continue;
        UINT message = action == ButtonAction::Down ? messages.m_Down
            : action == ButtonAction::Up            ? messages.m_Up
                                                    : messages.m_DoubleClick;
        WPARAM flags = KeyFlags(event->buttons(), event->modifiers()) | (messages.m_XButton << 16);
        m_Window->DeliverMouse(message, flags, PackPosition(event->position()));
        return;
    }
}

void CEngineWidget::keyPressEvent(QKeyEvent* event)
{
    int key = VirtualKey(event->key());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    LPARAM repeat = 1 | (event->isAutoRepeat() ? LPARAM(1) << 30 : 0);
    m_Window->DeliverKey(WM_KEYDOWN, WPARAM(key), repeat);
}

} // namespace hgecore
