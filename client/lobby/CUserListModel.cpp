/*
 * Serves the cells of the two user lists from a CPlayerList the model does not own. SetLobbyRows
 * or SetTableRows picks the source and reloads the status images inside a model reset; data then
 * sends each cell either to LobbyData, which walks the player list's order, or to TableData, which
 * reads the list's table-user JSON objects. The row count is not taken from the source: handlers
 * set it with SetRowCount, and rows past the source's data are drawn empty. Captions and widths
 * come from the ReportColumn list given at construction, and SetCaption renames one header.
 */
#include "client/lobby/CUserListModel.h"

#include "client/main/CPlayerList.h"
#include "qnp/json_helpers.h"
#include "platform/core/colors.h"
#include "platform/core/qtstrings.h"
#include "util/files.h"
#include "util/paths.h"

#include <QBrush>

namespace {

// Bit 0x40 of the status byte marks a phone login: status 0x43 draws image 3 and the phone mark.
constexpr uint8_t PhoneBit = 0x40;
constexpr int LevelColumn = 2;
// Levels are one byte wide; titles are looked up only for 0 to 255.
constexpr int LevelMask = 0xFF;

}  // namespace

CUserListModel::CUserListModel(const std::vector<ReportColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent)
{
    // Caption i and width i come from the same entry, so columnCount and ColumnWidth agree column
    // by column.
    for (const ReportColumn& column : columns) {
        m_Captions << QString::fromUtf16(column.caption);
        m_Widths.push_back(column.width);
    }
}

int CUserListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : m_Rows;
}

int CUserListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Captions.size());
}

QVariant CUserListModel::data(const QModelIndex& index, int role) const
{
    // Rows may already exist before any source is set; every such cell is blank.
    if (!m_Players || !index.isValid())
        return {};
    return m_TableRows ? TableData(index.row(), index.column(), role) : LobbyData(index.row(), index.column(), role);
}

void CUserListModel::SetLobbyRows(CPlayerList* players, const std::wstring& imageFolder)
{
    SetRows(players, imageFolder, false);
}

void CUserListModel::SetTableRows(CPlayerList* players, const std::wstring& imageFolder)
{
    SetRows(players, imageFolder, true);
}

void CUserListModel::SetRows(CPlayerList* players, const std::wstring& imageFolder, bool table)
{
    // A full reset, since the source and the meaning of each row can change at once.
    beginResetModel();
    m_Players = players;
    m_TableRows = table;
    // Images are numbered from 1: status N goes to slot N-1, so status1.png fills slot 0 and
    // status15.png slot 14. A file that fails to load leaves a null image, which StatusImage
    // treats as none.
    for (int status = 1; status <= StatusImages; ++status) {
        const std::wstring path = imageFolder + L"status/status" + std::to_wstring(status) + L".png";
        m_StatusImages[static_cast<size_t>(status - 1)] = QImage(ToQString(ResolveAssetPath(NativePath(path))));
    }
    endResetModel();
}

void CUserListModel::SortByColumn(int column)
{
    // Only lobby rows sort; the sort changes the player list's shared order, so every row is
    // repainted, as any row may now show another player.
    if (!m_Players || m_TableRows)
        return;
    m_Players->SortPlayers(column);
    Refresh();
}

CPlayer* CUserListModel::LobbyPlayer(int row) const
{
    // The order holds uids; FindPlayer turns the row's uid into its player.
    if (row < 0 || static_cast<size_t>(row) >= m_Players->m_Order.size())
        return nullptr;
    return m_Players->FindPlayer(m_Players->m_Order[static_cast<size_t>(row)]);
}

QVariant CUserListModel::StatusImage(int64_t status) const
{
    // Status 0, below 0, above 15, or an image that failed to load gives no decoration.
    if (status >= 1 && status <= StatusImages && !m_StatusImages[static_cast<size_t>(status - 1)].isNull())
        return m_StatusImages[static_cast<size_t>(status - 1)];
    return {};
}

QVariant CUserListModel::RowBackground(int row, bool own) const
{
    // The own row wins over the stripe; rows count from 0, so the first row is striped and odd
    // rows keep the view's default background.
    if (own)
        return QBrush(ColorFromVcl(OwnRowColour));
    if (row % 2 == 0)
        return QBrush(ColorFromVcl(EvenRowColour));
    return {};
}

