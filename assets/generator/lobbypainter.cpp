/*
 * Paints small lobby images onto images the caller provides: status badges chosen by code, a room
 * table, a seat in one of four states and three account icons. Each function opens a painter on
 * the given image and draws over what is already there. The badge and seat functions check their
 * index before painting and return false without touching the image. The account icon opens its
 * painter before checking the name.
 */
#include "lobbypainter.h"

#include "paintkit.h"

#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

bool PaintStatusIcon(QImage& image, int code)
{
    struct CStatusLook {
        QColor m_Fill;
        QString m_Mark;
        bool m_Round;
    };
    // Entry 0 is never read: codes below 1 are refused, so the table is indexed directly by code,
    // with 1 to 15 valid.
    static const CStatusLook looks[16] = {
        {}, {QColor(0x2a, 0x9a, 0x3a), "战", false}, {QColor(0x1a, 0x8a, 0x8a), "一", false},
        {QColor(0x1a, 0x8a, 0x8a), "二", false}, {QColor(0x1a, 0x8a, 0x8a), "三", false},
        {QColor(0xe0, 0x6a, 0x10), "挑", false}, {QColor(0x80, 0x3a, 0xb0), "定", false},
        {QColor(0x2a, 0x6a, 0xd0), "观", false}, {QColor(0x8a, 0x5a, 0x2a), "复", false},
        {QColor(0xc8, 0x18, 0x20), "管", false}, {QColor(0xe8, 0xb0, 0x10), "1", true},
        {QColor(0xa8, 0xb0, 0xb8), "2", true}, {QColor(0xb8, 0x70, 0x30), "3", true},
        {QColor(0xd8, 0x20, 0x40), "", true}, {QColor(0x1a, 0x6a, 0x2a), "桌", false},
        {QColor(0xe8, 0x8a, 0x10), "举", false}};
    if (code < 1 || code > 15)
        return false;
    const CStatusLook& look = looks[code];
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // Inset by half a pixel so the one pixel border falls on whole pixels and stays inside the
    // image.
    const QRectF box(0.5, 0.5, image.width() - 1, image.height() - 1);
    painter.setPen(QPen(look.m_Fill.darker(160), 1));
    QLinearGradient fill(0, 0, 0, image.height());
    fill.setColorAt(0, look.m_Fill.lighter(140));
    fill.setColorAt(1, look.m_Fill);
    painter.setBrush(fill);
    if (look.m_Round)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 3, 3);
    // Code 13 has an empty mark and gets a star instead of text.
    if (code == 13) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0xf0, 0x80));
        painter.drawPath(StarPath(box.adjusted(2, 2, -2, -2)));
        return true;
    }
    // Round badges use the index font 5 pixels under the image height; square ones use the caption
    // font 4 pixels under.
    painter.setFont(look.m_Round ? IndexFont(image.height() - 5) : CaptionFont(image.height() - 4));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, look.m_Mark);
    return true;
}

void PaintRoomTable(QImage& image)
{
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    // The top leaves 8 pixels at the bottom for the shadow drawn 4 pixels lower.
    const QRectF top(2, 2, image.width() - 4, image.height() - 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 80));
    painter.drawRoundedRect(top.translated(0, 4), 18, 18);
    QLinearGradient wood(0, 0, 0, image.height());
    wood.setColorAt(0, QColor(0xb0, 0x6a, 0x2a));
    wood.setColorAt(1, QColor(0x6a, 0x36, 0x10));
    painter.setBrush(wood);
    painter.setPen(QPen(QColor(0x3a, 0x1a, 0x06), 1.5));
    painter.drawRoundedRect(top, 18, 18);
    // The felt's radial gradient reaches half the table width and is lightest at its centre; the
    // felt sits 7 pixels inside the wooden rim.
    QRadialGradient felt(top.center(), top.width() / 2);
    felt.setColorAt(0, QColor(0x3a, 0xa0, 0x5a));
    felt.setColorAt(1, QColor(0x14, 0x5a, 0x2a));
    painter.setBrush(felt);
    painter.setPen(QPen(QColor(0xe8, 0xc0, 0x60, 160), 1));
    painter.drawRoundedRect(top.adjusted(7, 7, -7, -7), 12, 12);
}

