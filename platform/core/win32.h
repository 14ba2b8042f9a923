#pragma once
// The small Win32-style core the client is written against, running on the
// Qt event loop: window handles with a live-handle table, window procedures,
// posted and sent messages, timers, nested message pumping, the tick count
// and the Windows runtime's random numbers.
//
// Thread affinity: everything here runs on the thread that owns the Qt event
// loop, except PostMessage, which any thread may call.

#include <cstdint>
#include <functional>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

// An opaque window handle. A handle is checked against the live-handle table
// before anything is delivered to it, so a stale handle is harmless.
struct HWND__;
using HWND = HWND__*;

using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;

// Timer intervals are clamped into this range, as Win32 does.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Creates a handle whose messages go to procedure. Handle numbers are never
// reused within a process. The handle stays valid until DestroyWindow, which
// sends WM_DESTROY to the procedure while the handle is still live, stops the
// window's timers and retires the handle; messages still queued for it are
// then dropped. Destroying a handle that is not live does nothing.
HWND CreateWindowHandle(WindowProcedure procedure);
void DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// Queued on the Qt event loop, FIFO per target window; safe from any thread.
// FALSE for a handle that is not live, or while no Qt application exists.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Synchronous: calls the window procedure now and returns its result
// (0 for a handle that is not live).
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_TIMER with wParam = id, lParam = 0 every elapse milliseconds (10 ms at
// the least). Ticks do not pile up: a loop that was busy gets one tick late,
// not a burst. Setting an existing id on the same window restarts it with the
// new interval. Returns id; 0 for a handle that is not live or while no Qt
// application exists.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse);
BOOL KillTimer(HWND window, UINT_PTR id);

// Runs the pending events of the Qt event loop once (nested loops use it);
// nothing while no Qt application exists.
void ProcessMessages();
void Sleep(DWORD milliseconds);

// Milliseconds since the process started, wrapping at 2^32 as on Windows
// (the system clock of platform/core/clock.h).
DWORD GetTickCount();
// The multimedia timer's reading: the same millisecond count as GetTickCount,
// whose steady clock already has the millisecond resolution it stands for.
DWORD timeGetTime();

// The Windows runtime's rand/srand (WinRand, WinSrand) live in util.
#include "util/runtime_rand.h"
