#pragma once
// The replay controls (TFormMainFrame::ReplayRestart, ReplayStepBack,
// ReplayStep, ReplayToEnd) over the loaded replay record
// (CClientData::m_Replay).
//
// Restart lays out the deal (card k to seat k mod 4, slot k div 4), sorted,
// gives each seat's hand and level to its replay computer player, and puts
// the turn at the first seat with no play applied. A step applies the next
// recorded play as a play from the server and gives a play with cards (not a
// pass) to the four replay computer players; the last step shows the result
// as the table's background text ("strtype", for a .qns replay followed by a
// blank and "strresult", read from the record's JSON text; a value that is
// no text reads as empty). Stepping back replays from the deal up to one play
// before; stepping back and to the end play no sounds.
//
// A replay keeps the player list's own seat 0, so the record's table seats
// are the table's view seats. An empty record (a file that did not load)
// lays out no cards, leaves the game idle and has nothing to step through.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <string>

class CTableServices;

class CTableReplay {
public:
    // The result's background text: face and colour (0xAARRGGBB).
    static constexpr const wchar_t* ResultFace = L"楷体";
    static constexpr uint32_t ResultColour = 0x80FFFFFF;

    CTableReplay(CTableContext& context, CTableServices& table);

    void ReplayRestart();
    void ReplayStepBack();
    void ReplayStep();
    void ReplayToEnd();

    // The text shown at the end of the replay record.
    std::string ResultText() const;

private:
    CTableContext& m_Context;
    CTableServices& m_Table;
};
