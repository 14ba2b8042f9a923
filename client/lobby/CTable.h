#pragma once
// CTable: one table of the room in the table-choice dialog: what the server
// says about it (one element of a "roomtables" message's "list") and, once
// it has been in view, its ten controls (table picture and label, four seat
// pictures and labels).
//
// Room JSON element:
//   "id"          integer, read by the caller
//   "text"        UTF-8 text shown centred on the table
//   "status"      integer; 0 shows the table picture
//   "tablecolor"  unsigned integer, a Windows colour for the table label
//   "color"       4 unsigned integers, the seat labels' colours
//   "name"        4 texts, the seat labels
//   "uid"         4 unsigned integers, the seated players
//   "sex"         4 unsigned integers, the seat pictures' states
// A missing value, or one of the wrong type, reads as 0 or empty.
//
// Invariant: controls are made only once the dialog's table list is
// complete; the list never grows afterwards, so no table with controls is
// copied or moved. The controls are children of the dialog's table panel and
// are freed with the table. UI thread only.

#include "client/lobby/RoomLayout.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QWidget;

class CTable {
public:
    CTable() = default;
    virtual ~CTable();
    CTable(const CTable& other);
    CTable& operator=(const CTable&) = delete;

    int m_Id = 0;
    std::wstring m_Text;
    std::array<int, RoomSeats> m_SeatState{};
    std::array<std::wstring, RoomSeats> m_Name;
    std::array<uint32_t, RoomSeats> m_Uid{};
    int m_Status = 0;
    int m_TableColour = 0;
    std::array<int, RoomSeats> m_SeatColour{};

    // Everything but the id from an element of "list".
    void ParseJson(const Json::Value& entry);

    // Makes the ten controls in panel when they do not exist yet; a click on
    // a seat picture calls seatClick with its tag (id × 10 + seat).
    void CreateControls(QWidget& panel, std::function<void(int tag)> seatClick);
    bool HasControls() const { return m_TableImage != nullptr; }
    void SetControlsVisible(bool visible);

    // The controls (children of the panel; deleted by the destructor).
    QLabel* m_TableImage = nullptr;
    std::array<QLabel*, RoomSeats> m_SeatImage{};
    QLabel* m_TableLabel = nullptr;
    std::array<QLabel*, RoomSeats> m_SeatLabel{};
};
