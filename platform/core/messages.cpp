// Window handles, posted and sent messages, and message pumping.

#include "platform/core/message_dispatcher.h"
#include "platform/core/win32.h"
#include "platform/core/window_table.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

HWND CreateWindowHandle(WindowProcedure procedure)
{
    // Made here, on the UI thread, so that other threads can post at once.
    CMessageDispatcher::Instance();
    return CWindowTable::Instance().Add(std::move(procedure));
}

void DestroyWindow(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    if (!table.BeginDestroy(window))
        return;
    DeliverMessage(window, WM_DESTROY, 0, 0);
    if (CMessageDispatcher* dispatcher = CMessageDispatcher::Instance())
        dispatcher->StopTimers(window);
    table.Remove(window);
}

BOOL IsWindow(HWND window)
{
    return CWindowTable::Instance().Contains(window) ? 1 : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return 0;
    return CMessageDispatcher::Post(window, message, wParam, lParam) ? 1 : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto procedure = CWindowTable::Instance().Find(window);
    if (!procedure || !*procedure)
        return 0;
    return (*procedure)(window, message, wParam, lParam);
}

void ProcessMessages()
{
    if (!QCoreApplication::instance())
        return;
    // Posted events first, and explicitly: inside a handler of a posted
    // message, the glib event dispatcher would hold back the messages that
    // were queued before that handler began until something new is posted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
