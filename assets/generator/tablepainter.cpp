/*
 * Paints the table's generated pictures into caller-made images: felt backgrounds, a nine-patch
 * box cut from one 96 x 96 drawing, bar parts, digit strips, a clock, a speech bubble, a hand, a
 * trophy and fading bands. Some painters write pixels row by row through scanLine with computed
 * colours, so the image must hold 32 bits a pixel; the rest draw vector shapes with a QPainter set
 * up by PrepareSmoothPainter. Painters taking a string or index check it first and return false on
 * one they do not know, before touching the image.
 */
#include "tablepainter.h"

#include "paintkit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gives one path so a rounded rectangle can be filled as a shape, with the same radius on both
// axes.
QPainterPath RoundedRectPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

bool PaintFeltBackground(QImage& image, const QString& variant)
{
    QColor centre;
    QColor edge;
    if (variant == "green") {
        centre = QColor(0x2f, 0x8a, 0x4c);
        edge = QColor(0x0c, 0x38, 0x1c);
    } else if (variant == "teal") {
        centre = QColor(0x22, 0x7a, 0x78);
        edge = QColor(0x08, 0x2e, 0x34);
    } else {
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    // A fixed seed for each variant.
    CNoise noise(variant == "green" ? 1234u : 5678u);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // Radial light falling off towards the corners, plus fine grain and a
    // few horizontal fibres so the cloth does not look flat.
    std::vector<float> fibre(height);
    for (float& value : fibre)
        value = noise.Next() * 0.018f;
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / cx;
            const double dy = (y - cy) / cy;
            // Horizontal distance is weighted by 0.8 and the result divided by 1.25 before
            // clamping to 1. At a corner dx = dy = -1 gives sqrt(1.8) / 1.25 ≈ 1.07, clamped to 1,
            // so light is 0 and the pixel is the edge colour; at the middle of the left side
            // sqrt(0.8) / 1.25 ≈ 0.72 gives light ≈ 0.49.
            const double distance = std::min(1.0, std::sqrt(dx * dx * 0.8 + dy * dy) / 1.25);
            const double light = 1.0 - distance * distance;
            const double grain = noise.Next() * 0.035 + fibre[y];
            auto channel = [&](int c0, int c1) {
                // Blends from the edge value c1 at light 0 to the centre value c0 at light 1, then
                // scales by the grain and clamps to a valid channel.
                const double value = c1 + (c0 - c1) * light;
                return std::clamp(static_cast<int>(value * (1.0 + grain)), 0, 255);
            };
            row[x] = qRgb(channel(centre.red(), edge.red()), channel(centre.green(), edge.green()),
                channel(centre.blue(), edge.blue()));
        }
    }
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // A faint stitched ring marks the middle of the table.
    const QRectF ring(width * 0.2, height * 0.2, width * 0.6, height * 0.6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 3));
    painter.drawEllipse(ring);
    QPen stitch(QColor(255, 240, 200, 28), 2, Qt::DashLine);
    painter.setPen(stitch);
    painter.drawEllipse(ring.adjusted(12, 12, -12, -12));
    return true;
}

namespace {

// The whole box as 96 x 96 pixels, cut into nine 32 x 32 pieces. The frame
// varies only across its width, so edge pieces tile without seams.
QImage PaintWholeBox()
{
    // Five rounded rectangles are filled from the outside in, each covering the previous one
    // except for a rim, so the frame shows as bands 2, 2, 3 and 2 pixels wide around the inner
    // fill.
    QImage image = NewTransparentImage(96, 96);
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // A 16-pixel corner radius from a 1-pixel margin ends within the first 32 pixels, so the
    // rounding stays inside the corner pieces and the edge pieces are straight.
    const QRectF outer(1, 1, 94, 94);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x22, 0x0c, 235));
    painter.drawPath(RoundedRectPath(outer, 16));
    painter.setBrush(QColor(0xd8, 0xa8, 0x48));
    painter.drawPath(RoundedRectPath(outer.adjusted(2, 2, -2, -2), 14));
    painter.setBrush(QColor(0xf4, 0xd4, 0x80));
    painter.drawPath(RoundedRectPath(outer.adjusted(4, 4, -4, -4), 12));
    painter.setBrush(QColor(0xb0, 0x80, 0x30));
    painter.drawPath(RoundedRectPath(outer.adjusted(7, 7, -7, -7), 10));
    painter.setBrush(QColor(0xfa, 0xf1, 0xdc, 242));
    painter.drawPath(RoundedRectPath(outer.adjusted(9, 9, -9, -9), 8));
    return image;
}

} // namespace

