#pragma once
// Play application and turn order (TFormMainFrame::ApplyPlay, SetTurn,
// NextTurn, AdvanceTurnTo, NextSeatWithCards, IsHandOver, RecordPlay,
// RemoveSelectedCards, ClearSelection, SortHand, SetTurnControlsAlpha): the
// four seats' card rows kept in step with the plays, the own play shown
// before its echo and undone when the echo differs, and the turn moved from
// seat to seat with its countdown.
//
// Seats here are view seats. Values from the server, the rules engine and
// saved games are checked before any row is touched: a play of a seat
// outside 0..3 or of more than 27 cards is dropped whole, a turn seat outside
// 0..3 means no turn, and AdvanceTurnTo gives at most four turns.
//
// The pending own play (CClientData::m_PendingPlay) carries a send stamp in
// its next-seat field: (timeGetTime() mod 32767) + 1, 0 when nothing is
// pending.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include "qnp/messages_game.h"

#include <cstddef>
#include <cstdint>

class CTableServices;

class CTableTurns {
public:
    static constexpr int MaxPlayCards = 27;
    static constexpr int StampModulus = 32767;
    static constexpr int SidePan = 70;
    // Countdown seconds of a seat's turn while the own player sits at no
    // table (offline play): the own seat, the other seats, and a replay.
    static constexpr int OwnSecondsAtNoTable = 60;
    static constexpr int OtherSecondsAtNoTable = 99;
    static constexpr int ReplaySeconds = 60;
    static constexpr int MaxSeconds = 99;
    static constexpr unsigned TurnTimerMs = 1000;

    CTableTurns(CTableContext& context, CTableServices& table);

    void ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer);
    void SetTurn(int seat);
    // The hand is over: the countdown stops and its timer with it, so that
    // nothing ticks until the next turn is set. The turn stays where it was.
    void StopCountdown();
    void NextTurn();
    void AdvanceTurnTo(int seat);
    int NextSeatWithCards(int seat) const;
    bool IsHandOver() const;
    void RecordPlay(int seat, const uint8_t* cards, int count);
    void RemoveSelectedCards(int seat);
    void ClearSelection(int seat);
    void SortHand(int seat, bool clearSelection);
    void SetTurnControlsAlpha(int alpha);

    // The stamp a pending play gets now; 1..32767.
    int SendStamp() const;
    bool HoldsCard(int seat) const;

private:
    // The countdown for a turn of seat.
    int TurnSeconds(int seat) const;
    void PlayPlaySound(int seat, int count, int kind);

    CTableContext& m_Context;
    CTableServices& m_Table;
    // Taken with the backups of a prediction: the count of plays, the length
    // of the play history and the turn seat before it.
    int m_PlaysBeforePrediction = 0;
    size_t m_HistoryBeforePrediction = 0;
    int m_TurnBeforePrediction = -1;
};
