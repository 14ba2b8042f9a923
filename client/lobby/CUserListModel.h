#pragma once
// The report columns of the main window's two user lists (listviewUser and
// listviewTableUser) as a Qt model: the column captions and widths and the
// row count the handlers set. The rows' contents come with the lists' own
// handlers; until then every cell is empty.

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

struct ReportColumn {
    const char16_t* caption;
    int width;
};

class CUserListModel : public QAbstractTableModel {
public:
    CUserListModel(const std::vector<ReportColumn>& columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRowCount(int count);
    void SetCaption(int column, const QString& caption);
    // Repaints every row.
    void Refresh();
    int ColumnWidth(int column) const;

private:
    QStringList m_Captions;
    std::vector<int> m_Widths;
    int m_Rows = 0;
};

// The lobby list: an icon column, "用户名", "等级", "积分", "排名".
const std::vector<ReportColumn>& UserListColumns();
// The table list: an icon column, "用户名", "等级", "积分", "对局数".
const std::vector<ReportColumn>& TableUserListColumns();
