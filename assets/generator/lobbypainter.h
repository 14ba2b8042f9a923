#pragma once

#include <QImage>

// Pictures of the lobby list and the table-choice dialog, drawn into an
// image already made at the size the manifest lists; false when an argument
// is not one the painter knows.

// Lobby status icon for status code 1..15.
bool PaintStatusIcon(QImage& image, int code);
// Table-choice pictures: the table, and a seat in state 0..3.
void PaintRoomTable(QImage& image);
bool PaintRoomSeat(QImage& image, int state);
// The pictures of the account buttons over the server's page: "relogin" (a
// round arrow), "password" (a key) and "help" (a question mark).
bool PaintAccountIcon(QImage& image, const QString& name);
