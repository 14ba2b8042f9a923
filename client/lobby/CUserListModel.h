#pragma once
// The report columns of the main window's two user lists (listviewUser and
// listviewTableUser) as a Qt model: the column captions and widths and the
// row count the handlers set.
//
// Given the player list (SetLobbyRows), the model draws the lobby list's
// rows on demand: row i is the player of the lobby order's entry i.
//   column 0  the status image (images/status/statusN.png, N = the status
//             byte without its phone bit 0x40, none for 0) and, for an
//             administrator only, the device mark "📱" (phone) or "💻"
//   column 1  the display name
//   column 2  the level's title, or "(dw)" for a level the table lacks
//   column 3  the points; column 4 the rank, " " for none
// The own row is light red, other even rows light green. A row beyond the
// order, or of an unknown uid, stays empty and uncoloured. Sorting by a
// column rebuilds the order in the player list.
//
// Given the player list (SetTableRows), the model draws the table list's
// rows from the player list's table users (the server's objects, a value of
// the wrong type read as missing, so as 0 or the empty text):
//   column 0  the status image of "tbstatus" (none for 0 or below)
//   column 1  "name"; column 2 the title of level "dw" & 0xFF, or "(L)"
//   column 3  "jf"; column 4 the games, "win" + "lose" + "draw"
// The row whose "uid" is the own uid is light red, other even rows light
// green.
//
// Texts are plain text; the lists show no tips.

#include <QAbstractTableModel>
#include <QImage>
#include <QStringList>

#include <array>
#include <string>
#include <vector>

class CPlayer;
class CPlayerList;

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

    // Lobby rows from players (owned by the main window, outliving the
    // model); the status images come from imageFolder (ends with a separator).
    void SetLobbyRows(CPlayerList* players, const std::wstring& imageFolder);
    // Table rows from the same player list's table users; the same images.
    void SetTableRows(CPlayerList* players, const std::wstring& imageFolder);
    // The player list the rows come from; null before SetLobbyRows or
    // SetTableRows and after they were given null.
    CPlayerList* Players() const { return m_Players; }
    // The header click: the player list's order sorted by column, repainted.
    void SortByColumn(int column);

    void SetRowCount(int count);
    void SetCaption(int column, const QString& caption);
    // Repaints every row.
    void Refresh();
    int ColumnWidth(int column) const;

    static constexpr uint32_t OwnRowColour = 0xF0F0FF;   // VCL colour, light red
    static constexpr uint32_t EvenRowColour = 0xF7FFF7;  // VCL colour, light green
    static constexpr int StatusImages = 15;

private:
    void SetRows(CPlayerList* players, const std::wstring& imageFolder, bool table);
    QVariant LobbyData(int row, int column, int role) const;
    QVariant TableData(int row, int column, int role) const;
    QVariant StatusImage(int64_t status) const;
    // The own row's colour, else the even rows' stripe, else none.
    QVariant RowBackground(int row, bool own) const;
    QString LevelTitle(int64_t level) const;
    // The player of a row; null outside the order or for an unknown uid.
    CPlayer* LobbyPlayer(int row) const;

    CPlayerList* m_Players = nullptr;
    bool m_TableRows = false;
    std::array<QImage, StatusImages> m_StatusImages;
    QStringList m_Captions;
    std::vector<int> m_Widths;
    int m_Rows = 0;
};

// The lobby list: an icon column, "用户名", "等级", "积分", "排名".
const std::vector<ReportColumn>& UserListColumns();
// The table list: an icon column, "用户名", "等级", "积分", "对局数".
const std::vector<ReportColumn>& TableUserListColumns();
