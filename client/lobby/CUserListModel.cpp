#include "client/lobby/CUserListModel.h"

CUserListModel::CUserListModel(const std::vector<ReportColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent)
{
    for (const ReportColumn& column : columns) {
        m_Captions << QString::fromUtf16(column.caption);
        m_Widths.push_back(column.width);
    }
}

int CUserListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_Rows;
}

int CUserListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Captions.size());
}

QVariant CUserListModel::data(const QModelIndex&, int) const
{
    return {};
}

QVariant CUserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_Captions.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_Captions[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void CUserListModel::SetRowCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == m_Rows)
        return;
    beginResetModel();
    m_Rows = count;
    endResetModel();
}

void CUserListModel::SetCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_Captions.size())
        return;
    m_Captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CUserListModel::Refresh()
{
    if (m_Rows > 0)
        emit dataChanged(index(0, 0), index(m_Rows - 1, columnCount() - 1));
}

int CUserListModel::ColumnWidth(int column) const
{
    return column >= 0 && column < static_cast<int>(m_Widths.size()) ? m_Widths[column] : 0;
}

const std::vector<ReportColumn>& UserListColumns()
{
    static const std::vector<ReportColumn> columns = {
        {u"", 22}, {u"用户名", 91}, {u"等级", 65}, {u"积分", 70}, {u"排名", 57}};
    return columns;
}

const std::vector<ReportColumn>& TableUserListColumns()
{
    static const std::vector<ReportColumn> columns = {
        {u"", 22}, {u"用户名", 116}, {u"等级", 42}, {u"积分", 70}, {u"对局数", 55}};
    return columns;
}