bool PaintBoxPiece(QImage& image, int piece)
{
    // Piece index -> cell (column, row) of the 3 x 3 cut.
    static const int columns[9] = {1, 0, 2, 0, 2, 1, 0, 2, 1};
    static const int rows[9] = {1, 0, 0, 2, 2, 0, 1, 1, 2};
    if (piece < 0 || piece > 8)
        return false;
    // The whole box is painted again on every call and only one cell is kept.
    const QImage whole = PaintWholeBox();
    QPainter painter(&image);
    // Source mode replaces the image's pixels, alpha included, instead of blending the piece over
    // what is already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The 32 x 32 cell is stretched to fill the whole target image, whatever its size.
    painter.drawImage(QRectF(image.rect()), whole, QRectF(columns[piece] * 32, rows[piece] * 32, 32, 32));
    return true;
}

void PaintBoxLine(QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha follows a sine across the width, highest in the middle and near 0 at both
            // sides. With width 4, x = 0 gives sin(π/8) ≈ 0.38, alpha 88, and x = 1 gives
            // sin(3π/8) ≈ 0.92, alpha 212.
            const double t = std::sin(M_PI * (x + 0.5) / width);
            const int alpha = static_cast<int>(230 * t);
            // Pixels are stored premultiplied, so the image must be in a premultiplied 32-bit
            // format for these values to read right.
            row[x] = qPremultiply(qRgba(0xa0, 0x70, 0x20, alpha));
        }
    }
}

void PaintTrophy(QImage& image)
{
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // All coordinates below are in a 256 x 256 design space scaled to the image.
    painter.scale(image.width() / 256.0, image.height() / 256.0);
    QLinearGradient gold(QPointF(60, 0), QPointF(196, 0));
    gold.setColorAt(0, QColor(0xb0, 0x78, 0x18));
    gold.setColorAt(0.45, QColor(0xff, 0xe8, 0x90));
    gold.setColorAt(1, QColor(0xb0, 0x78, 0x18));
    painter.setPen(QPen(QColor(0x6a, 0x44, 0x08), 4));
    painter.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree: the left handle is the left half of its ellipse,
    // from 90° through 180°; the right handle is the right half.
    painter.drawArc(QRectF(30, 50, 70, 80), 90 * 16, 180 * 16);
    painter.drawArc(QRectF(156, 50, 70, 80), -90 * 16, 180 * 16);
    QPainterPath cup;
    cup.moveTo(62, 36);
    cup.lineTo(194, 36);
    // The bowl curves from the rim corners down to a stem 24 units wide (116 to 140) that runs
    // from y 158 to 190, where the two base steps begin.
    cup.cubicTo(194, 120, 160, 150, 140, 158);
    cup.lineTo(140, 190);
    cup.lineTo(116, 190);
    cup.lineTo(116, 158);
    cup.cubicTo(96, 150, 62, 120, 62, 36);
    cup.closeSubpath();
    painter.setBrush(gold);
    painter.drawPath(cup);
    // The outline pen set for the handles is still active, so the cup and both base steps are
    // outlined too.
    painter.drawRoundedRect(QRectF(84, 190, 88, 22), 6, 6);
    painter.drawRoundedRect(QRectF(70, 212, 116, 26), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc8, 0x10, 0x24));
    // The pen is cleared so the star is filled without an outline.
    painter.drawPath(StarPath(QRectF(104, 58, 48, 48)));
}