bool PaintRoomSeat(QImage& image, int state)
{
    if (state < 0 || state > 3)
        return false;
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    const qreal w = image.width();
    const qreal h = image.height();
    // A chair under every seat; a player on it for the taken states.
    painter.setPen(QPen(QColor(0x3a, 0x1a, 0x06), 1.5));
    painter.setBrush(QColor(0x9a, 0x5a, 0x22));
    painter.drawRoundedRect(QRectF(w * 0.12, h * 0.52, w * 0.76, h * 0.42), 8, 8);
    if (state == 0) {
        painter.setBrush(QColor(0xc8, 0x8a, 0x4a));
        painter.drawRoundedRect(QRectF(w * 0.2, h * 0.2, w * 0.6, h * 0.36), 8, 8);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(CaptionFont(14));
        painter.drawText(QRectF(0, h * 0.2, w, h * 0.36), Qt::AlignCenter, QStringLiteral("空"));
        return true;
    }
    // Entry 0 is never read, since state 0 has already returned above.
    const QColor colours[4] = {{}, QColor(0x2a, 0x6a, 0xd0), QColor(0xe0, 0x50, 0x90), QColor(0x70, 0x80, 0x90)};
    const QColor colour = colours[state];
    QLinearGradient body(0, h * 0.45, 0, h);
    body.setColorAt(0, colour.lighter(130));
    body.setColorAt(1, colour.darker(130));
    painter.setBrush(body);
    painter.setPen(QPen(colour.darker(200), 1.5));
    QPainterPath shoulders;
    shoulders.moveTo(w * 0.14, h * 0.96);
    // One cubic curve rising from both bottom corners forms an arched torso, closed along the
    // bottom.
    shoulders.cubicTo(w * 0.14, h * 0.56, w * 0.86, h * 0.56, w * 0.86, h * 0.96);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    QRadialGradient head(QPointF(w * 0.45, h * 0.26), w * 0.24);
    head.setColorAt(0, state == 3 ? QColor(0xd8, 0xe0, 0xe8) : QColor(0xff, 0xe4, 0xc8));
    head.setColorAt(1, state == 3 ? QColor(0x88, 0x98, 0xa8) : QColor(0xe0, 0xa8, 0x80));
    painter.setBrush(head);
    // State 3 gets a grey rounded-rectangle head with two bright dots instead of the round
    // skin-toned one.
    if (state == 3) {
        painter.drawRoundedRect(QRectF(w * 0.28, h * 0.08, w * 0.44, h * 0.38), 5, 5);
        painter.setBrush(QColor(0x40, 0xe0, 0xff));
        painter.drawEllipse(QPointF(w * 0.41, h * 0.26), 3, 3);
        painter.drawEllipse(QPointF(w * 0.59, h * 0.26), 3, 3);
    } else {
        painter.drawEllipse(QPointF(w * 0.5, h * 0.28), w * 0.2, w * 0.2);
    }
    return true;
}

