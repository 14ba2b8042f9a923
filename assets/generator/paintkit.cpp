/*
 * Shared drawing pieces for the painters: blank transparent canvases, a painter set up for smooth
 * output, two font choices, suit and star outlines, a gradient rounded-rectangle fill, outlined
 * text and a seeded noise source. Each suit shape is drawn once in a unit square and scaled onto
 * any box by one transform, so every size comes from the same outline. The helpers that take a
 * painter draw with its current font, pen and brush, and only DrawOutlinedText restores what it
 * changes.
 */
#include "paintkit.h"

#include <QLinearGradient>
#include <QPen>
#include <cmath>

QImage NewTransparentImage(int width, int height)
{
    // A QImage made this way holds uninitialised pixels, so the fill is what makes every pixel
    // start transparent.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void PrepareSmoothPainter(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont CaptionFont(int pixelSize, bool bold)
{
    QFont font;
    // Families are tried in the order listed, CJK faces first so Chinese captions find their
    // glyphs, with a Latin sans face last.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("AR PL UMing CN"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont IndexFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Paths are built in a unit square and mapped onto the box.
QPainterPath MapUnitPath(const QPainterPath& unit, const QRectF& box)
{
    // Translating first and then scaling maps a unit point to the box origin plus the point times
    // the box size: in the box (10, 20, 40×40) the heart's tip (0.5, 1.0) lands at (30, 60).
    QTransform transform;
    transform.translate(box.x(), box.y());
    transform.scale(box.width(), box.height());
    return transform.map(unit);
}

QPainterPath UnitHeart()
{
    QPainterPath path;
    // Starts at the bottom tip, climbs the left lobe to the notch at (0.5, 0.18), then mirrors
    // down the right lobe; each x on the right is one minus its left twin.
    path.moveTo(0.5, 1.0);
    path.cubicTo(0.38, 0.84, 0.0, 0.60, 0.0, 0.30);
    path.cubicTo(0.0, 0.08, 0.16, 0.0, 0.27, 0.0);
    path.cubicTo(0.40, 0.0, 0.47, 0.09, 0.5, 0.18);
    path.cubicTo(0.53, 0.09, 0.60, 0.0, 0.73, 0.0);
    path.cubicTo(0.84, 0.0, 1.0, 0.08, 1.0, 0.30);
    path.cubicTo(1.0, 0.60, 0.62, 0.84, 0.5, 1.0);
    path.closeSubpath();
    return path;
}

QPainterPath UnitSpade()
{
    QPainterPath path;
    path.moveTo(0.5, 0.0);
    path.cubicTo(0.62, 0.16, 1.0, 0.36, 1.0, 0.60);
    path.cubicTo(1.0, 0.78, 0.86, 0.84, 0.75, 0.84);
    path.cubicTo(0.64, 0.84, 0.56, 0.78, 0.53, 0.72);
    path.cubicTo(0.55, 0.86, 0.62, 0.95, 0.72, 1.0);
    path.lineTo(0.28, 1.0);
    path.cubicTo(0.38, 0.95, 0.45, 0.86, 0.47, 0.72);
    path.cubicTo(0.44, 0.78, 0.36, 0.84, 0.25, 0.84);
    path.cubicTo(0.14, 0.84, 0.0, 0.78, 0.0, 0.60);
    path.cubicTo(0.0, 0.36, 0.38, 0.16, 0.5, 0.0);
    path.closeSubpath();
    return path;
}

QPainterPath UnitClub()
{
    QPainterPath path;
    // Winding fill, with simplified() below, merges the overlapping circles, bar and stem into one
    // outline with no holes where they cross.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(0.5, 0.25), 0.235, 0.235);
    path.addEllipse(QPointF(0.25, 0.60), 0.235, 0.235);
    path.addEllipse(QPointF(0.75, 0.60), 0.235, 0.235);
    path.addRect(QRectF(0.42, 0.35, 0.16, 0.3));
    QPainterPath stem;
    stem.moveTo(0.46, 0.55);
    stem.cubicTo(0.45, 0.80, 0.38, 0.93, 0.27, 1.0);
    stem.lineTo(0.73, 1.0);
    stem.cubicTo(0.62, 0.93, 0.55, 0.80, 0.54, 0.55);
    stem.closeSubpath();
    path.addPath(stem);
    return path.simplified();
}

QPainterPath UnitDiamond()
{
    QPainterPath path;
    path.moveTo(0.5, 0.0);
    path.quadTo(0.70, 0.28, 0.92, 0.5);
    path.quadTo(0.70, 0.72, 0.5, 1.0);
    path.quadTo(0.30, 0.72, 0.08, 0.5);
    path.quadTo(0.30, 0.28, 0.5, 0.0);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath SuitPath(int suit, const QRectF& box)
{
    switch (suit) {
    case 0: return MapUnitPath(UnitSpade(), box);
    case 1: return MapUnitPath(UnitHeart(), box);
    case 2: return MapUnitPath(UnitClub(), box);
    // Any suit other than 0, 1 or 2, including negative or larger values, gives the diamond.
    default: return MapUnitPath(UnitDiamond(), box);
    }
}

QColor SuitColor(int suit)
{
    // Even suits (spades, clubs) are near-black and odd ones red; a negative odd suit has
    // remainder -1, which also gives red.
    return suit % 2 == 0 ? QColor(0x1a, 0x1a, 0x22) : QColor(0xc8, 0x10, 0x24);
}

QPainterPath StarPath(const QRectF& box)
{
    QPainterPath path;
    const QPointF centre = box.center();
    // The star fits the shorter side: for a 100×60 box the tips reach 30 from the centre and the
    // inner corners 12.6.
    const qreal outer = std::min(box.width(), box.height()) / 2.0;
    const qreal inner = outer * 0.42;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        // Point 0 is straight up at -90°, and each of the ten points turns a further 36°,
        // alternating tip and inner corner.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        // Every point moves down by 8% of the outer radius, so the star sits slightly below the
        // box's centre.
        QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle) + outer * 0.08);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void FillRoundedGradient(QPainter& painter, const QRectF& rect, qreal radius, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    // The brush stays set on the painter after the call, and the outline uses whatever pen the
    // caller left.
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
}

void DrawOutlinedText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QColor& fill,
    const QColor& outline, qreal outlineWidth)
{
    painter.save();
    painter.setPen(outline);
    // Eight copies shifted by outlineWidth in every direction, diagonals included, form the
    // outline; the fill copy drawn last covers their middle.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
                painter.drawText(rect.translated(dx * outlineWidth, dy * outlineWidth), flags, text);
    painter.setPen(fill);
    painter.drawText(rect, flags, text);
    painter.restore();
}

float CNoise::Next()
{
    // xorshift32: small, fast and identical everywhere.
    m_State ^= m_State << 13;
    m_State ^= m_State >> 17;
    m_State ^= m_State << 5;
    // Dividing by 2^31 maps the state's range 0..2^32-1 onto [-1, 1): a state of 2^31 gives 0. The
    // state never becomes zero, since the constructor turns seed 0 into 1 and xorshift keeps a
    // nonzero state nonzero.
    return static_cast<float>(m_State) / 2147483648.0f - 1.0f;
}
