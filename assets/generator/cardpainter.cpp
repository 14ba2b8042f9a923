/*
 * Paints playing-card images into fixed 210 by 300 cells and assembles them into sheets. Every
 * face starts from the same white rounded blank. PaintCardFace then picks an ace emblem, a court
 * panel or a pip layout by rank, and draws the corner indices on top last. Mirrored halves come
 * from painting once, then again after translating to the far corner and rotating 180 degrees,
 * which maps the cell onto itself upside down. PaintCardSheet paints each card into its own image
 * and copies it in at a cell offset.
 */
#include "cardpainter.h"

#include "paintkit.h"

#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Inset 2.5 pixels so the 2.5 pixel border stroke, centred on this outline, stays inside the cell.
const QRectF CardOutline(2.5, 2.5, CardCellWidth - 5, CardCellHeight - 5);
constexpr qreal CardRadius = 16;

const std::array<QString, 13> RankTexts = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

void DrawCardBlank(QPainter& painter)
{
    painter.setPen(QPen(QColor(0x5a, 0x5a, 0x5a), 2.5));
    FillRoundedGradient(painter, CardOutline, CardRadius, QColor(0xff, 0xff, 0xff), QColor(0xf1, 0xee, 0xe4));
    painter.setPen(QPen(QColor(0, 0, 0, 28), 1.2));
    painter.setBrush(Qt::NoBrush);
    // The inner line sits 5 pixels in, and its radius is cut by the same 5 so the two sets of
    // corners stay concentric.
    painter.drawRoundedRect(CardOutline.adjusted(5, 5, -5, -5), CardRadius - 5, CardRadius - 5);
}

// Rank and suit in the top-left corner and, turned half round, in the
// bottom-right one. The corner stays inside the left 56 pixels: that strip is
// all that shows of a card covered by its neighbour in a fanned hand.
void DrawCornerIndex(QPainter& painter, const QString& rank, int suit)
{
    for (int turn = 0; turn < 2; ++turn) {
        painter.save();
        if (turn) {
            // Translating to the bottom-right corner and then rotating 180 degrees puts the same
            // rectangles in the opposite corner, upside down.
            painter.translate(CardCellWidth, CardCellHeight);
            painter.rotate(180);
        }
        // Only "10" has two characters; the smaller, narrowed font keeps it inside the 52 pixel
        // wide box.
        QFont font = IndexFont(rank.size() > 1 ? 44 : 50);
        if (rank.size() > 1)
            font.setStretch(72);
        painter.setFont(font);
        painter.setPen(SuitColor(suit));
        painter.drawText(QRectF(4, 8, 52, 54), Qt::AlignHCenter | Qt::AlignVCenter, rank);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SuitColor(suit));
        painter.drawPath(SuitPath(suit, QRectF(12, 64, 36, 40)));
        painter.restore();
    }
}

void DrawPip(QPainter& painter, int suit, const QPointF& centre, qreal size, bool turned)
{
    painter.save();
    painter.translate(centre);
    if (turned)
        painter.rotate(180);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SuitColor(suit));
    // The shape is 12 % taller than it is wide and centred on the origin, so turning it spins it
    // in place.
    painter.drawPath(SuitPath(suit, QRectF(-size / 2, -size * 0.56, size, size * 1.12)));
    painter.restore();
}

// Pip positions as (column 0..2, row 0..1) over the pip field.
struct PipPlace {
    qreal column;
    qreal row;
};

std::vector<PipPlace> PipPlaces(int count)
{
    const qreal third = 1.0 / 3.0;
    // Column 1 is the centre line and columns 0 and 2 are the sides. Counts 2 to 9 have their own
    // layouts, and every other count takes the ten-pip layout, which is the only other count
    // PaintCardFace passes.
    switch (count) {
    case 2: return {{1, 0}, {1, 1}};
    case 3: return {{1, 0}, {1, 0.5}, {1, 1}};
    case 4: return {{0, 0}, {2, 0}, {0, 1}, {2, 1}};
    case 5: return {{0, 0}, {2, 0}, {1, 0.5}, {0, 1}, {2, 1}};
    case 6: return {{0, 0}, {2, 0}, {0, 0.5}, {2, 0.5}, {0, 1}, {2, 1}};
    case 7: return {{0, 0}, {2, 0}, {1, 0.25}, {0, 0.5}, {2, 0.5}, {0, 1}, {2, 1}};
    case 8: return {{0, 0}, {2, 0}, {1, 0.25}, {0, 0.5}, {2, 0.5}, {1, 0.75}, {0, 1}, {2, 1}};
    case 9: return {{0, 0}, {2, 0}, {0, third}, {2, third}, {1, 0.5}, {0, 2 * third}, {2, 2 * third}, {0, 1}, {2, 1}};
    default:
        return {{0, 0}, {2, 0}, {1, third / 2}, {0, third}, {2, third}, {0, 2 * third}, {2, 2 * third},
            {1, 1 - third / 2}, {0, 1}, {2, 1}};
    }
}

