/*
 * Builds a group box of radio buttons in a grid and maps the chosen button to its position through
 * a QButtonGroup whose ids are the item indexes.
 */
#include "client/lobby/CRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

CRadioGroup::CRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_Group(new QButtonGroup(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    // Items fill rows left to right: with 3 columns, item 4 lands in row 1, column 1.
    for (int index = 0; index < items.size(); ++index) {
        auto* item = new QRadioButton(items[index], this);
        m_Group->addButton(item, index);
        layout->addWidget(item, index / columns, index % columns);
        m_Items.push_back(item);
    }
}

int CRadioGroup::GetItemIndex() const
{
    // Button ids equal item indexes, and QButtonGroup gives -1 when no button is checked.
    return m_Group->checkedId();
}

void CRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < GetItemCount()) {
        m_Items[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // Exclusive groups keep one button checked: lift that for a moment.
    m_Group->setExclusive(false);
    for (QRadioButton* item : m_Items)
        item->setChecked(false);
    m_Group->setExclusive(true);
}
