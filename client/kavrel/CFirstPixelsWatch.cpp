#include "client/kavrel/CFirstPixelsWatch.h"

#include <QEvent>

CFirstPixelsWatch::CFirstPixelsWatch(QWindow* window, std::chrono::milliseconds bound, std::function<void()> shown)
    : m_Window(window), m_Shown(std::move(shown))
{
    if (!window) {
        Signal();
        return;
    }
    window->installEventFilter(this);
    m_Bound.setSingleShot(true);
    connect(&m_Bound, &QTimer::timeout, this, [this] { Signal(); });
    m_Bound.start(bound);
}

CFirstPixelsWatch::~CFirstPixelsWatch()
{
    if (m_Window)
        m_Window->removeEventFilter(this);
}

bool CFirstPixelsWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the window handles the expose: the paint comes
    // first, the signal after it.
    if (watched == m_Window && event->type() == QEvent::Expose && m_Window->isExposed())
        Signal();
    return false;
}

void CFirstPixelsWatch::Signal()
{
    if (m_Signalled)
        return;
    m_Signalled = true;
    m_Bound.stop();
    if (m_Window)
        m_Window->removeEventFilter(this);
    // Context this: nothing runs once the watch is gone.
    QTimer::singleShot(0, this, [this] { m_Shown(); });
}
