#pragma once
// TFormRoomDlg: the table-choice dialog ("请选择桌子"). A picture of the
// room's tables in cells of 318 × 343 pixels, as many per row as the table
// panel's width holds, scrolled by a vertical bar (or the wheel) over rows.
// A click on a seat picture sends {"proto":"sitclk","id":table id,"sit":
// seat}; the dialog stays open and the server's answer arrives as other
// messages. Esc closes it.
//
// The caller appends every table, then sets the own uid and the sender,
// and runs exec(); UpdateTables refills tables by id while it runs. The
// table controls are made only when a table first comes into view, after
// the list is complete.
//
// Pictures: images/room/table.png and seat0..seat3.png of the image folder
// (a missing picture shows nothing). Controls carry the form's names;
// widgets belong to the dialog. UI thread only.

#include "client/lobby/CTable.h"
#include "client/lobby/RoomLayout.h"

#include <QDialog>
#include <QPixmap>

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QFrame;
class QPushButton;
class QScrollBar;

class TFormRoomDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 994;
    static constexpr int DesignClientHeight = 621;
    static constexpr int ScrollBarWidth = 17;
    static constexpr int LargeChange = 160;

    // imageFolder ends with a separator; the room pictures are in its
    // "room" folder.
    TFormRoomDlg(QWidget* owner, const std::wstring& imageFolder);
    ~TFormRoomDlg() override;

    // Filled before the run.
    std::vector<CTable> m_Tables;
    uint32_t m_OwnUid = 0;
    // Sends JSON on the game connection as it is at the time of the call.
    std::function<void(const Json::Value& message)> m_Send;

    // The client size, as the caller scales it (the controls keep theirs).
    void SetClientSize(int width, int height);

    int GetTablesPerRow() const;
    int GetRowCount() const;
    void UpdateScrollBar();
    void ShowTables();
    // Every element of list refills each table with its "id"; the others are
    // ignored. Then the scroll bar and the tables are refreshed.
    void UpdateTables(const Json::Value& list);
    void OnSeatClick(int tag);
    void sbTableChange();
    // A wheel turn of delta (120 a notch).
    void FormMouseWheel(int delta);

    const RoomScrollBar& GetScrollBar() const { return m_ScrollBar; }

    QFrame* PanelTop = nullptr;
    QFrame* PanelBottom = nullptr;
    QScrollBar* sbTable = nullptr;
    QFrame* PanelTable = nullptr;
    QPushButton* btCancel = nullptr;
    // The pictures of a table and of the four seat states.
    QPixmap irTable;
    std::array<QPixmap, RoomSeats> irSeat;

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // Copies the VCL numbers onto the Qt bar: its range ends at the highest
    // position.
    void ApplyScrollBar();
    void ShowTable(CTable& table, const RoomTablePlace& place);

    RoomScrollBar m_ScrollBar;
    bool m_ApplyingScrollBar = false;
};
