#include "platform/hge/childwindow.h"

#include <algorithm>

#include "platform/hge/enginewidget.h"

namespace hgecore {

CChildWindow::CChildWindow(QWidget* parentWidget, int width, int height, bool hideMouse,
                           const CRasterizer* frame)
    : m_ClassCursor(LoadCursor(nullptr, IDC_ARROW)), m_HideMouse(hideMouse), m_Width(width), m_Height(height)
{
    m_Handle = CreateWindowHandle(
        [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            return CallProcedure(window, message, wParam, lParam);
        });
    if (!m_Handle)
        return;
    RegisterChildWindow(this);
    if (parentWidget) {
        m_Widget = new CEngineWidget(parentWidget, this, frame);
        m_Widget->setGeometry(0, 0, width, height);
        ShowCursor(m_ClassCursor);
        m_Widget->show();
    }
}

CChildWindow::~CChildWindow()
{
    delete m_Widget.data();
    if (m_Handle) {
        UnregisterChildWindow(this);
        DestroyWindow(m_Handle);
    }
}

QWidget* CChildWindow::GetWidget() const
{
    return m_Widget.data();
}

WindowProcedure CChildWindow::SetProcedure(WindowProcedure procedure)
{
    WindowProcedure previous = std::move(m_Procedure);
    m_Procedure = std::move(procedure);
    if (!previous) {
        // The engine's own procedure: nothing of the engine depends on messages.
        previous = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    }
    return previous;
}

LRESULT CChildWindow::CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_Procedure)
        return 0;
    // A copy: the procedure may replace itself while it runs.
    WindowProcedure procedure = m_Procedure;
    return procedure(window, message, wParam, lParam);
}

void CChildWindow::SetHideMouse(bool hide)
{
    m_HideMouse = hide;
    ShowCursor(m_Cursor);
}

void CChildWindow::ShowCursor(HCURSOR cursor)
{
    m_Cursor = cursor;
    if (!m_Widget || m_HoldCursor)
        return;
    const Qt::CursorShape shape = m_HideMouse || !cursor ? Qt::BlankCursor : cursor->m_Shape;
    // Setting the shape the widget has already costs an event and a trip to
    // the window system's cursor for nothing.
    if (m_Widget->testAttribute(Qt::WA_SetCursor) && m_Widget->cursor().shape() == shape)
        return;
    m_Widget->setCursor(shape);
}

int CChildWindow::GetWidth() const
{
    return m_Widget ? m_Widget->width() : m_Width;
}

int CChildWindow::GetHeight() const
{
    return m_Widget ? m_Widget->height() : m_Height;
}

void CChildWindow::Move(int x, int y, int width, int height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    if (m_Widget)
        m_Widget->setGeometry(x, y, m_Width, m_Height);
}

LRESULT CChildWindow::DeliverMouse(UINT message, WPARAM wParam, LPARAM lParam)
{
    SetMouseWindow(this);
    if (message != WM_MOUSEMOVE) {
        if (m_ClassCursor)
            ::SetCursor(m_ClassCursor);
        return SendMessage(m_Handle, message, wParam, lParam);
    }
    // A move shows the cursor it ends with once, after the procedure: the
    // class cursor first and then the one the procedure sets for the spot
    // under the pointer would flip the widget's cursor on every move.
    m_HoldCursor = true;
    if (m_ClassCursor)
        ::SetCursor(m_ClassCursor);
    const HWND handle = m_Handle;
    const LRESULT result = SendMessage(handle, message, wParam, lParam);
    // The procedure may have shut the engine down, and this window with it.
    if (FindChildWindow(handle) != this)
        return result;
    m_HoldCursor = false;
    ShowCursor(m_Cursor);
    return result;
}

LRESULT CChildWindow::DeliverKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(m_Handle, message, wParam, lParam);
}

void CChildWindow::ShowFrame(const std::vector<CPixelRect>& rects)
{
    if (!m_Widget)
        return;
    for (const CPixelRect& rect : rects)
        m_Widget->update(rect.m_Left, rect.m_Top, rect.m_Right - rect.m_Left, rect.m_Bottom - rect.m_Top);
}

} // namespace hgecore
