/*
 * Turns the table-choice dialog's layout into pure integer arithmetic. GetTablesPerRow and
 * GetRowCount feed UpdateRoomScrollBar, whose position is then used by PlaceRoomTable and adjusted
 * by WheelRoomScrollPosition. The seat and colour helpers position and colour the labels inside
 * each cell. No function keeps state; the caller holds the RoomScrollBar and passes it back in
 * after each change.
 */
#include "client/lobby/RoomLayout.h"

#include <algorithm>

int GetTablesPerRow(int panelWidth)
{
    // Example: a width of 700 fits 700 / 318 = 2 tables; a width of 200 gives 0, which is raised
    // to 1.
    return std::max(1, panelWidth / RoomCellWidth);
}

int GetRowCount(int tables, int tablesPerRow)
{
    if (tables <= 0)
        return 0;
    // Ceiling division: 5 tables at 2 per row give 4 / 2 + 1 = 3 rows. A per-row count of 0 or
    // less is treated as 1.
    return (tables - 1) / std::max(1, tablesPerRow) + 1;
}

int RoomScrollBar::Clamp(int position) const
{
    // When HighestPosition is below m_Min, the outer max wins and the result is m_Min.
    return std::max(m_Min, std::min(position, HighestPosition()));
}

RoomScrollBar UpdateRoomScrollBar(RoomScrollBar bar, int tables, int tablesPerRow, int panelHeight)
{
    if (tables <= 0) {
        bar.m_PageSize = 1;
        bar.m_Max = 1;
        bar.m_Position = 0;
        bar.m_Enabled = false;
        return bar;
    }
    const int rows = GetRowCount(tables, tablesPerRow);
    bar.m_PageSize = 1;
    // Example: 3 rows give Max 1029. A 700-pixel panel enables the bar, with a highest position of
    // 1029 − 700 + 1 = 330.
    bar.m_Max = rows * RoomCellHeight;
    bar.m_PageSize = panelHeight;
    bar.m_Enabled = bar.m_PageSize < bar.m_Max;
    if (bar.m_Enabled && bar.m_Position > bar.HighestPosition())
        bar.m_Position = bar.HighestPosition();
    return bar;
}

int WheelRoomScrollPosition(const RoomScrollBar& bar, int delta)
{
    if (!bar.m_Enabled)
        return bar.m_Position;
    // One 120 notch moves 12 pixels; a positive delta scrolls toward the top.
    return bar.Clamp(bar.m_Position - delta / 10);
}

RoomTablePlace PlaceRoomTable(int index, int panelWidth, int panelHeight, int scrollPosition)
{
    const int perRow = GetTablesPerRow(panelWidth);
    // Example: a width of 700 gives 2 per row and 350-pixel shares, so column 1 starts at 350 +
    // (350 − 318) / 2 = 366.
    const int cellWidth = panelWidth / perRow;
    const int column = index % perRow;
    const int row = index / perRow;
    RoomTablePlace place;
    place.m_Left = column * cellWidth + (cellWidth - RoomCellWidth) / 2;
    place.m_Top = row * RoomCellHeight - scrollPosition;
    // A cell that is only partly visible, at either the top or the bottom, still counts as in
    // view.
    place.m_InView = place.m_Top < panelHeight && place.m_Top + RoomCellHeight >= 0;
    return place;
}

RoomPoint RoomSeatOffset(int seat)
{
    switch (seat) {
    case 0: return {133, 223};
    case 1: return {226, 141};
    case 2: return {133, 40};
    // Every seat other than 0..2, negative ones included, takes this offset.
    default: return {40, 141};
    }
}

int RoomSeatLabelTop(int seat, int imageTop, int imageHeight, int labelHeight)
{
    if (seat == 0)
        return imageTop + imageHeight;
    return imageTop - labelHeight - 6;
}

uint32_t RoomTableLabelColour(int tableColour)
{
    // A table colour of 0 or below shows white.
    return tableColour >= 1 ? static_cast<uint32_t>(tableColour) : RoomWhite;
}

uint32_t RoomSeatLabelColour(int seatColour, uint32_t seatUid, uint32_t ownUid)
{
    if (seatColour > 0)
        return static_cast<uint32_t>(seatColour);
    return seatUid == ownUid ? RoomAqua : RoomWhite;
}
