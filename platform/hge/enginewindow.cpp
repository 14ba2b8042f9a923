/*
 * Maps window handles to host widgets and to registered engine child windows, and routes
 * handle-based calls (procedure, size, move, class cursor) to the child window it finds. Handles
 * that are not registered get empty, false or null results. Cursors are entries of a fixed table
 * of system shapes; SetCursor keeps one current cursor and shows it on the window last passed to
 * SetMouseWindow.
 */
#include "platform/hge/enginewindow.h"

#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/hge/childwindow.h"

namespace {

// UI thread only, like every window operation.
std::map<HWND, QPointer<QWidget>> g_HostWidgets;
std::map<HWND, hgecore::CChildWindow*> g_ChildWindows; // not owned: each engine owns its window
// Cleared when that window is unregistered, so SetCursor stops reaching it.
hgecore::CChildWindow* g_MouseWindow = nullptr;
HCURSOR g_Cursor = nullptr;

// LoadCursor returns pointers into this array, so each handle lasts as long as the process.
HCURSOR__ g_SystemCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor}, {IDC_IBEAM, Qt::IBeamCursor},     {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor}, {IDC_SIZEALL, Qt::SizeAllCursor}, {IDC_NO, Qt::ForbiddenCursor},
    {IDC_HAND, Qt::PointingHandCursor},
};

} // namespace

namespace hgecore {

void RegisterChildWindow(CChildWindow* window)
{
    // A second registration under the same handle replaces the first.
    g_ChildWindows[window->GetHandle()] = window;
}

void UnregisterChildWindow(CChildWindow* window)
{
    g_ChildWindows.erase(window->GetHandle());
    if (g_MouseWindow == window)
        g_MouseWindow = nullptr;
}

CChildWindow* FindChildWindow(HWND handle)
{
    auto found = g_ChildWindows.find(handle);
    return found == g_ChildWindows.end() ? nullptr : found->second;
}

void SetMouseWindow(CChildWindow* window)
{
    g_MouseWindow = window;
}

} // namespace hgecore

void SetWindowWidget(HWND window, QWidget* widget)
{
    if (widget)
        g_HostWidgets[window] = widget;
    else
        g_HostWidgets.erase(window);
}

QWidget* GetWindowWidget(HWND window)
{
    // Engine windows are looked up first, so they win over a host link set for the same handle.
    if (hgecore::CChildWindow* child = hgecore::FindChildWindow(window))
        return child->GetWidget();
    auto found = g_HostWidgets.find(window);
    // A QPointer whose widget was destroyed yields null here, though its map entry stays.
    return found == g_HostWidgets.end() ? nullptr : found->second.data();
}

WindowProcedure SetEngineWindowProcedure(HWND window, WindowProcedure procedure)
{
    hgecore::CChildWindow* child = hgecore::FindChildWindow(window);
    return child ? child->SetProcedure(std::move(procedure)) : WindowProcedure();
}

bool GetEngineWindowSize(HWND window, int* width, int* height)
{
    hgecore::CChildWindow* child = hgecore::FindChildWindow(window);
    if (!child)
        return false;
    *width = child->GetWidth();
    *height = child->GetHeight();
    return true;
}

bool MoveEngineWindow(HWND window, int x, int y, int width, int height)
{
    hgecore::CChildWindow* child = hgecore::FindChildWindow(window);
    if (!child)
        return false;
    child->Move(x, y, width, height);
    return true;
}

HCURSOR LoadCursor(void* module, int id)
{
    // Only system cursors exist, so any module gives null.
    if (module)
        return nullptr;
    for (HCURSOR__& cursor : g_SystemCursors)
        if (cursor.m_Id == id)
            return &cursor;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = g_Cursor;
    g_Cursor = cursor;
    // Without a mouse window the cursor is only remembered.
    if (g_MouseWindow)
        g_MouseWindow->ShowCursor(cursor);
    return previous;
}

void SetEngineWindowClassCursor(HWND window, HCURSOR cursor)
{
    if (hgecore::CChildWindow* child = hgecore::FindChildWindow(window))
        child->SetClassCursor(cursor);
}
