#pragma once

#include <QImage>
#include <QString>

// Painters of the table's pictures other than cards and buttons. Each draws
// into an image already made at the size the manifest lists; false when an
// argument is not one the painter knows.

// The felt: "green" for the lobby, "teal" for a table.
bool PaintFeltBackground(QImage& image, const QString& variant);
// Nine-patch piece 0..8 (0 centre, 1-4 corners TL TR BL BR, 5 top, 6 left,
// 7 right, 8 bottom), the separator line and the faint trophy.
bool PaintBoxPiece(QImage& image, int piece);
void PaintBoxLine(QImage& image);
void PaintTrophy(QImage& image);
// Seat bar parts: "left", "right", "center" (empty track) or "bar" (fill).
bool PaintBarPart(QImage& image, const QString& part);
// Ten digit cells 0..9 side by side: "led" (turn clock) or "gold" (cards left).
bool PaintDigitStrip(QImage& image, const QString& style);
// Turn clock: "cover" (time left) or "face" (time used).
bool PaintClock(QImage& image, const QString& layer);
// A speech bubble with text; pointer "left" or "bottomright".
bool PaintTipBubble(QImage& image, const QString& text, const QString& pointer);
void PaintReadyHand(QImage& image);
void PaintMessageBand(QImage& image);
