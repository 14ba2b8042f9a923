#pragma once
// The deal display (TFormMainFrame::StartDeal, BeginDealAnimation,
// LayoutDealDeck, FinishDeal, PlayedCardsText, RemainingCardsText): the
// stored deal record shown as a deck in the middle of the table whose top
// card flies to its seat, one card per tick of the main window's deal timer
// (its step is client/main/DealStep), a face-up card shown for a while, then
// every hand sorted and the turn given to the first seat.
//
// While the animation runs the game connection holds its received packages
// back (PauseDispatch), so no play reaches a half-dealt table; FinishDeal
// lets them through in order (ResumeDispatch), and is safe without a pause.
//
// The deal record comes from the server or from a file: StartDeal stores
// codes above 55 as 55 (face down); a face-up index of 108 or more means no
// face-up card, and a seat outside 0..3 means no turn.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <string>

class CTableServices;

class CTableDeal {
public:
    // The size of a card in the deck and the space of each undealt card, in
    // desktop units; a face-up card takes 36 more.
    static constexpr int DeckCardWidth = 147;
    static constexpr int DeckCardHeight = 210;
    static constexpr int DeckStep = 6;
    static constexpr int FaceUpExtra = 36;
    static constexpr float FlySeconds = 0.15f;
    static constexpr unsigned DealTimerMs = 1;

    CTableDeal(CTableContext& context, CTableServices& table);

    void StartDeal(bool animate);
    void BeginDealAnimation();
    void LayoutDealDeck();
    void FinishDeal();
    std::wstring PlayedCardsText(int seat) const;
    std::wstring RemainingCardsText() const;

private:
    CTableContext& m_Context;
    CTableServices& m_Table;
};

// The name of a card for the two texts: "A", "2" .. "9", "0", "J", "Q", "K"
// by rank, "X" the small joker, "Y" the big joker; empty for any other code.
std::wstring CardName(int code);
