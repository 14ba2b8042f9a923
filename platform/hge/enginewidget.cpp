#include "platform/hge/enginewidget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cstring>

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

// Copies the frame's pixels of region into the picture the painter paints
// (the window's buffer), row by row, where that is a plain 32-bit picture
// at one pixel per pixel; false when it is not (the painter then draws
// them). The frame is opaque, so its pixels are the same in either format.
// QPainter would share out a large copy among Qt's worker threads, whose
// hand-offs cost more than the copy itself. The region is the paint event's,
// which leaves out the opaque children the painter would not paint over.
bool CopyFrameInto(QPainter& painter, const QRegion& region, const uint32_t* frame, int width, int height)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return false;
    const QImage& target = *static_cast<const QImage*>(engine->paintDevice());
    const QTransform transform = painter.deviceTransform();
    if ((target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied)
        || target.devicePixelRatio() != 1.0 || transform.type() > QTransform::TxTranslate)
        return false;
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    const QRect frameRect(0, 0, width, height);
    for (const QRect& rect : region) {
        const QRect shown = (rect & frameRect).translated(offset) & target.rect();
        if (shown.isEmpty())
            continue;
        const QPoint from = shown.topLeft() - offset;
        for (int row = 0; row < shown.height(); ++row) {
            // The painter draws into these same bytes: written in place, as
            // its own drawing would be (no copy of the picture made first).
            uchar* line = const_cast<uchar*>(target.constScanLine(shown.top() + row)) + shown.left() * 4;
            std::memcpy(line, frame + size_t(from.y() + row) * size_t(width) + size_t(from.x()),
                        size_t(shown.width()) * 4);
        }
    }
    return true;
}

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
    const QRegion framePart = event->region() & QRect(0, 0, m_Frame->GetWidth(), m_Frame->GetHeight());
    if (!CopyFrameInto(painter, framePart, m_Frame->GetPixels(), m_Frame->GetWidth(), m_Frame->GetHeight())) {
        // The frame's pixels are shown in place, without a copy.
        QImage frame(reinterpret_cast<const uchar*>(m_Frame->GetPixels()), m_Frame->GetWidth(), m_Frame->GetHeight(),
                     m_Frame->GetWidth() * 4, QImage::Format_ARGB32_Premultiplied);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Only what the event asks for: a frame that changed in a few places
        // uploads those.
        for (const QRect& rect : framePart)
            painter.drawImage(rect.topLeft(), frame, rect);
    }
    if (m_Frame->GetWidth() < width())
        painter.fillRect(m_Frame->GetWidth(), 0, width() - m_Frame->GetWidth(), height(), Qt::black);
    if (m_Frame->GetHeight() < height())
        painter.fillRect(0, m_Frame->GetHeight(), m_Frame->GetWidth(), height() - m_Frame->GetHeight(), Qt::black);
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
