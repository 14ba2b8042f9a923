#pragma once
// Delivers posted window messages and window timers on the Qt event loop.
//
// There is one dispatcher per Qt application. It is a child of the
// application object, so it lives on the UI thread and goes away with the
// application, taking its pending messages and timers with it. A posted
// message is a Qt posted event to this one receiver; Qt delivers the posted
// events of one receiver in the order they were posted, from whichever
// thread, which gives FIFO per target window. Every delivery looks the handle
// up first, so a message for a destroyed handle is dropped.
//
// Nothing thrown by a window procedure escapes into the Qt event loop: a
// queued delivery that throws is logged and dropped.
//
// Thread affinity: Post may be called from any thread; everything else runs
// on the UI thread.

#include "platform/core/win32.h"

#include <QObject>

#include <map>
#include <unordered_map>
#include <utility>

class CMessageDispatcher final : public QObject {
public:
    // The running application's dispatcher, created on first use. Null while
    // no Qt application exists, and off the UI thread before the UI thread
    // has made it.
    static CMessageDispatcher* Instance();
    // Queues the message for delivery; false when no dispatcher takes it.
    static bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ~CMessageDispatcher() override;

    // Starts or restarts the window's timer id; returns id, or 0 on failure.
    UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT elapse);
    bool StopTimer(HWND window, UINT_PTR id);
    void StopTimers(HWND window);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    using CTimerKey = std::pair<uintptr_t, UINT_PTR>; // handle number, timer id

    explicit CMessageDispatcher(QObject* application);
    static CMessageDispatcher* InstanceLocked();
    void StopQtTimer(std::map<CTimerKey, int>::iterator timer);

    std::map<CTimerKey, int> m_QtTimerIds;
    std::unordered_map<int, CTimerKey> m_Timers;
};

// Calls the window's procedure like SendMessage, for deliveries that have no
// caller to take an exception (queued messages, timer ticks, WM_DESTROY):
// anything thrown is logged and dropped.
void DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
