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
    if (!m_Widget)
        return;
    if (m_HideMouse || !cursor)
        m_Widget->setCursor(Qt::BlankCursor);
    else
        m_Widget->setCursor(cursor->m_Shape);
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
    if (m_ClassCursor)
        ::SetCursor(m_ClassCursor);
    return SendMessage(m_Handle, message, wParam, lParam);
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
