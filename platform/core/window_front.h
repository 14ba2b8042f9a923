#pragma once
// Bringing a top-level window to the user: the login dialog, when the
// registration program hands control back to it.

class QWidget;

// Restores the window when it is minimised, shows it, raises it above its
// siblings and asks the window system to activate it. Nothing for null.
void BringWindowToFront(QWidget* window);
