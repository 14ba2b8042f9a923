#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <cstdint>

// Drawing helpers shared by the painters of the asset generator.

// A transparent ARGB image of the given size.
QImage NewTransparentImage(int width, int height);

// A painter with antialiasing for shapes, text and scaled images.
void PrepareSmoothPainter(QPainter& painter);

// The face for Chinese captions (a bold sans-serif CJK face).
QFont CaptionFont(int pixelSize, bool bold = true);
// The face for card indexes and digits (a bold serif face).
QFont IndexFont(int pixelSize);

// Suit 0 spades, 1 hearts, 2 clubs, 3 diamonds, drawn to fill box.
QPainterPath SuitPath(int suit, const QRectF& box);
QColor SuitColor(int suit);
// A five-pointed star centred in box.
QPainterPath StarPath(const QRectF& box);

// Vertical two-stop gradient fill of a rounded rectangle.
void FillRoundedGradient(QPainter& painter, const QRectF& rect, qreal radius, const QColor& top, const QColor& bottom);

// Text with a soft dark outline so it reads on any background.
void DrawOutlinedText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QColor& fill,
    const QColor& outline, qreal outlineWidth);

// Deterministic noise in [-1, 1] for textures and sounds; the same seed gives
// the same sequence on every machine.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : m_State(seed ? seed : 1) {}
    float Next();

private:
    uint32_t m_State;
};
