#pragma once
// Bringing a top-level window to the user: the login dialog, when the
// registration program hands control back to it.

class QWidget;

// Shows the window in its normal state (a minimised or maximised window is
// restored, as the normal show command does), raises it above its siblings
// and asks the window system to activate it. Nothing for null.
void BringWindowToFront(QWidget* window);
