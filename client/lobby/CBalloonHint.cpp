/*
 * Draws a pop-up balloon: two plain-text labels inside a rounded body with a pointer triangle on
 * its top edge, the window masked to that outline, and a single-shot timer that hides it. ShowHint
 * sizes the balloon to its labels before placing it, and every resize rebuilds the mask, so the
 * title and text should be set before ShowHint.
 */
#include "client/lobby/CBalloonHint.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

CBalloonHint::CBalloonHint(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    // The top margin adds PointerHeight, so the labels start below the pointer: 6 + 10 = 16
    // pixels.
    layout->setContentsMargins(10, 6 + PointerHeight, 10, 8);
    layout->setSpacing(2);
    TitleLabel = new QLabel(this);
    QFont titleFont = TitleLabel->font();
    titleFont.setBold(true);
    TitleLabel->setFont(titleFont);
    TextLabel = new QLabel(this);
    TextLabel->setTextFormat(Qt::PlainText);
    TitleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(TitleLabel);
    layout->addWidget(TextLabel);
    m_HideTimer = new QTimer(this);
    m_HideTimer->setSingleShot(true);
    connect(m_HideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void CBalloonHint::SetTitle(const QString& title)
{
    TitleLabel->setText(title);
    // An empty title hides its label, so the layout leaves no blank line for it.
    TitleLabel->setVisible(!title.isEmpty());
}

void CBalloonHint::SetDescription(const QString& text)
{
    TextLabel->setText(text);
    TextLabel->setVisible(!text.isEmpty());
}

void CBalloonHint::ShowHint(const QPoint& point)
{
    // Fits the current labels first; the resize this causes rebuilds the mask before the balloon
    // shows.
    adjustSize();
    // The pointer sits on the top edge, a little right of the left side.
    move(point.x() - 20, point.y());
    show();
    raise();
    // With 0 the timer is stopped, so a countdown left from an earlier showing cannot hide this
    // one.
    if (m_HideAfter > 0)
        m_HideTimer->start(m_HideAfter);
    else
        m_HideTimer->stop();
}

QPainterPath CBalloonHint::Outline() const
{
    // The half-pixel offsets put the 1-pixel pen on pixel centres; the body starts PointerHeight
    // down, leaving that strip for the pointer.
    const QRectF body(0.5, PointerHeight + 0.5, width() - 1.0, height() - PointerHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath pointer;
    pointer.moveTo(14, PointerHeight + 1);
    pointer.lineTo(20, 0.5);
    pointer.lineTo(30, PointerHeight + 1);
    pointer.closeSubpath();
    return path.united(pointer);
}

void CBalloonHint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the balloon's shape belongs to the window: without a compositing
    // window manager a translucent background shows black around it.
    QPainterPathStroker border;
    border.setWidth(2);
    const QPainterPath outline = Outline();
    // The 2-pixel stroke widens the mask past the outline, so the antialiased border is not cut
    // off.
    const QPainterPath shape = outline.united(border.createStroke(outline));
    setMask(QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill));
}

void CBalloonHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = Outline();
    painter.setPen(QPen(QColor(118, 118, 118), 1));
    painter.setBrush(QColor(255, 255, 225));
    painter.drawPath(path);
}