namespace {

// A round badge with a soft shine, the ground of the relogin and help icons.
void DrawBadge(QPainter& painter, const QRectF& box, const QColor& colour)
{
    // The highlight centre is moved up and left of the badge's middle. Its radius of 0.75 of the
    // width reaches past the far edge, so the darkest stop falls towards the lower right.
    QRadialGradient fill(box.center() - QPointF(box.width() * 0.18, box.height() * 0.22), box.width() * 0.75);
    fill.setColorAt(0, colour.lighter(160));
    fill.setColorAt(0.55, colour);
    fill.setColorAt(1, colour.darker(140));
    painter.setPen(QPen(colour.darker(190), 1));
    painter.setBrush(fill);
    painter.drawEllipse(box);
}

void DrawRelogin(QPainter& painter, const QRectF& box)
{
    DrawBadge(painter, box, QColor(0x2a, 0x8a, 0x3a));
    // Three quarters of a circle, the arrow's head at its open end.
    const QRectF ring = box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25, -box.height() * 0.25);
    QPen pen(Qt::white, std::max<qreal>(1.6, box.width() * 0.11));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: starting at 100 degrees and sweeping 270
    // counter-clockwise ends at 370, that is 10 degrees, which is where end is placed. Screen y
    // grows downwards, hence the minus sine.
    painter.drawArc(ring, 100 * 16, 270 * 16);
    const qreal r = ring.width() / 2;
    const QPointF end(ring.center().x() + r * std::cos(10.0 * M_PI / 180), ring.center().y() - r * std::sin(10.0 * M_PI / 180));
    const qreal head = box.width() * 0.2;
    QPainterPath arrow;
    arrow.moveTo(end + QPointF(-head * 0.75, -head * 0.05));
    arrow.lineTo(end + QPointF(head * 0.75, -head * 0.05));
    arrow.lineTo(end + QPointF(0, head * 0.85));
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The head is a downward-pointing triangle whose base lies just above end, lifted by a further
    // 0.45 of its size.
    painter.drawPath(arrow.translated(0, -head * 0.45));
}

void DrawKey(QPainter& painter, const QRectF& box)
{
    const QColor gold(0xe8, 0xb0, 0x20);
    const qreal w = box.width();
    const qreal h = box.height();
    painter.save();
    // Rotating about the box centre tilts the key 40 degrees while keeping it centred in the box;
    // restore undoes the turn.
    painter.translate(box.center());
    painter.rotate(-40);
    painter.translate(-box.center());
    QLinearGradient metal(box.topLeft(), box.bottomLeft());
    metal.setColorAt(0, gold.lighter(150));
    metal.setColorAt(1, gold.darker(130));
    painter.setPen(QPen(gold.darker(220), 1));
    painter.setBrush(metal);
    // The bow with its hole, the shaft and two teeth.
    QPainterPath key;
    const QPointF bow(box.left() + w * 0.26, box.center().y());
    key.addEllipse(bow, w * 0.22, h * 0.22);
    // The shaft starts 0.18 of the width right of the bow's centre, inside its 0.22 radius, so the
    // pieces overlap. simplified merges them into one outline so no seams are stroked, and the
    // hole is cut out afterwards.
    key.addRect(QRectF(bow.x() + w * 0.18, bow.y() - h * 0.06, w * 0.56, h * 0.12));
    key.addRect(QRectF(box.left() + w * 0.66, bow.y() + h * 0.04, w * 0.08, h * 0.16));
    key.addRect(QRectF(box.left() + w * 0.80, bow.y() + h * 0.04, w * 0.08, h * 0.2));
    key.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(bow, w * 0.08, h * 0.08);
    painter.drawPath(key.simplified().subtracted(hole));
    painter.restore();
}

void DrawHelp(QPainter& painter, const QRectF& box)
{
    DrawBadge(painter, box, QColor(0x2a, 0x6a, 0xd0));
    QFont font = IndexFont(static_cast<int>(box.height() * 0.78));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The glyph is moved down by 3 % of the height to look centred.
    painter.drawText(box.translated(0, box.height() * 0.03), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

bool PaintAccountIcon(QImage& image, const QString& name)
{
    QPainter painter(&image);
    PrepareSmoothPainter(painter);
    const QRectF box(1, 1, image.width() - 2, image.height() - 2);
    // An unknown name returns false with nothing drawn, though the painter has already been opened
    // on the image.
    if (name == QLatin1String("relogin"))
        DrawRelogin(painter, box);
    else if (name == QLatin1String("password"))
        DrawKey(painter, box);
    else if (name == QLatin1String("help"))
        DrawHelp(painter, box);
    else
        return false;
    return true;
}
