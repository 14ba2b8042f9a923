#pragma once
// Where a form opens: centred on its owner (or on the main form), or for a
// program's own main form on the screen, and then kept wholly inside the
// work area of its screen (moved, and shrunk when it is larger).

#include <QRect>
#include <QSize>

class QWidget;

// The outer rectangle of a form of frameSize centred on reference, moved
// and if need be shrunk into workArea.
QRect CentredFrame(const QSize& frameSize, const QRect& reference, const QRect& workArea);

// Places a top-level form as CentredFrame says: centred on centreOn's
// window (its frame) while that is visible, else on the work area of the
// screen. The frame of a form not yet shown is taken to be as wide as that
// of centreOn's window.
void PlaceFormCentred(QWidget& form, const QWidget* centreOn);
