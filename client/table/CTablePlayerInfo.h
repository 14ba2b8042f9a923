#pragma once
// The seat texts and score bars (TFormMainFrame::UpdatePlayerInfo,
// GetLevelTitle): who sits at each seat with level title and points, or a
// computer seat's title and card power; the own bars (the way to the next
// level, or the two challenge scores); the card-counter texts; and the cards
// left of each visible hand. The texts go to the client data (m_SeatLines,
// m_SeatLines2) for the text layer to draw; the bars and counters are the
// scene's windows (left alone while the scene does not stand).
//
// Table users' records are server JSON read through typed helpers; the 64-bit
// statistics go through the program's typed formatter.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>
#include <string>

class CTableServices;

class CTablePlayerInfo {
public:
    static constexpr uint32_t ChallengeTextColour = 0xFFFF00;  // 0xRRGGBB
    static constexpr uint32_t ScoreTextColour = 0xFFFFFF;

    CTablePlayerInfo(CTableContext& context, CTableServices& table);

    void UpdatePlayerInfo();
    std::wstring GetLevelTitle(int64_t level) const;

private:
    // The own seat's text and the bars; the AI levels of the partner and
    // the adversaries come back.
    void UpdateOwnSeat(int64_t level, int& partnerAi, int& adversaryAi);
    void UpdateOtherSeats(int64_t level, int partnerAi, int adversaryAi);
    // The text of a computer seat: the title of the level below its AI level
    // and its card power.
    std::wstring ComputerSeatText(int aiLevel) const;
    void UpdateCardsLeft();

    CTableContext& m_Context;
    CTableServices& m_Table;
};
