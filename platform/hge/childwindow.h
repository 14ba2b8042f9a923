#pragma once
// The engine's child window: a window handle whose procedure the table can
// replace, and, unless the engine runs offscreen, the Qt widget that shows
// the frame and turns Qt input into messages for that handle.

#include <QPointer>
#include <Qt>

#include "platform/core/win32.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/framerecord.h"

#include <vector>

class QWidget;

// A system cursor: its Win32 id and the Qt shape it stands for.
struct HCURSOR__ {
    int m_Id;
    Qt::CursorShape m_Shape;
};

namespace hgecore {

class CEngineWidget;
class CRasterizer;

class CChildWindow {
public:
    // parentWidget null: offscreen, the window is only a handle and a size.
    // frame is the engine's frame the widget shows (owned by the engine,
    // which outlives this window).
    CChildWindow(QWidget* parentWidget, int width, int height, bool hideMouse, const CRasterizer* frame);
    ~CChildWindow();
    CChildWindow(const CChildWindow&) = delete;
    CChildWindow& operator=(const CChildWindow&) = delete;

    // Null when the core could not make a handle.
    HWND GetHandle() const { return m_Handle; }
    // Null offscreen, or once the parent destroyed it.
    QWidget* GetWidget() const;

    WindowProcedure SetProcedure(WindowProcedure procedure);
    void SetClassCursor(HCURSOR cursor) { m_ClassCursor = cursor; }
    void SetHideMouse(bool hide);
    // Shows cursor over the widget (the blank cursor while the mouse is hidden).
    void ShowCursor(HCURSOR cursor);

    int GetWidth() const;
    int GetHeight() const;
    void Move(int x, int y, int width, int height);

    // Delivers a mouse message: the class cursor first, then the procedure;
    // a move shows its cursor when the procedure is done.
    LRESULT DeliverMouse(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DeliverKey(UINT message, WPARAM wParam, LPARAM lParam);

    // Repaints the widget where the engine's finished frame changed.
    void ShowFrame(const std::vector<CPixelRect>& rects);

private:
    LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_Handle = nullptr;
    WindowProcedure m_Procedure; // the engine's own procedure (does nothing) until replaced
    HCURSOR m_ClassCursor;
    HCURSOR m_Cursor = nullptr;
    bool m_HideMouse = false;
    bool m_HoldCursor = false;          // a move is being delivered: the widget's cursor waits
    int m_Width, m_Height;              // offscreen size
    QPointer<CEngineWidget> m_Widget;   // child of the parent widget; deleted here if still alive
};

// The live engine windows by handle, behind the free functions of
// enginewindow.h. A window registers itself for its whole life.
void RegisterChildWindow(CChildWindow* window);
void UnregisterChildWindow(CChildWindow* window);
CChildWindow* FindChildWindow(HWND handle);
// The window that received the last mouse message: SetCursor shows its cursor there.
void SetMouseWindow(CChildWindow* window);

} // namespace hgecore
