#pragma once
// Column 0 of the lobby list holds the status image and, for an
// administrator, the device mark ("📱" or "💻"): too narrow for both side by
// side, so where a row has both the mark is drawn small over the image's
// lower right corner. Rows with only one of them draw as usual.

#include <QStyledItemDelegate>

class StatusMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
