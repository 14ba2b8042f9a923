/*
 * Restores, raises and activates a top-level widget, in that order.
 */
#include "platform/core/window_front.h"

#include <QWidget>

void BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}
