/*
 * Paints an item whose model data has both text and an icon: the style draws the item with the
 * text removed, then the text is drawn small in a 12 × 12 box at the item's bottom-right corner.
 * Items missing either the text or the icon go to the base delegate unchanged.
 */
#include "client/lobby/StatusMarkDelegate.h"

#include <QApplication>
#include <QPainter>

namespace {

constexpr int MarkPixelSize = 10;
constexpr int MarkBox = 12;

}  // namespace

void StatusMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    if (item.text.isEmpty() || item.icon.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString mark = item.text;
    // The text is cleared so the style draws only the background, icon and selection; the saved
    // mark is then drawn on top of them.
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    painter->save();
    QFont font = item.font;
    font.setPixelSize(MarkPixelSize);
    painter->setFont(font);
    // The box's right and bottom edges coincide with the item rectangle's, so the mark overlaps
    // the icon's lower-right corner whenever the icon reaches that edge.
    const QRect box(item.rect.right() - MarkBox + 1, item.rect.bottom() - MarkBox + 1, MarkBox, MarkBox);
    painter->drawText(box, Qt::AlignRight | Qt::AlignBottom, mark);
    painter->restore();
}
