#pragma once
// The table-choice dialog's arithmetic without a window: how many tables fit
// a row, the scroll bar's numbers, where a table and its seats go, whether it
// is in view, the wheel, and the label colours. Every table takes a cell of
// RoomCellWidth × RoomCellHeight pixels.
//
// The scroll bar's numbers follow the VCL rule: Max is the end of the range,
// PageSize the part in view, and the highest position is Max − PageSize + 1.

#include <cstdint>

inline constexpr int RoomCellWidth = 318;
inline constexpr int RoomCellHeight = 343;
inline constexpr int RoomSeats = 4;

// Table pictures sit at this offset inside their cell; the table label
// takes this width and height over the picture.
inline constexpr int RoomTableLeft = 112;
inline constexpr int RoomTableTop = 120;
inline constexpr int RoomTableLabelWidth = 94;
inline constexpr int RoomTableLabelHeight = 83;

// Windows colours (0x00BBGGRR).
inline constexpr uint32_t RoomWhite = 0xFFFFFF;
inline constexpr uint32_t RoomAqua = 0xFFFF00;
inline constexpr uint32_t RoomPanelColour = 0xAE845E;

// The panel's width / the cell width, at least 1.
int GetTablesPerRow(int panelWidth);
// 0 without tables, else (tables − 1) / per row + 1.
int GetRowCount(int tables, int tablesPerRow);

struct RoomScrollBar {
    int m_Min = 0;
    int m_Max = 1;
    int m_PageSize = 1;
    int m_Position = 0;
    bool m_Enabled = false;

    // Max − PageSize + 1: the highest position.
    int HighestPosition() const { return m_Max - m_PageSize + 1; }
    // position clamped into [Min, HighestPosition()].
    int Clamp(int position) const;
};

// The scroll bar after the table count or the panel changed: without tables
// PageSize 1, Max 1, Position 0, disabled; otherwise Max := rows × cell
// height, PageSize := the panel's height, enabled exactly when PageSize <
// Max, and an enabled bar's position pulled back to its highest position.
RoomScrollBar UpdateRoomScrollBar(RoomScrollBar bar, int tables, int tablesPerRow, int panelHeight);

// The position after a wheel turn of delta (120 a notch): up by delta / 10
// pixels, clamped; unchanged while the bar is disabled.
int WheelRoomScrollPosition(const RoomScrollBar& bar, int delta);

// Where table index (0-based) goes: its cell's left and top in the panel
// (the cell is centred in the panel's share of the row) and whether any of
// it is in view.
struct RoomTablePlace {
    int m_Left = 0;
    int m_Top = 0;
    bool m_InView = false;
};
RoomTablePlace PlaceRoomTable(int index, int panelWidth, int panelHeight, int scrollPosition);

// A seat picture's left and top relative to its cell (seat 0 at the bottom,
// then counter-clockwise: right, top, left).
struct RoomPoint {
    int m_X = 0;
    int m_Y = 0;
};
RoomPoint RoomSeatOffset(int seat);
// A seat label's top: below seat 0's picture, above the others' (6 pixels
// apart).
int RoomSeatLabelTop(int seat, int imageTop, int imageHeight, int labelHeight);

// The table label's colour: the table colour when it is 1 or more, else white.
uint32_t RoomTableLabelColour(int tableColour);
// A seat label's colour: the seat colour when above 0, else aqua for the own
// player, else white.
uint32_t RoomSeatLabelColour(int seatColour, uint32_t seatUid, uint32_t ownUid);
