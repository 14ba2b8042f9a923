#pragma once
// A captioned group of radio buttons laid out in columns, one of which is
// chosen (its item index; -1 for none). Widgets belong to the group.
// UI thread only.

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

class CRadioGroup : public QGroupBox {
public:
    CRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int GetItemIndex() const;
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return m_Items.at(static_cast<size_t>(index)); }
    int GetItemCount() const { return static_cast<int>(m_Items.size()); }

private:
    QButtonGroup* m_Group = nullptr;
    std::vector<QRadioButton*> m_Items;
};
