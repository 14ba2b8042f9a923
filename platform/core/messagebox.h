#pragma once
// Win32-style message boxes on QMessageBox. Each runs a nested event loop
// (posted messages, timers and sockets keep being handled while it is open)
// and returns the Win32 result id of the button pressed. Text is shown as
// plain text, never as rich text.
//
// Thread affinity: UI thread, with a QApplication.

#include "platform/core/messagebox_style.h"

#include <functional>
#include <string>

class QWidget;

// The box is modal to parent (application-modal without one). 0 without a
// box when the style's button bits are not a Win32 button set.
int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style);
// The same box, closing itself after milliseconds and then returning
// IDTIMEOUT (32000).
int MessageBoxTimeout(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style,
                      DWORD milliseconds);

// The same box, with a time-out when milliseconds is not 0, that closes
// itself as soon as closeNow returns true (asked before the box shows and
// every CloseCheckMs while it is open) and then returns 0, no button's id.
constexpr int CloseCheckMs = 100;
int MessageBoxUntil(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style,
                    DWORD milliseconds, const std::function<bool()>& closeNow);

// Test seam. While an answer function is set, no box is shown: each request
// goes to it and its return value is the box's result. An empty function
// shows boxes again.
struct MessageBoxRequest {
    std::wstring m_Text;
    std::wstring m_Caption;
    UINT m_Style = 0;
    bool m_HasTimeout = false;
    DWORD m_Timeout = 0; // milliseconds, when m_HasTimeout
};
using MessageBoxAnswer = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxAutoAnswer(MessageBoxAnswer answer);