void DrawPips(QPainter& painter, int suit, int count)
{
    const QRectF field(74, 56, 62, 188);
    for (const PipPlace& place : PipPlaces(count)) {
        // Columns 0, 1 and 2 land at x 74, 105 and 136, and rows run from y 56 to 244. For three
        // pips the centres are (105, 56), (105, 150) and (105, 244). Only pips below the middle
        // are turned, so a pip at row 0.5 stays upright.
        QPointF centre(field.left() + field.width() * place.column / 2, field.top() + field.height() * place.row);
        DrawPip(painter, suit, centre, 40, place.row > 0.5);
    }
}

void DrawAce(QPainter& painter, int suit)
{
    painter.setPen(Qt::NoPen);
    // The glow and the suit shape are both centred on (105, 150), the middle of the cell.
    QRadialGradient glow(QPointF(105, 150), 80);
    glow.setColorAt(0, QColor(0xff, 0xe9, 0xa8, 120));
    glow.setColorAt(1, QColor(0xff, 0xe9, 0xa8, 0));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(105, 150), 80, 80);
    painter.setBrush(SuitColor(suit));
    painter.setPen(QPen(QColor(0xb8, 0x8a, 0x2a), 2));
    painter.drawPath(SuitPath(suit, QRectF(60, 98, 90, 104)));
}

// Court cards: a framed panel in the suit's colour with the letter, a crown
// and the suit, turned half round in its lower half like a court figure.
void DrawCourt(QPainter& painter, int suit, int rank)
{
    const QRectF panel(58, 36, 94, 228);
    // Even suits get the first tint and odd suits the second.
    const QColor tint = suit % 2 == 0 ? QColor(0x2c, 0x4a, 0x8c) : QColor(0xb0, 0x1c, 0x2c);
    painter.setPen(QPen(QColor(0xc9, 0x9a, 0x2e), 3));
    FillRoundedGradient(painter, panel, 8, QColor(0xfd, 0xf6, 0xe2), QColor(0xf3, 0xe2, 0xb8));
    // A faint lattice in the suit's colour behind the figure.
    painter.save();
    QPainterPath panelPath;
    panelPath.addRoundedRect(panel.adjusted(5, 5, -5, -5), 5, 5);
    painter.setClipPath(panelPath);
    QColor lattice = tint;
    lattice.setAlpha(34);
    painter.setPen(QPen(lattice, 1.2));
    // Each pair of lines crosses the 228 pixel tall panel at 45 degrees. Offsets from -240 to 228
    // cover the 94 pixel width wherever a line starts, and the clip keeps the lines inside the
    // inner frame until restore drops it.
    for (int offset = -240; offset < 240; offset += 12) {
        painter.drawLine(QPointF(panel.left() + offset, panel.top()), QPointF(panel.left() + offset + 228, panel.bottom()));
        painter.drawLine(QPointF(panel.left() + offset + 228, panel.top()), QPointF(panel.left() + offset, panel.bottom()));
    }
    painter.restore();
    painter.setPen(QPen(tint, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(5, 5, -5, -5), 5, 5);
    painter.setPen(QPen(QColor(0xc9, 0x9a, 0x2e), 1));
    painter.drawRoundedRect(panel.adjusted(8, 8, -8, -8), 4, 4);
    // The panel spans y 36 to 264, so this line at y 150 splits it in half. The panel is centred
    // on the cell, so the turned pass below lands on its lower half.
    painter.drawLine(QPointF(panel.left() + 10, 150), QPointF(panel.right() - 10, 150));

    for (int turn = 0; turn < 2; ++turn) {
        painter.save();
        if (turn) {
            painter.translate(CardCellWidth, CardCellHeight);
            painter.rotate(180);
        }
        QPainterPath crown;
        crown.moveTo(84, 78);
        crown.lineTo(80, 54);
        crown.lineTo(93, 66);
        crown.lineTo(105, 48);
        crown.lineTo(117, 66);
        crown.lineTo(130, 54);
        crown.lineTo(126, 78);
        crown.closeSubpath();
        painter.setPen(QPen(QColor(0x8a, 0x62, 0x10), 1.5));
        painter.setBrush(QColor(0xe8, 0xb8, 0x3a));
        painter.drawPath(crown);
        painter.setFont(IndexFont(58));
        painter.setPen(tint);
        // rank is 10 to 12 here, giving J, Q or K.
        painter.drawText(QRectF(58, 74, 94, 56), Qt::AlignCenter, RankTexts[rank]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SuitColor(suit));
        painter.drawPath(SuitPath(suit, QRectF(92, 127, 26, 22)));
        painter.restore();
    }
}

} // namespace

