#pragma once
// CFirstPixelsWatch: says once that a window's first pixels are on the
// screen, so that work which would only compete with them (the frame pump,
// the update check, the login dialog, pictures decoded ahead, the audio
// output) starts after them.
//
// The signal is the window's first expose, passed on from the event loop
// once the paint of that expose has run and shown its pixels. A window that
// is shown but not exposed (started minimised, on a hidden workspace, under
// another window) paints nothing until the user brings it up: after bound
// the signal comes anyway, so nothing waits for a user. A window without a
// native window gets it at once (from the event loop too).
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>

class CFirstPixelsWatch final : public QObject {
public:
    // shown runs once, from the event loop; never after the watch is gone.
    CFirstPixelsWatch(QWindow* window, std::chrono::milliseconds bound, std::function<void()> shown);
    ~CFirstPixelsWatch() override;
    CFirstPixelsWatch(const CFirstPixelsWatch&) = delete;
    CFirstPixelsWatch& operator=(const CFirstPixelsWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stops watching and runs shown from the event loop.
    void Signal();

    QPointer<QWindow> m_Window;
    QTimer m_Bound;
    std::function<void()> m_Shown;
    bool m_Signalled = false;
};
