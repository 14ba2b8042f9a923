#pragma once
// The commands that begin or give up a game (TFormMainFrame::StartGame,
// Challenge and Resign). Each ends, when it goes through, in one start
// message (qnp::CGameClientStart: the own uid and an option) on the table's
// send path; the echo of the start is what begins the game.
//
// Before a plain start the placement page ("newbiedingjisai.html") or the
// promotion-challenge page (made from "challengedlg.html") may be offered in
// the page dialog. Pages and boxes run nested loops in which timers fire
// (the automatic start among them), so no command opens a page while one is
// open, and each command checks its conditions again after a page or a box
// before it sends.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>
#include <string>

class CTableServices;

class CTableStartCommands {
public:
    static constexpr uint8_t PlainStart = 0;
    static constexpr uint8_t ChallengeWithPoints = 1;
    static constexpr uint8_t ChallengeWithEnergy = 2;
    static constexpr uint8_t ResignOption = 9;
    static constexpr unsigned ResignBoxTimeoutMs = 20000;

    CTableStartCommands(CTableContext& context, CTableServices& table);

    void StartGame(int option);
    void Challenge();
    void Resign();

private:
    bool IsStartUsable() const;
    bool IsChallengeUsable() const;
    bool IsPlacementOfferDue() const;
    bool IsChallengeOfferDue() const;
    bool HasLevelRows() const;
    // The page built from the template folder's "challengedlg.html".
    std::wstring ChallengePage(bool withCancelText) const;
    std::wstring RunPage(bool url, const std::wstring& content, int width, int height);
    void SendStart(uint8_t option);

    CTableContext& m_Context;
    CTableServices& m_Table;
};
