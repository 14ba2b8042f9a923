#pragma once
// The engine's child window as the table sees it: a window handle (HGE_HWND)
// whose procedure can be replaced and chained, that receives posted messages
// and gets the mouse and keys of its Qt widget as Win32-style messages:
//
//   WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
//   WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,
//   WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_XBUTTONDOWN, WM_XBUTTONUP,
//   WM_XBUTTONDBLCLK
//     wParam = MK_ key flags (for the X buttons also XBUTTON1/XBUTTON2 in the
//     high word), lParam = x | y << 16 in client pixels (each 16 bits)
//   WM_KEYDOWN
//     wParam = virtual-key code, lParam = repeat count 1, bit 30 set on
//     auto-repeat
//
// A second press of the same button within the double-click time arrives as
// the DBLCLK message instead of the DOWN one (down, up, dblclk, up).
//
// Also: the link from a window handle to the Qt widget that hosts the engine
// window (HGE_HWNDPARENT), cursors, and the engine window's size.
//
// Thread affinity: UI thread only.

#include "platform/core/win32.h"

class QWidget;

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
constexpr WPARAM XBUTTON1 = 0x0001;
constexpr WPARAM XBUTTON2 = 0x0002;

// Makes widget the host of window: an engine whose HGE_HWNDPARENT is window
// puts its child widget inside it. The link ends when the widget is destroyed
// or when widget is null.
void SetWindowWidget(HWND window, QWidget* widget);
// The widget linked to window: a host set above, or an engine window's own
// widget. Null for any other handle and for an offscreen engine's window.
QWidget* GetWindowWidget(HWND window);

// Replaces the procedure of an engine window and returns the previous one,
// which the new procedure calls for the messages it passes on. An empty
// result for a handle that is not an engine window (nothing is replaced).
WindowProcedure SetEngineWindowProcedure(HWND window, WindowProcedure procedure);

// The outer size of an engine window in pixels (the frame size offscreen);
// false for a handle that is not an engine window.
bool GetEngineWindowSize(HWND window, int* width, int* height);
// Places an engine window in its parent and resizes it; the frame follows the
// new size. False for a handle that is not an engine window.
bool MoveEngineWindow(HWND window, int x, int y, int width, int height);

// System cursors: an opaque handle per shape, valid for the whole process.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;

// The system cursor with that id (module must be null); null for an unknown id.
HCURSOR LoadCursor(void* module, int id);
// Shows cursor over the engine window the pointer is in (the last one that
// received a mouse message), null for no pointer; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// The engine window's class cursor, put back before each mouse message is
// delivered (the arrow at first). Null leaves the last SetCursor in place.
void SetEngineWindowClassCursor(HWND window, HCURSOR cursor);