bool PaintBarPart(QImage& image, const QString& part)
{
    const int w = image.width();
    const int h = image.height();
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    painter.setPen(Qt::NoPen);
    auto verticalFill = [&](const QColor& top, const QColor& middle, const QColor& bottom) {
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, top);
        gradient.setColorAt(0.45, middle);
        gradient.setColorAt(1, bottom);
        return gradient;
    };
    const QColor rim(0x2a, 0x1c, 0x0c);
    // "center" and "bar" differ only in the gradient; both fill the whole image with the rim
    // colour and leave 2-pixel rim lines at top and bottom.
    if (part == "center" || part == "bar") {
        painter.setBrush(rim);
        painter.drawRect(QRectF(0, 0, w, h));
        if (part == "center")
            painter.setBrush(verticalFill(QColor(0x20, 0x20, 0x20), QColor(0x38, 0x38, 0x38), QColor(0x50, 0x50, 0x50)));
        else
            painter.setBrush(verticalFill(QColor(0xff, 0x9a, 0x7a), QColor(0xe0, 0x30, 0x20), QColor(0x90, 0x10, 0x10)));
        painter.drawRect(QRectF(0, 2, w, h - 4));
        return true;
    }
    if (part != "left" && part != "right")
        return false;
    // Rounded metal end caps, open towards the bar.
    const bool left = part == "left";
    QPainterPath cap;
    // The rounded rectangle is twice the image width and shifted so that only one rounded end lies
    // inside the image: from 0 for "left", from -w for "right"; the other end falls outside and is
    // clipped.
    const QRectF whole = left ? QRectF(0, 0, w * 2, h) : QRectF(-w, 0, w * 2, h);
    // A radius of half the height makes the visible end a half circle when the image is at least h
    // / 2 wide.
    cap.addRoundedRect(whole, h / 2.0, h / 2.0);
    painter.setClipRect(image.rect());
    painter.setBrush(rim);
    painter.drawPath(cap);
    painter.setBrush(verticalFill(QColor(0xff, 0xe8, 0xa0), QColor(0xd8, 0xa0, 0x38), QColor(0x80, 0x58, 0x10)));
    // The inner face is inset 2 pixels with a radius 2 smaller, so the rim keeps an even width
    // around the curve.
    painter.drawPath(RoundedRectPath(whole.adjusted(2, 2, -2, -2), h / 2.0 - 2));
    return true;
}

