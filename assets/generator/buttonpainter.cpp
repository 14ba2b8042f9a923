/*
 * Paints table button images with QPainter: a shared rounded plate drawn in one of four states,
 * topped by a caption in a named palette or by a line-drawn glyph on the slate palette. Each
 * public painter checks its name before opening a painter, so when it returns false the image is
 * untouched. DrawPlate works on its own copy of the palette and recolours it for the state.
 * PlateTextRect gives the area the caption or glyph is centred in, and that area moves down one
 * pixel with the plate when pushed.
 */
#include "buttonpainter.h"

#include "paintkit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPen>
#include <QStringList>
#include <cmath>
#include <map>
#include <utility>

namespace {

struct CButtonPalette {
    QColor m_Top;
    QColor m_Bottom;
    QColor m_Border;
    QColor m_Text;
    QColor m_TextOutline;
};

const std::map<QString, CButtonPalette>& Palettes()
{
    // Built once on the first call and shared by both public painters; callers copy an entry
    // before changing it.
    static const std::map<QString, CButtonPalette> palettes = {
        {"gold", {QColor(0xff, 0xd8, 0x6a), QColor(0xe0, 0x8a, 0x10), QColor(0x8a, 0x4a, 0x06), QColor(0x5a, 0x22, 0x00), QColor(0xff, 0xf0, 0xc0, 160)}},
        {"green", {QColor(0x7c, 0xd8, 0x6a), QColor(0x23, 0x8a, 0x2c), QColor(0x12, 0x4a, 0x16), Qt::white, QColor(0x0a, 0x3a, 0x0e, 200)}},
        {"blue", {QColor(0x7a, 0xb8, 0xf4), QColor(0x1e, 0x5c, 0xb0), QColor(0x0e, 0x2e, 0x62), Qt::white, QColor(0x08, 0x20, 0x50, 200)}},
        {"red", {QColor(0xf4, 0x7a, 0x6a), QColor(0xb0, 0x20, 0x1e), QColor(0x5a, 0x0c, 0x0a), Qt::white, QColor(0x4a, 0x06, 0x06, 200)}},
        {"slate", {QColor(0x3a, 0x4a, 0x44, 225), QColor(0x14, 0x1e, 0x1a, 225), QColor(0xc8, 0xb0, 0x70, 200), QColor(0xf4, 0xe8, 0xc8), QColor(0, 0, 0, 180)}},
    };
    return palettes;
}

QColor Lighter(const QColor& colour, int percent)
{
    // The alpha is set back from the input so translucent palettes such as slate stay equally
    // translucent.
    QColor result = colour.lighter(percent);
    result.setAlpha(colour.alpha());
    return result;
}

QColor Greyed(const QColor& colour)
{
    const int grey = qGray(colour.rgb());
    // Weights the grey level and pulls it a quarter of the way towards 150: black gives (0 + 150)
    // / 4 = 37 and white gives (765 + 150) / 4 = 228, so a disabled plate keeps its shading but
    // loses its colour.
    const int mixed = (grey * 3 + 150) / 4;
    return QColor(mixed, mixed, mixed, colour.alpha());
}

// The body shared by caption and glyph buttons: a rounded plate with a glossy
// top half; focus brightens it and rings it in gold, pushed darkens it and
// drops the gloss, disabled greys it out.
void DrawPlate(QPainter& painter, const QRectF& area, EButtonState state, CButtonPalette palette)
{
    if (state == EButtonState::Disabled) {
        palette.m_Top = Greyed(palette.m_Top);
        palette.m_Bottom = Greyed(palette.m_Bottom);
        palette.m_Border = Greyed(palette.m_Border);
    }
    QColor top = palette.m_Top;
    QColor bottom = palette.m_Bottom;
    if (state == EButtonState::Focus) {
        top = Lighter(top, 118);
        bottom = Lighter(bottom, 125);
    } else if (state == EButtonState::Pushed) {
        // The swap puts the darker colour on top, and darker(115) deepens it further so the plate
        // reads as pressed in.
        std::swap(top, bottom);
        top = top.darker(115);
    }
    // A 24 pixel tall button gets radius 12, a full half-round end; taller buttons stop at 14.
    const qreal radius = std::min(area.height() / 2.0, 14.0);
    // The bottom is inset one pixel more than the top to leave room for the shadow drawn two
    // pixels lower.
    QRectF plate = area.adjusted(2, 2, -2, -3);
    if (state == EButtonState::Pushed)
        plate.translate(0, 1);

    // Drop shadow, lost when pushed.
    if (state != EButtonState::Pushed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawRoundedRect(plate.translated(0, 2), radius, radius);
    }
    if (state == EButtonState::Focus) {
        painter.setPen(QPen(QColor(0xff, 0xe6, 0x8a), 3.0));
        painter.setBrush(Qt::NoBrush);
        // The ring is drawn before the plate, so the fill covers its inner half and only the outer
        // part shows around the plate.
        painter.drawRoundedRect(plate.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
    // This border pen stays current for the FillRoundedGradient call, which takes no pen argument.
    painter.setPen(QPen(palette.m_Border, 1.5));
    FillRoundedGradient(painter, plate, radius, top, bottom);
    if (state != EButtonState::Pushed) {
        // The gloss covers the top half of the plate less a 3 pixel side margin and fades from
        // strong white to almost clear.
        QRectF gloss = plate.adjusted(3, 2, -3, -plate.height() / 2);
        QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
        shine.setColorAt(0, QColor(255, 255, 255, state == EButtonState::Disabled ? 40 : 110));
        shine.setColorAt(1, QColor(255, 255, 255, 10));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shine);
        painter.drawRoundedRect(gloss, radius - 2, radius - 2);
    }
}

QRectF PlateTextRect(const QImage& image, EButtonState state)
{
    // One pixel shorter than the image so that its centre matches the plate's, which is inset 2 at
    // the top and 3 at the bottom.
    QRectF rect(0, 0, image.width(), image.height() - 1);
    return state == EButtonState::Pushed ? rect.translated(0, 1) : rect;
}

void DrawGlyph(QPainter& painter, const QString& glyph, const QRectF& box, const QColor& ink)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF c = box.center();
    // The stroke thickens with the box: an 18 pixel box gets the 2 pixel minimum and a 36 pixel
    // box gets 4.
    painter.setPen(QPen(ink, std::max(2.0, w / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Fills a triangle with its tip at x on the centre line and its base depth further along. The
    // base lies to the right when leftwards, so the tip points left. Save and restore keep the
    // stroke pen for the other glyph parts.
    auto triangle = [&](qreal x, bool leftwards) {
        QPainterPath path;
        const qreal half = h * 0.32;
        const qreal depth = w * 0.26;
        if (leftwards) {
            path.moveTo(x, c.y());
            path.lineTo(x + depth, c.y() - half);
            path.lineTo(x + depth, c.y() + half);
        } else {
            path.moveTo(x, c.y());
            path.lineTo(x - depth, c.y() - half);
            path.lineTo(x - depth, c.y() + half);
        }
        path.closeSubpath();
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(path);
        painter.restore();
    };
    auto chevron = [&](qreal x, bool leftwards) {
        const qreal half = h * 0.26;
        // The sign puts the open arms to the right of x for a leftward chevron and to the left
        // otherwise.
        const qreal depth = w * 0.16 * (leftwards ? 1 : -1);
        painter.drawPolyline(QPolygonF({QPointF(x + depth, c.y() - half), QPointF(x, c.y()), QPointF(x + depth, c.y() + half)}));
    };
    if (glyph == "close") {
        const qreal r = w * 0.24;
        painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        painter.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
    } else if (glyph == "min") {
        painter.drawLine(QPointF(c.x() - w * 0.24, c.y() + h * 0.18), QPointF(c.x() + w * 0.24, c.y() + h * 0.18));
    } else if (glyph == "restore") {
        const qreal r = w * 0.22;
        painter.drawRect(QRectF(c.x() - r, c.y() - r * 0.8, 2 * r, 1.7 * r));
        painter.drawLine(QPointF(c.x() - r, c.y() - r * 0.45), QPointF(c.x() + r, c.y() - r * 0.45));
    } else if (glyph == "rightshow") {
        // Two chevrons 0.18 of the width apart make a double arrow; righthide mirrors rightshow.
        chevron(c.x() - w * 0.12, true);
        chevron(c.x() + w * 0.06, true);
    } else if (glyph == "righthide") {
        chevron(c.x() + w * 0.12, false);
        chevron(c.x() - w * 0.06, false);
    } else if (glyph == "first" || glyph == "last") {
        const bool leftwards = glyph == "first";
        // The bar sits 0.26 of the width in from the outer edge. Both triangles point towards it,
        // with their tips 0.06 and 0.3 of the width beyond it.
        const qreal barX = leftwards ? box.left() + w * 0.26 : box.right() - w * 0.26;
        painter.drawLine(QPointF(barX, c.y() - h * 0.3), QPointF(barX, c.y() + h * 0.3));
        triangle(leftwards ? barX + w * 0.06 : barX - w * 0.06, leftwards);
        triangle(leftwards ? barX + w * 0.3 : barX - w * 0.3, leftwards);
    } else if (glyph == "prev" || glyph == "next") {
        const bool leftwards = glyph == "prev";
        triangle(leftwards ? c.x() - w * 0.13 : c.x() + w * 0.13, leftwards);
    } else if (glyph == "gear") {
        // Eight square teeth around a ring with a hole.
        const qreal outer = std::min(w, h) * 0.40;
        const qreal inner = outer * 0.72;
        QPainterPath gear;
        for (int tooth = 0; tooth < 8; ++tooth) {
            // Each tooth spans 0.4 radian at the outer radius. From base + 0.32 to base + pi/4 -
            // 0.32, about 0.14 radian, the outline runs along the inner radius before the next
            // tooth rises.
            const qreal base = tooth * M_PI / 4;
            const qreal angles[4] = {base - 0.20, base + 0.20, base + 0.32, base + M_PI / 4 - 0.32};
            const qreal radii[4] = {outer, outer, inner, inner};
            for (int corner = 0; corner < 4; ++corner) {
                const QPointF point(c.x() + radii[corner] * std::cos(angles[corner]), c.y() + radii[corner] * std::sin(angles[corner]));
                tooth == 0 && corner == 0 ? gear.moveTo(point) : gear.lineTo(point);
            }
        }
        gear.closeSubpath();
        gear.addEllipse(c, outer * 0.3, outer * 0.3);
        // With odd-even filling, the ellipse added inside the ring is left unpainted and forms the
        // hole.
        gear.setFillRule(Qt::OddEvenFill);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(gear);
        painter.restore();
    }
}

bool IsKnownGlyph(const QString& glyph)
{
    // Must list the same names DrawGlyph handles: an unlisted name is refused before painting, and
    // a listed name without a branch would give a blank plate.
    static const QStringList glyphs = {"close", "min", "restore", "rightshow", "righthide", "first", "prev", "next", "last", "gear"};
    return glyphs.contains(glyph);
}

} // namespace

bool ParseButtonState(const QString& word, EButtonState& state)
{
    // On an unknown word, state is left as it was.
    if (word == "normal")
        state = EButtonState::Normal;
    else if (word == "focus")
        state = EButtonState::Focus;
    else if (word == "pushed")
        state = EButtonState::Pushed;
    else if (word == "disable")
        state = EButtonState::Disabled;
    else
        return false;
    return true;
}

bool PaintCaptionButton(QImage& image, EButtonState state, const QString& caption, const QString& palette)
{
    auto found = Palettes().find(palette);
    if (found == Palettes().end())
        return false;
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    DrawPlate(painter, QRectF(image.rect()), state, found->second);

    // The caption fills about 55 % of the height and shrinks to fit the width.
    int pixels = static_cast<int>(image.height() * 0.5);
    QFont font = CaptionFont(pixels);
    while (pixels > 9 && QFontMetricsF(font).horizontalAdvance(caption) > image.width() - 14) {
        font.setPixelSize(--pixels);
    }
    painter.setFont(font);
    QColor text = found->second.m_Text;
    QColor outline = found->second.m_TextOutline;
    if (state == EButtonState::Disabled) {
        text = QColor(0xe8, 0xe8, 0xe8);
        outline = QColor(0x60, 0x60, 0x60, 160);
    }
    DrawOutlinedText(painter, PlateTextRect(image, state), Qt::AlignCenter, caption, text, outline, 1.0);
    return true;
}

bool PaintGlyphButton(QImage& image, EButtonState state, const QString& glyph)
{
    if (!IsKnownGlyph(glyph))
        return false;
    // A copy, so the red focus colours for close never reach the shared map.
    CButtonPalette palette = Palettes().at("slate");
    if (glyph == "close" && state == EButtonState::Focus) {
        palette.m_Top = QColor(0xe8, 0x50, 0x40, 235);
        palette.m_Bottom = QColor(0xa0, 0x18, 0x10, 235);
    }
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    DrawPlate(painter, QRectF(image.rect()), state, palette);
    const QColor ink = state == EButtonState::Disabled ? QColor(0x9a, 0x9a, 0x9a) : palette.m_Text;
    // The glyph box is a square 4 pixels smaller than the button's shorter side, centred on the
    // text area so it follows the plate down when pushed.
    const qreal side = std::min(image.width(), image.height()) - 4;
    QRectF box(0, 0, side, side);
    box.moveCenter(PlateTextRect(image, state).center());
    DrawGlyph(painter, glyph, box, ink);
    return true;
}