QString CUserListModel::LevelTitle(int64_t level) const
{
    // Levels outside 0 to 255 skip the lookup; a level with no title prints its number, so 300
    // shows "(300)".
    auto found = level >= 0 && level <= LevelMask ? m_Players->m_Levels.find(static_cast<int>(level))
                                                  : m_Players->m_Levels.end();
    if (found != m_Players->m_Levels.end())
        return ToQString(found->second.title);
    return QStringLiteral("(%1)").arg(static_cast<int32_t>(level));
}

QVariant CUserListModel::LobbyData(int row, int column, int role) const
{
    CPlayer* player = LobbyPlayer(row);
    if (!player)
        return {};
    // The phone bit is stripped before the image lookup: 0x45 gives status 5 with phone set.
    const int status = player->m_Status & ~PhoneBit;
    const bool phone = (player->m_Status & PhoneBit) != 0;
    if (role == Qt::BackgroundRole)
        return RowBackground(row, player == m_Players->m_Self);
    if (role == Qt::DecorationRole && column == 0)
        return StatusImage(status);
    if (role != Qt::DisplayRole)
        return {};
    const CGameData& data = player->m_GameData;
    switch (column) {
    case 0:
        // Non-administrators see only the status image in column 0.
        if (!m_Players->IsSelfAdmin())
            return QString();
        return phone ? QStringLiteral("\U0001F4F1") : QStringLiteral("\U0001F4BB");
    case 1: return ToQString(player->ShowName());
    case LevelColumn: return LevelTitle(data.m_Items[CGameData::Dw]);
    case 3: return QString::number(static_cast<int32_t>(data.m_Items[CGameData::Jf]));
    // Rank 0 means unranked and shows a single space.
    case 4: return player->m_Rank != 0 ? QString::number(player->m_Rank) : QStringLiteral(" ");
    default: return {};
    }
}

QVariant CUserListModel::TableData(int row, int column, int role) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_Players->m_TableUsers.size())
        return {};
    const Json::Value& user = m_Players->m_TableUsers[static_cast<size_t>(row)];
    if (role == Qt::BackgroundRole) {
        const uint32_t own = m_Players->m_Self->m_Uid;
        // An own uid of 0 marks nobody, so users whose "uid" is missing (read as 0) are never
        // highlighted as the own row.
        return RowBackground(row, own != 0 && static_cast<uint32_t>(qnp::JsonInt64(user, "uid")) == own);
    }
    if (role == Qt::DecorationRole && column == 0)
        return StatusImage(qnp::JsonInt64(user, "tbstatus"));  // below 0 shows none, as 0 does
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case 0: return QString();
    case 1: return QString::fromStdString(qnp::JsonString(user, "name"));
    // Only the low byte of "dw" picks the title: 259 shows level 3's title.
    case LevelColumn: return LevelTitle(qnp::JsonInt64(user, "dw") & LevelMask);
    case 3: return QString::number(static_cast<int32_t>(qnp::JsonInt64(user, "jf")));
    case 4: {
        // A 32-bit sum, as the points are printed; unsigned, so huge counts wrap.
        const uint64_t games = static_cast<uint64_t>(qnp::JsonInt64(user, "win")) +
                               static_cast<uint64_t>(qnp::JsonInt64(user, "lose")) +
                               static_cast<uint64_t>(qnp::JsonInt64(user, "draw"));
        // Shown as signed 32-bit: a sum of 0xFFFFFFFF prints -1.
        return QString::number(static_cast<int32_t>(static_cast<uint32_t>(games)));
    }
    default: return {};
    }
}

QVariant CUserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has captions; vertical and out-of-range sections get nothing.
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
    // An unchanged count needs no signal.
    if (count == m_Rows)
        return;
    // Rows come and go at the end, so a selected row stays selected while
    // it exists (an arrival or a departure must not lose it).
    if (count > m_Rows) {
        // From 3 to 5 rows inserts rows 3 and 4; from 5 to 2 removes rows 2 to 4.
        beginInsertRows({}, m_Rows, count - 1);
        m_Rows = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, m_Rows - 1);
        m_Rows = count;
        endRemoveRows();
    }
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
    // With no rows, index(0, 0) would be invalid, so nothing is emitted.
    if (m_Rows > 0)
        emit dataChanged(index(0, 0), index(m_Rows - 1, columnCount() - 1));
}

int CUserListModel::ColumnWidth(int column) const
{
    // A column outside the list gets width 0.
    return column >= 0 && column < static_cast<int>(m_Widths.size()) ? m_Widths[column] : 0;
}

const std::vector<ReportColumn>& UserListColumns()
{
    // Built once on the first call and shared; its five columns match the five cases of
    // LobbyData's switch.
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