namespace {

// Seven-segment digit in a cell; segments a..g as bits 0..6. A "1" is the
// two right-hand segments (b and c) alone, so they must read as one stroke:
// the vertical segments run to within a hair of the middle line instead of
// stopping a whole segment width short of it, else a lone "1" shows as two
// dots and "18" on the turn clock reads ":8".
void DrawSevenSegment(QPainter& painter, const QRectF& cell, int digit, const QColor& on, const QColor& off)
{
    // Indexed by digit, which must be 0 to 9; bit s of a mask lights the polygon at index s of
    // segments.
    static const int masks[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const qreal thick = cell.width() * 0.2;
    const qreal left = cell.left() + cell.width() * 0.16;
    const qreal right = cell.right() - cell.width() * 0.16;
    const qreal top = cell.top() + cell.height() * 0.1;
    const qreal bottom = cell.bottom() - cell.height() * 0.1;
    const qreal middle = (top + bottom) / 2;
    // Half the break between the upper and the lower vertical segments.
    const qreal hair = thick * 0.15;
    auto horizontal = [&](qreal y) {
        QPolygonF shape({QPointF(left + thick * 0.5, y), QPointF(left + thick, y - thick / 2), QPointF(right - thick, y - thick / 2),
            QPointF(right - thick * 0.5, y), QPointF(right - thick, y + thick / 2), QPointF(left + thick, y + thick / 2)});
        return shape;
    };
    // A vertical segment with its pointed ends at y0 and y1.
    auto vertical = [&](qreal x, qreal y0, qreal y1) {
        QPolygonF shape({QPointF(x, y0), QPointF(x + thick / 2, y0 + thick / 2), QPointF(x + thick / 2, y1 - thick / 2),
            QPointF(x, y1), QPointF(x - thick / 2, y1 - thick / 2), QPointF(x - thick / 2, y0 + thick / 2)});
        return shape;
    };
    const qreal upperTop = top + thick * 0.5;
    const qreal upperEnd = middle - hair;
    const qreal lowerTop = middle + hair;
    const qreal lowerEnd = bottom - thick * 0.5;
    // Array order is top, upper right, lower right, bottom, lower left, upper left, middle,
    // matching bits 0 to 6.
    const QPolygonF segments[7] = {horizontal(top + thick / 2), vertical(right - thick / 2, upperTop, upperEnd),
        vertical(right - thick / 2, lowerTop, lowerEnd), horizontal(bottom - thick / 2), vertical(left + thick / 2, lowerTop, lowerEnd),
        vertical(left + thick / 2, upperTop, upperEnd), horizontal(middle)};
    painter.setPen(Qt::NoPen);
    for (int s = 0; s < 7; ++s) {
        // Unlit segments are still drawn in the off colour; with a transparent off colour they
        // leave the image unchanged.
        painter.setBrush(masks[digit] & (1 << s) ? on : off);
        painter.drawPolygon(segments[s]);
    }
}

} // namespace

bool PaintDigitStrip(QImage& image, const QString& style)
{
    if (style != "led" && style != "gold")
        return false;
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // The width is split into ten equal cells; with a 200-pixel image each cell is 20 wide and
    // digit 3 starts at x 60.
    const qreal cellWidth = image.width() / 10.0;
    for (int digit = 0; digit < 10; ++digit) {
        const QRectF cell(digit * cellWidth, 0, cellWidth, image.height());
        if (style == "led") {
            // The 1-pixel inset keeps neighbouring digits from touching.
            DrawSevenSegment(painter, cell.adjusted(1, 1, -1, -1), digit, QColor(0xff, 0xf4, 0xd0), Qt::transparent);
        } else {
            QFont font = IndexFont(static_cast<int>(image.height() * 0.92));
            painter.setFont(font);
            QPainterPath text;
            text.addText(0, 0, font, QString::number(digit));
            const QRectF bounds = text.boundingRect();
            // Centres the glyph's drawn outline, not its font box, on the cell, so every digit
            // sits in the middle whatever its shape.
            text.translate(cell.center() - bounds.center());
            QLinearGradient fill(0, cell.top(), 0, cell.bottom());
            fill.setColorAt(0, QColor(0xff, 0xf4, 0xb0));
            fill.setColorAt(1, QColor(0xe8, 0xa0, 0x20));
            painter.setPen(QPen(QColor(0x3a, 0x20, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            // The 3-pixel outline is stroked first and the fill drawn over it, so only the outer
            // half of the stroke stays visible.
            painter.drawPath(text);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(text);
        }
    }
    return true;
}

bool PaintClock(QImage& image, const QString& layer)
{
    if (layer != "cover" && layer != "face")
        return false;
    const bool cover = layer == "cover";
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    const qreal w = image.width();
    const qreal h = image.height();
    // The top 16 rows (bells and knob) never change, whatever the progress.
    const QPointF centre(w / 2, 16 + (h - 16) / 2);
    const qreal radius = std::min(w, h - 16) / 2 - 3;
    painter.setPen(QPen(QColor(0x3a, 0x2a, 0x10), 2));
    painter.setBrush(QColor(0xd8, 0xa8, 0x48));
    // Bells sit at 0.62 of the radius to each side, centred on row 16; the ring drawn next covers
    // their lower parts.
    painter.drawEllipse(QPointF(centre.x() - radius * 0.62, 16), 12, 10);
    painter.drawEllipse(QPointF(centre.x() + radius * 0.62, 16), 12, 10);
    painter.drawRect(QRectF(centre.x() - 5, 4, 10, 10));

    QRadialGradient ring(centre, radius);
    // The ring gradient is flat up to 0.82 of the radius; the dial drawn at 0.82 covers that part,
    // so only the darkening band outside it shows.
    ring.setColorAt(0.82, QColor(0xff, 0xe0, 0x88));
    ring.setColorAt(1, QColor(0xa0, 0x70, 0x18));
    painter.setBrush(ring);
    painter.drawEllipse(centre, radius, radius);
    // Offsetting the gradient centre up and to the left puts the dial's bright spot there.
    QRadialGradient dial(centre - QPointF(radius * 0.2, radius * 0.3), radius);
    if (cover) {
        dial.setColorAt(0, QColor(0x6a, 0xd8, 0x7a));
        dial.setColorAt(1, QColor(0x10, 0x6a, 0x2a));
    } else {
        dial.setColorAt(0, QColor(0xff, 0x6a, 0x50));
        dial.setColorAt(1, QColor(0x8a, 0x0c, 0x08));
    }
    painter.setBrush(dial);
    painter.setPen(QPen(QColor(0x3a, 0x2a, 0x10), 1.5));
    painter.drawEllipse(centre, radius * 0.82, radius * 0.82);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap));
    for (int tick = 0; tick < 12; ++tick) {
        // Twelve ticks 30° apart, drawn between 0.70 and 0.78 of the radius, inside the dial's
        // 0.82 edge.
        const qreal angle = tick * M_PI / 6;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * radius * 0.70, centre + direction * radius * 0.78);
    }
    return true;
}

bool PaintTipBubble(QImage& image, const QString& text, const QString& pointer)
{
    if (pointer != "left" && pointer != "bottomright")
        return false;
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    const qreal w = image.width();
    const qreal h = image.height();
    // The body leaves room for the tail: 14 pixels on the left for "left", 18 at the bottom for
    // "bottomright".
    QRectF body = pointer == "left" ? QRectF(14, 2, w - 16, h - 6) : QRectF(2, 2, w - 6, h - 18);
    QPainterPath bubble;
    bubble.addRoundedRect(body, 10, 10);
    QPainterPath tail;
    if (pointer == "left") {
        tail.moveTo(1, h / 2);
        // The tail's base ends 2 pixels inside the body, so the union has no seam at the join.
        tail.lineTo(body.left() + 2, h / 2 - 9);
        tail.lineTo(body.left() + 2, h / 2 + 9);
    } else {
        tail.moveTo(w - 3, h - 2);
        tail.lineTo(w - 34, body.bottom() - 2);
        tail.lineTo(w - 14, body.bottom() - 2);
    }
    tail.closeSubpath();
    bubble = bubble.united(tail);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    // The shadow is filled first, offset down and right, so the bubble covers all but its
    // lower-right fringe.
    painter.drawPath(bubble.translated(1.5, 2));
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(0xff, 0xfb, 0xe0));
    fill.setColorAt(1, QColor(0xff, 0xe4, 0x98));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0xb0, 0x70, 0x10), 2));
    painter.drawPath(bubble);
    painter.setPen(QColor(0x6a, 0x2a, 0x00));
    // The largest size up to 20 pixels at which every line fits the body.
    const QStringList lines = text.split('\n');
    const QRectF textArea = body.adjusted(8, 4, -8, -4);
    // Each line gets at most 80% of its share of the text height. Example: a 60-pixel
    // "bottomright" bubble has a 34-pixel text area; two lines give 17 × 0.8 = 13.6, so 13 pixels.
    // An empty text still splits into one line, so the division never meets zero.
    int pixels = static_cast<int>(std::min(20.0, textArea.height() / lines.size() * 0.8));
    QFont font = CaptionFont(pixels);
    auto widest = [&]() {
        qreal width = 0;
        for (const QString& line : lines)
            width = std::max(width, QFontMetricsF(font).horizontalAdvance(line));
        return width;
    };
    // Shrinks one pixel at a time and stops at 9 pixels even if a line is still wider than the
    // area.
    while (pixels > 9 && widest() > textArea.width())
        font.setPixelSize(--pixels);
    painter.setFont(font);
    painter.drawText(textArea, Qt::AlignCenter, text);
    return true;
}

