/*
 * Routes queued window messages and window timers through one Qt object on the UI thread. Post
 * wraps a message in a custom QEvent and posts it to that object; event() unwraps it and calls
 * DeliverMessage. StartTimer records each (handle number, timer id) against a Qt timer id in two
 * maps kept in step, and timerEvent maps back to send WM_TIMER. g_Dispatcher is created lazily on
 * the UI thread and cleared by the destructor, all under g_Mutex, so Post can run on any thread.
 */
#include "platform/core/message_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

// Guards g_Dispatcher: PostMessage reads it from other threads while the UI
// thread may create or destroy the dispatcher.
std::mutex g_Mutex;
// Owned by the QCoreApplication (its Qt parent); cleared by its destructor.
CMessageDispatcher* g_Dispatcher = nullptr;

QEvent::Type MessageEventType()
{
    // The type is registered once; the function-local static's initialisation is thread-safe, so
    // concurrent Posts agree on it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class CMessageEvent final : public QEvent {
public:
    CMessageEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(MessageEventType()), m_Window(window), m_Message(message), m_WParam(wParam), m_LParam(lParam)
    {
    }

    HWND m_Window;
    UINT m_Message;
    WPARAM m_WParam;
    LPARAM m_LParam;
};

// Timer keys hold handles as numbers; this turns a number back into a handle.
HWND HandleFromNumber(uintptr_t number)
{
    return reinterpret_cast<HWND>(number);
}

} // namespace

void DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // The result is discarded: a queued delivery has no caller to return it to.
        SendMessage(window, message, wParam, lParam);
    } catch (const std::exception& error) {
        qWarning("window message %u to window %zu dropped: %s", message, reinterpret_cast<size_t>(window),
                 error.what());
    } catch (...) {
        qWarning("window message %u to window %zu dropped: unknown exception", message,
                 reinterpret_cast<size_t>(window));
    }
}

CMessageDispatcher::CMessageDispatcher(QObject* application) : QObject(application) {}

CMessageDispatcher::~CMessageDispatcher()
{
    std::lock_guard lock(g_Mutex);
    // The slot is cleared only if it still points at this object.
    if (g_Dispatcher == this)
        g_Dispatcher = nullptr;
}

CMessageDispatcher* CMessageDispatcher::Instance()
{
    std::lock_guard lock(g_Mutex);
    return InstanceLocked();
}

CMessageDispatcher* CMessageDispatcher::InstanceLocked()
{
    if (g_Dispatcher)
        return g_Dispatcher;
    QCoreApplication* application = QCoreApplication::instance();
    // Creation is limited to the application's thread, so the dispatcher gets that thread's
    // affinity.
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    g_Dispatcher = new CMessageDispatcher(application);
    return g_Dispatcher;
}

bool CMessageDispatcher::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lock keeps the dispatcher alive until Qt has queued the event.
    std::lock_guard lock(g_Mutex);
    CMessageDispatcher* dispatcher = InstanceLocked();
    if (!dispatcher)
        return false;
    // postEvent takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(dispatcher, new CMessageEvent(window, message, wParam, lParam));
    return true;
}

UINT_PTR CMessageDispatcher::StartTimer(HWND window, UINT_PTR id, UINT elapse)
{
    const CTimerKey key{reinterpret_cast<uintptr_t>(window), id};
    // Restarting an id kills its old Qt timer first, so each key has at most one Qt timer.
    if (const auto running = m_QtTimerIds.find(key); running != m_QtTimerIds.end())
        StopQtTimer(running);
    // An elapse of 0 becomes USER_TIMER_MINIMUM, and values above USER_TIMER_MAXIMUM are capped
    // before the int cast.
    const UINT interval = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const int qtTimerId = startTimer(static_cast<int>(interval), Qt::PreciseTimer);
    // Qt's startTimer returns 0 on failure, and nothing is recorded then.
    if (qtTimerId == 0)
        return 0;
    m_QtTimerIds.emplace(key, qtTimerId);
    m_Timers.emplace(qtTimerId, key);
    return id;
}

bool CMessageDispatcher::StopTimer(HWND window, UINT_PTR id)
{
    const auto running = m_QtTimerIds.find(CTimerKey{reinterpret_cast<uintptr_t>(window), id});
    if (running == m_QtTimerIds.end())
        return false;
    StopQtTimer(running);
    return true;
}

void CMessageDispatcher::StopTimers(HWND window)
{
    const uintptr_t number = reinterpret_cast<uintptr_t>(window);
    // The map orders by handle number, then id, so lower_bound with id 0 finds the window's first
    // timer, and the window's timers follow one another.
    auto running = m_QtTimerIds.lower_bound(CTimerKey{number, 0});
    while (running != m_QtTimerIds.end() && running->first.first == number)
        StopQtTimer(running++);
}

void CMessageDispatcher::StopQtTimer(std::map<CTimerKey, int>::iterator timer)
{
    killTimer(timer->second);
    // Both maps are erased together so they keep describing the same set of timers.
    m_Timers.erase(timer->second);
    m_QtTimerIds.erase(timer);
}

bool CMessageDispatcher::event(QEvent* event)
{
    if (event->type() != MessageEventType())
        return QObject::event(event);
    const auto* message = static_cast<const CMessageEvent*>(event);
    DeliverMessage(message->m_Window, message->m_Message, message->m_WParam, message->m_LParam);
    return true;
}

void CMessageDispatcher::timerEvent(QTimerEvent* event)
{
    const auto timer = m_Timers.find(event->timerId());
    // A Qt timer id not in m_Timers is ignored.
    if (timer == m_Timers.end())
        return;
    const auto [number, id] = timer->second;
    DeliverMessage(HandleFromNumber(number), WM_TIMER, id, 0);
}