QImage PaintCardFace(int suit, int rank)
{
    QImage image = NewTransparentImage(CardCellWidth, CardCellHeight);
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    DrawCardBlank(painter);
    // Rank 0 is the ace, 10 to 12 are the court cards, and 1 to 9 become 2 to 10 pips. The corner
    // index is drawn after this so it sits over the body.
    if (rank == 0)
        DrawAce(painter, suit);
    else if (rank >= 10)
        DrawCourt(painter, suit, rank);
    else
        DrawPips(painter, suit, rank + 1);
    DrawCornerIndex(painter, RankTexts[rank], suit);
    return image;
}

QImage PaintJoker(bool big)
{
    QImage image = NewTransparentImage(CardCellWidth, CardCellHeight);
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    DrawCardBlank(painter);
    const QColor ink = big ? QColor(0xc8, 0x10, 0x24) : QColor(0x1a, 0x1a, 0x22);
    const QColor starTop = big ? QColor(0xff, 0xd8, 0x4a) : QColor(0xb8, 0xc4, 0xd6);
    const QColor starBottom = big ? QColor(0xe0, 0x5a, 0x10) : QColor(0x4a, 0x58, 0x70);

    // "JOKER" down the left edge, in both corners.
    for (int turn = 0; turn < 2; ++turn) {
        painter.save();
        if (turn) {
            painter.translate(CardCellWidth, CardCellHeight);
            painter.rotate(180);
        }
        painter.setFont(IndexFont(25));
        painter.setPen(ink);
        const QString letters = QStringLiteral("JOKER");
        // One letter per 25 pixel step, so the five letter boxes run from y 12 down to y 138 in
        // the left strip.
        for (int i = 0; i < letters.size(); ++i)
            painter.drawText(QRectF(10, 12 + i * 25, 36, 26), Qt::AlignCenter, letters.mid(i, 1));
        painter.restore();
    }

    // The glow's centre is two pixels below the star's centre, which is at (112, 126).
    QRadialGradient glow(QPointF(112, 128), 78);
    glow.setColorAt(0, big ? QColor(0xff, 0xe0, 0x80, 150) : QColor(0xc8, 0xd8, 0xf0, 150));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(112, 128), 78, 78);
    QLinearGradient starFill(QPointF(112, 64), QPointF(112, 192));
    starFill.setColorAt(0, starTop);
    starFill.setColorAt(1, starBottom);
    painter.setBrush(starFill);
    painter.setPen(QPen(ink, 2.5));
    painter.drawPath(StarPath(QRectF(56, 70, 112, 112)));

    painter.setFont(CaptionFont(34));
    painter.setPen(ink);
    painter.drawText(QRectF(50, 190, 124, 44), Qt::AlignCenter, big ? QStringLiteral("大王") : QStringLiteral("小王"));
    return image;
}

