#pragma once
// The card table's layout (TFormMainFrame::LayoutCards, ResizeScene,
// LayoutSceneWidgets and LayoutDesktopMessage): the engine window and the
// root fitted to panelLeft, the scene's font size, fonts and virtual desktop,
// the places of the clocks and buttons, the 4 x 27 card windows of the hands,
// played rows and previous trick, the cards-left counters, the ready signs,
// the turn clock and the desktop message text.
//
// Every operation does nothing while the scene does not stand (no root).
// UI thread only.

#include "client/table/CTableContext.h"

class CTableServices;

class CTableLayout {
public:
    // table: the table's other operations (UpdateButtons after a resize).
    CTableLayout(CTableContext& context, CTableServices& table);

    void LayoutCards();
    void ResizeScene();
    // The desktop, fonts and widget places for the root's current size;
    // keeps the previous layout when the root is too small for a desktop.
    void LayoutSceneWidgets();
    void LayoutDesktopMessage();
    // Lays the scene out again when the top-left information lines need
    // other room than the last layout left them (a line came or went, or
    // grew): called before each frame is drawn, so the frame shows the new
    // layout.
    void KeepInformationClear();

private:
    void PlaceHand(int seat);
    void PlacePlayedRow(int seat);
    void PlaceCounter(int seat);
    void PlaceReadySign(int seat);
    void RemakeFonts(int fontSize);
    // The height of one row of the strip below the desktop: the tallest of
    // the own name line (with its bar) and the buttons that stand on the
    // strip, at the given desktop scale, with their gaps.
    float BottomRowHeight(float scale) const;
    // The height of the strip above the desktop that the top row of buttons
    // needs.
    float TopRowHeight() const;
    // The strip above the desktop that the information lines need beyond the
    // top row (tablegeometry::InformationStrip), for the root's current size
    // and fonts.
    float InformationStripNeeded() const;
    void PlaceWidgets();
    // "离开" and "桌子" at the bottom-left corner (cornerBottom: the bottom
    // of the strip's row with the bottom-right buttons).
    void PlaceLeaveButtons(float cornerBottom);

    CTableContext& m_Context;
    CTableServices& m_Table;
    // What InformationStripNeeded gave the last layout.
    float m_InformationStrip = 0;
};
