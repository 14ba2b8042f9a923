#pragma once
// CTableHand: one hand at a server table, run by a table engine
// (rules/kavrel_logic.h) whose computer seats play on the engine's own
// pacing, driven by a repeating timer of the event loop.
//
// The engine judges every person's play; accepted plays go to every seat
// with their next seat and the same cards in the same order, a refused one
// gets its sender a 14201 kind 1 with its true hand and the turn. The turn
// limits run on the server's clock: after the configured number of
// time-outs in a row the short limit, else the first limit for the hand's
// first play and the normal one for the others; when a limit runs out the
// engine passes for the seat when it may, else leads its lowest single.
// The client's automatic pass (next seat -9) counts as a time-out too.
// Without person turn limits (a single game, whose client counts no own
// turn down) a person's turn waits for its play; computers keep their pace.
//
// What the engine sends is handed to the owner per recipient (a seat or
// kAllSeats); the start echo is not, since each person is told its own
// start option by the owner. The deal and every play are kept for the
// saved game. The hand's end reaches the owner from a timer of its own, so
// the owner may destroy the hand there.
//
// Thread affinity: the event loop's.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rules/kavrel_logic.h"
#include "server/deal_source.h"
#include "server/saved_game_record.h"
#include "server/table_snapshot.h"

class CEventLoop;

struct TableHandSettings {
    int64_t firstTurnMs = 60000;
    int64_t turnMs = 30000;
    int timeoutsBeforeShort = 3;
    int64_t shortTurnMs = 6000;
    int computerMoveDelayTenths = 10;
    int computerDealDelayTenths = 30;
    int64_t tickMs = 100;
    bool personTurnLimits = true;
};

// The time a person has for a play: the short limit after
// timeoutsBeforeShort time-outs in a row, else the first limit for the
// hand's first play, else the normal one.
int64_t TurnLimitMs(const TableHandSettings& settings, bool firstPlayOfHand, int timeoutsInARow);

class CTableHand {
public:
    // recipient: a seat 0..3 or kAllSeats; the bytes are the message id and
    // body, valid during the call.
    using SeatSink = std::function<void(int recipient, const uint8_t* data, size_t length)>;
    using EndSink = std::function<void(const HandEndReport& report)>;

    CTableHand(CEventLoop& loop, const TableHandSettings& settings, const std::array<SeatRole, 4>& roles,
               DealSource deal, SeatSink sink, EndSink ended);
    ~CTableHand();
    CTableHand(const CTableHand&) = delete;
    CTableHand& operator=(const CTableHand&) = delete;

    // Deals and starts the turns; firstSeat leads (0..3), or the engine
    // draws the leader (-1).
    void Start(int firstSeat);
    // A person's play as the client wrote it, from the session at seat.
    void Play(int seat, const qnp::CPaiOutPai& play);
    // The person at seat left: a computer at level plays the rest of the hand.
    void SeatToComputer(int seat, int level);
    // The person at seat came back with a new login: a turn it has is timed
    // anew as its client counts it down after the snapshot, which has seen
    // no play of the hand (the first play's limit, no time-outs in a row).
    void RestartTurnFor(int seat);
    bool Running() const { return !m_Ended; }
    // The hand so far, for the saved game (times, finish order, seats'
    // names and levels are the owner's).
    const SavedGameHand& Record() const { return m_Record; }
    // The table as it stands now, for a person's snapshot.
    TableState State() const { return TableStateOf(*m_Engine, m_Record.plays); }
    // Props and analysis (table_hand_assist.cpp): whether seat has played
    // (or passed) in this hand; the exchange of one card of seat with one of
    // otherSeat before the hand's first play (the saved deal follows); the
    // play the rules engine proposes for seat (-1: not its turn).
    bool SeatHasPlayed(int seat) const;
    bool ExchangeCards(int seat, CardCode given, int otherSeat, CardCode taken);
    int ProposePlay(int seat, int aiLevel, CardCode* out);
    // The cards seat holds now (27 slots); their count.
    int Hand(int seat, CardCode* out) const { return m_Engine->GetHand(seat, out); }

private:
    void OnEngineMessage(int recipient, const uint8_t* data, size_t length);
    // After every engine step: a new turn arms its limit.
    void AfterStep();
    void ArmTurnLimit();
    void StartTurnTimer(int seat, int64_t limitMs);
    void OnTurnLimit(int seat, uint64_t playCount);
    void Tick();

    CEventLoop& m_Loop;
    TableHandSettings m_Settings;
    std::array<SeatRole, 4> m_Roles;
    SeatSink m_Sink;
    EndSink m_OnEnded;
    std::unique_ptr<CKavrelLogic> m_Engine;
    SavedGameHand m_Record;
    std::array<int, 4> m_TimeoutsInARow{};
    uint64_t m_PlayCount = 0;      // plays relayed this hand
    uint64_t m_ArmedPlayCount = ~0ull;
    int m_ArmedSeat = -1;
    uint64_t m_TurnTimer = 0;
    uint64_t m_TickTimer = 0;
    uint64_t m_EndTimer = 0;
    bool m_Ended = false;
    HandEndReport m_Report;
};
