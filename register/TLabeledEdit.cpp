/*
 * TLabeledEdit sets its geometry, then places a caption label made on the same parent to its left;
 * TImage calls OnClick on a left click released inside it.
 */
#include "register/TLabeledEdit.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// Pixels between the label's right edge and the edit.
constexpr int LABEL_SPACING = 3;

}  // namespace

TLabeledEdit::TLabeledEdit(QWidget* parent, const QString& label, int left, int top, int width, int height)
    : QLineEdit(parent)
{
    setGeometry(left, top, width, height);
    EditLabel = new QLabel(label, parent);
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel()
{
    EditLabel->adjustSize();
    const QSize size = EditLabel->sizeHint();
    // Example: an edit at 72,24 that is 21 high, with a 60 by 15 label, puts the label at x 72 - 3
    // - 60 = 9, y 24 + 3 = 27.
    EditLabel->setGeometry(x() - LABEL_SPACING - size.width(), y() + (height() - size.height()) / 2, size.width(),
                           size.height());
}

TImage::TImage(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setScaledContents(false);
    setAlignment(Qt::AlignCenter);
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}