QImage PaintCardBack()
{
    QImage image = NewTransparentImage(CardCellWidth, CardCellHeight);
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    painter.setPen(QPen(QColor(0x5a, 0x5a, 0x5a), 2.5));
    painter.setBrush(QColor(0xfb, 0xfa, 0xf5));
    // The back uses a flat fill instead of the face gradient; everything else is painted inside
    // the field 11 pixels in.
    painter.drawRoundedRect(CardOutline, CardRadius, CardRadius);

    const QRectF field = CardOutline.adjusted(11, 11, -11, -11);
    QPainterPath fieldPath;
    fieldPath.addRoundedRect(field, 9, 9);
    painter.setPen(Qt::NoPen);
    QLinearGradient base(field.topLeft(), field.bottomRight());
    base.setColorAt(0, QColor(0x9e, 0x12, 0x24));
    base.setColorAt(0.5, QColor(0x7a, 0x0a, 0x1c));
    base.setColorAt(1, QColor(0x58, 0x06, 0x14));
    painter.setBrush(base);
    painter.drawPath(fieldPath);

    // A fine gold lattice clipped to the field.
    painter.save();
    painter.setClipPath(fieldPath);
    painter.setPen(QPen(QColor(0xe8, 0xc0, 0x60, 90), 1.4));
    // The lines run at 45 degrees across a 300 pixel square, with x offsets from -300 to 516,
    // enough to cover the 210 pixel width; the clip limits them to the field.
    for (int offset = -300; offset < 520; offset += 16) {
        painter.drawLine(QPointF(offset, 0), QPointF(offset + 300, 300));
        painter.drawLine(QPointF(offset + 300, 0), QPointF(offset, 300));
    }
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xe8, 0xc0, 0x60), 2.5));
    painter.drawRoundedRect(field.adjusted(5, 5, -5, -5), 6, 6);

    // The medallion: a gold oval holding the four suits around a star.
    const QPointF centre = field.center();
    // The field is inset equally on every side, so its centre is (105, 150), the middle of the
    // cell; the medallion's gradient reaches a little past its 56 pixel horizontal radius.
    QRadialGradient medal(centre, 62);
    medal.setColorAt(0, QColor(0xff, 0xf0, 0xc0));
    medal.setColorAt(0.7, QColor(0xe8, 0xc0, 0x60));
    medal.setColorAt(1, QColor(0xa8, 0x78, 0x20));
    painter.setBrush(medal);
    painter.setPen(QPen(QColor(0x5a, 0x06, 0x10), 2));
    painter.drawEllipse(centre, 56, 74);
    painter.setBrush(QColor(0x7a, 0x0a, 0x1c));
    painter.setPen(Qt::NoPen);
    // One offset per suit index 0 to 3: above, right of, below and left of the centre.
    const QPointF places[4] = {{0, -44}, {34, 0}, {0, 44}, {-34, 0}};
    for (int suit = 0; suit < 4; ++suit) {
        const QPointF at = centre + places[suit];
        painter.drawPath(SuitPath(suit, QRectF(at.x() - 12, at.y() - 13, 24, 26)));
    }
    painter.setBrush(QColor(0x9e, 0x12, 0x24));
    painter.drawPath(StarPath(QRectF(centre.x() - 20, centre.y() - 20, 40, 40)));
    return image;
}

QImage PaintEmptyCardSlot()
{
    QImage image = NewTransparentImage(CardCellWidth, CardCellHeight);
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    QPen pen(QColor(255, 255, 255, 110), 3, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(QColor(255, 255, 255, 24));
    painter.drawRoundedRect(CardOutline.adjusted(4, 4, -4, -4), CardRadius, CardRadius);
    return image;
}

QImage PaintCardSheet(int sheet)
{
    // Any index outside 0 to 4 gives a null image.
    if (sheet < 0 || sheet > 4)
        return QImage();
    if (sheet == 4) {
        // Sheet 4 is four cells in one row, 840 by 300 pixels.
        QImage image = NewTransparentImage(4 * CardCellWidth, CardCellHeight);
        QPainter painter(&image);
        painter.drawImage(0, 0, PaintJoker(false));
        painter.drawImage(CardCellWidth, 0, PaintJoker(true));
        painter.drawImage(2 * CardCellWidth, 0, PaintCardBack());
        painter.drawImage(3 * CardCellWidth, 0, PaintEmptyCardSlot());
        return image;
    }
    QImage image = NewTransparentImage(7 * CardCellWidth, 2 * CardCellHeight);
    QPainter painter(&image);
    // Rank 7 goes to column 0 of row 1 and rank 12 to column 5, which leaves the last cell of the
    // second row transparent.
    for (int rank = 0; rank < 13; ++rank)
        painter.drawImage((rank % 7) * CardCellWidth, (rank / 7) * CardCellHeight, PaintCardFace(sheet, rank));
    return image;
}
