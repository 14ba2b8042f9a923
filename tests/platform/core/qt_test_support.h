#pragma once
// Shared by the platform core tests: the QApplication every test runs under
// (offscreen), a window handle that is destroyed with its scope, and pumping
// the event loop until a condition holds.

#include "platform/core/win32.h"

#include <functional>

// Pumps messages until done() holds or five seconds have passed (a guard
// against a hang, not a timing check); returns done().
bool PumpUntil(const std::function<bool()>& done);
// Pumps messages for about the given time.
void PumpFor(DWORD milliseconds);

class CScopedWindow {
public:
    explicit CScopedWindow(WindowProcedure procedure);
    ~CScopedWindow();
    CScopedWindow(const CScopedWindow&) = delete;
    CScopedWindow& operator=(const CScopedWindow&) = delete;

    HWND Get() const;

private:
    HWND m_Window;
};