void PaintReadyHand(QImage& image)
{
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // Coordinates below are on a 48 x 48 grid scaled to the image.
    painter.scale(image.width() / 48.0, image.height() / 48.0);
    QPainterPath hand;
    // Winding fill makes the overlapping palm, fingers and thumb fill as one shape.
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(12, 20, 24, 22), 8, 8);
    const qreal fingers[4][3] = {{12.5, 10, 6}, {18.5, 5, 6}, {24.5, 4, 6}, {30.5, 8, 5.5}};
    for (const auto& finger : fingers)
        hand.addRoundedRect(QRectF(finger[0], finger[1], finger[2], 24 - finger[1] + 6), 3, 3);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-3, -3, 6, 16), 3, 3);
    // The thumb is built around the origin, so the rotation turns it about its own centre before
    // it is moved to (10, 28).
    hand.addPath(QTransform().translate(10, 28).rotate(-40).map(thumb));
    // Merging into one outline stops the stroke from tracing the edges where the parts overlap.
    hand = hand.simplified();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawPath(hand.translated(1, 1.5));
    QLinearGradient fill(0, 4, 0, 44);
    fill.setColorAt(0, QColor(0xff, 0xf0, 0xa0));
    fill.setColorAt(1, QColor(0xe8, 0x9a, 0x18));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0x6a, 0x3a, 0x00), 1.6));
    painter.drawPath(hand);
}

void PaintMessageBand(QImage& image)
{
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const double t = std::sin(M_PI * (y + 0.5) / height);
        // The power below 1 widens the opaque middle: with height 100, row 10 has t ≈ 0.32 and
        // alpha ≈ 129, against 82 for the plain sine.
        const int alpha = static_cast<int>(255 * std::pow(t, 0.6));
        const QRgb colour = qPremultiply(qRgba(0x10, 0x18, 0x30, alpha));
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + image.width(), colour);
    }
}
