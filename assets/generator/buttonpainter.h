#pragma once

#include <QImage>
#include <QString>

// The four looks of a table button, in the order of its state images.
enum class EButtonState { Normal, Focus, Pushed, Disabled };

// "normal", "focus", "pushed" or "disable"; false for any other word.
bool ParseButtonState(const QString& word, EButtonState& state);

// A rounded caption button. palette: "gold", "green", "blue", "red",
// "slate" (dark glass, for the frame's small buttons); false for another name.
bool PaintCaptionButton(QImage& image, EButtonState state, const QString& caption, const QString& palette);

// A glyph button: "close", "min", "restore", "rightshow", "righthide",
// "first", "prev", "next", "last", "gear"; false for another glyph.
bool PaintGlyphButton(QImage& image, EButtonState state, const QString& glyph);
