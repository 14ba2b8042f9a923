#pragma once
// CKavrelLogic: the local rules engine that stands in for the game server
// while no login has been started.
//
// It echoes the start, shuffles and deals, keeps the four hands and the trick
// state, lets the computer seats play through their CCardAI records, judges
// every play, ends the hand, scores it and keeps the rank level. Seat 0 is
// the local player, seat 2 its partner, seats 1 and 3 the adversaries.
//
// Everything the engine tells the game leaves as a serialised message through
// the packet sink, which the main window sets in place of its local-packet
// window message (2127): the 16-bit message id (little-endian) followed by
// the body, exactly the bytes the server would send, for the packet switch to
// handle like a server packet. The sink is called synchronously
// and the bytes live only for the duration of the call, so whatever the
// receiver does in response (calls back into the engine included) is
// complete before the engine's next step.
//
// A table engine (SetSeatRoles) runs a table of the server: any seat may be a
// person, the others are computer seats at given levels. Each message then
// goes to one seat or to all (SetSeatPacketSink): every person gets its own
// deal view, a person who ran out gets its partner's hand, and at the hand
// end each person gets the three other hands. A table engine keeps no
// standing and sends no result: the hand end is reported to the caller
// (SetHandEndSink), which scores each person (rules/kavrel_scoring.h).
// Offline (before any SetSeatRoles) seat 0 is the only person, and the
// engine keeps the player's standing and sends it the result.
//
// Thread affinity: one thread (the client's UI thread: the 100 ms timer, the
// table's offline route and the packet handlers; a server table's thread).

#include "rules/card_ai.h"
#include "rules/card_codes.h"
#include "rules/deck_shuffle.h"
#include "rules/engine_clock.h"
#include "rules/engine_random.h"
#include "rules/kavrel_scoring.h"

#include "qnp/messages_game.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qnp {
class bostream;
}

// Receives one serialised message: id and body, length bytes in all.
using LocalPacketSink = std::function<void(const uint8_t* data, size_t length)>;
// The recipient of a message that goes to every seat (and any onlooker).
constexpr int kAllSeats = -1;
// Receives one serialised message with its recipient: a seat 0..3 or
// kAllSeats. Messages go only to person seats or to all.
using SeatPacketSink = std::function<void(int recipient, const uint8_t* data, size_t length)>;

// Who plays a seat: a person (its plays come from outside) or the seat's
// computer record at the given AI level (1..5; clamped).
struct SeatRole {
    bool person = false;
    int32_t aiLevel = 5;
};

// The end of a hand, as the engine reports it to its caller once the last
// play and the shown hands are sent.
struct HandEndReport {
    // The seats in the order they ran out; the seats still holding cards
    // follow in ascending seat order.
    std::array<int32_t, 4> finishOrder{};
    int32_t seatsOut = 0;     // seats that ran out by playing (2 or 3)
    int32_t resultKind = 0;   // the multiplier: 2 za, 1 单扣, 0 平扣
    int32_t winningSide = 0;  // seat parity of the first seat out: 0 seats 0/2, 1 seats 1/3

    // Whether the seat's side won (also for 平扣: the first seat out's side).
    bool SeatWon(int seat) const { return seat >= 0 && seat % 2 == winningSide; }
};
using HandEndSink = std::function<void(const HandEndReport& report)>;
// Shows one of the states the rules never produce (caption, text); the main
// window shows it as an error box. Without a sink the text is logged.
using EngineErrorSink = std::function<void(const std::string& caption, const std::string& text)>;

class CKavrelLogic {
public:
    // The system clock and a random source seeded once with the calendar time.
    CKavrelLogic();
    // Injected clock and random source; the random source is used as it is
    // given, so a seeded source replays every deal exactly.
    CKavrelLogic(std::unique_ptr<IEngineClock> clock, std::unique_ptr<IEngineRandom> random);
    ~CKavrelLogic();

    // Replaces the clock and the random source as the injecting constructor
    // takes them: the deck is shuffled anew, the first leader drawn and
    // engine time restarts at 0, so a seeded source replays every deal of an
    // engine that was built with the defaults. Meant before the first deal.
    void SetSources(std::unique_ptr<IEngineClock> clock, std::unique_ptr<IEngineRandom> random);
    // Each deal from now on shuffles the deck with shuffle instead of the
    // seeded ShuffleForDeal (an empty one restores that). The random source
    // still draws the first leader.
    void SetDealShuffle(DeckShuffle shuffle);

    CKavrelLogic(const CKavrelLogic&) = delete;
    CKavrelLogic& operator=(const CKavrelLogic&) = delete;

    // Receives what seat 0 sees: the messages for seat 0 and for all.
    void SetPacketSink(LocalPacketSink sink);
    // Receives every message with its recipient.
    void SetSeatPacketSink(SeatPacketSink sink);
    void SetErrorSink(EngineErrorSink sink);
    void SetHandEndSink(HandEndSink sink);

    // Makes this a table engine with the given seats (see the top of this
    // file). May be called during a hand (a person leaves, the computer
    // finishes the hand for it): the levels apply at once.
    void SetSeatRoles(const std::array<SeatRole, 4>& roles);
    bool IsPerson(int seat) const;
    // Computer pacing in tenths of a second: a computer seat moves no sooner
    // than moveDelay after the last action, its first move of a hand no
    // sooner than dealDelay + moveDelay after the deal. Defaults 10 and 30;
    // negative values count as 0.
    void SetComputerPacing(int32_t moveDelayTenths, int32_t dealDelayTenths);

    // Echoes the start to all seats and deals. Offline, option 1 starts the
    // player's challenge first (a refused challenge echoes and deals
    // nothing); a table engine echoes every option as it is given.
    void OnClientStart(const qnp::CGameClientStart& start);
    // The offline table's play for seat 0 (fromAI false), or a computer's
    // play for play.seat (fromAI true): OnSeatPlay(0, play) and
    // OnComputerPlay(play).
    bool OnOutPai(qnp::CPaiOutPai& play, bool fromAI);
    // A person's play from the person at fromSeat; refused unless fromSeat is
    // a person seat and play.seat equals it. Returns whether the play was
    // accepted. A refused play changes nothing; offline it sends nothing (the
    // caller restores what it applied ahead of time), in a table engine the
    // person gets a 14201 kind 1 with its true hand and the current turn.
    // The engine writes the play's next seat into the message it is given.
    //
    // A play that arrives while a message is with a sink (the receiver runs
    // a nested event loop) is kept and taken once the engine step that sent
    // the message is complete, so every play is judged, sent and recorded in
    // the order the turns were given. Such a play counts as accepted here;
    // its next seat goes out with its echo only, and should it be refused
    // when taken, its person gets the 14201 kind 1 above (offline too).
    bool OnSeatPlay(int fromSeat, qnp::CPaiOutPai& play);
    // A play the caller makes for play.seat whoever plays it (computer
    // seats, a person's time-out).
    bool OnComputerPlay(qnp::CPaiOutPai& play);
    // The turn limit ran out for `seat`: a pass when it follows, its lowest
    // single when it leads. False when the seat does not have the turn.
    bool PlayTimeOut(int seat);
    void OnTimer();
    // The seat that leads the next deal, 0..3 (any other value changes
    // nothing). A server table makes a new engine for each hand and hands on
    // the seat that ran out first in its previous hand this way.
    void SetFirstSeat(int seat);
    bool IsPlaying() const { return m_Playing; }
    // The seat to play; -1 while no hand is in progress.
    int GetTurn() const { return m_Playing ? m_Turn : -1; }
    // The seat's remaining cards into out (27 slots); returns their count,
    // 0 for a seat outside 0..3.
    int GetHand(int seat, CardCode* out) const;
    // The seat's play in the current trick and its play before that, as the
    // table shows them (27 slots each); their counts, 0 outside 0..3.
    int GetCurrentPlay(int seat, CardCode* out) const;
    int GetPreviousPlay(int seat, CardCode* out) const;
    // The deck of the last deal: position i went to seat i mod 4.
    const std::vector<CardCode>& GetDeck() const { return m_Deck; }
    // Server props and analysis (kavrel_logic_assist.cpp).
    // Before seat's first play of the hand: a card of seat equal to given
    // changes places with a card otherSeat holds equal to taken, in the
    // hands, the deck and the two seats' records. False (nothing changed)
    // when seat has played, no hand runs, a seat is outside 0..3 or a card
    // is not held.
    bool ExchangeCards(int seat, CardCode given, int otherSeat, CardCode taken);
    // The play the seat's record at aiLevel (clamped to 1..5) would make
    // now, checked against the rules: its cards into out (27 slots) and
    // their count, 0 for a pass; -1 when the seat does not have the turn.
    int ProposePlay(int seat, int aiLevel, CardCode* out);
    void SetAILevels(int adversaryLevel, int partnerLevel, bool apply);
    // Lets seat 0's record play for it too (self-play and soak runs).
    void SetAutoPlaySeat0(bool autoPlay) { m_AutoPlaySeat0 = autoPlay; }
    void Save(qnp::bostream& stream) const;

    void AddLevel(const qnp::CGameKavrelSingleLevel& row);
    const std::vector<qnp::CGameKavrelSingleLevel>& GetLevels() const { return m_Levels; }

    // The local rules: which kinds of play are accepted, and whether a play
    // beats the last one. Both read no engine state.
    static bool IsAllowedPattern(int kind, int n);
    static bool CanBeat(const CardCode* last, int lastCount, const CardCode* play, int playCount);

    // The buffer each message is serialised into.
    static constexpr size_t kPacketBufferSize = 0xF400;

private:
    friend class CKavrelLogicTestPeer;

    // Sends to all seats.
    bool SendToWindow(const qnp::IProtocol& message);
    // Sends to one seat 0..3 or to kAllSeats.
    bool SendToSeat(int recipient, const qnp::IProtocol& message);
    // A play from the person at fromSeat, or from the caller for any seat
    // (fromSeat kFromCaller): queued while a message is with a sink.
    bool ReceivePlay(int fromSeat, qnp::CPaiOutPai& play);
    // One play, judged and applied at once (without the deferral).
    bool TakePlay(qnp::CPaiOutPai& play, int fromSeat);
    // Takes the plays that arrived while a message was with the sink, oldest
    // first; plays that arrive meanwhile join the end of the queue.
    void TakeDeferredPlays();
    // Tells the person at the seat that its play was refused: its true hand
    // and the current turn. Only while a hand is in progress.
    void SendRefusal(int seat);
    int GetLastPlay(CardCode* out) const;
    void TurnTo(int seat);
    void NextTurn();
    int64_t GetTenths();
    void MarkAction();
    void SetDeadline(int64_t tenths);
    int64_t GetIdleTenths();
    // The seat's remaining cards, face up, to the recipient.
    void ShowHand(int seat, int recipient);
    bool StartChallenge();
    void EndHand();
    void ScoreHand(bool won, int multiplier);
    void SetStanding(const PlayerStanding& standing);
    void ShowError(const std::string& text);
    void AddBuiltInLevels();
    // The play a computer seat makes when its record's choice was refused:
    // a pass when it follows, its lowest single when it leads.
    qnp::CPaiOutPai FallbackPlay(int seat, bool leading) const;

    // Senders of a play besides a person's seat 0..3: the caller for any
    // seat, and a sender that names no seat (its play is dropped).
    static constexpr int kFromCaller = -1;
    static constexpr int kDroppedSender = -2;

    std::vector<qnp::CGameKavrelSingleLevel> m_Levels;
    LocalPacketSink m_PacketSink;
    SeatPacketSink m_SeatPacketSink;
    EngineErrorSink m_ErrorSink;
    HandEndSink m_HandEndSink;
    // Offline: seat 0 the only person, the engine keeps the standing. A
    // table engine keeps none and takes its computer levels from the roles.
    bool m_TableEngine = false;
    std::array<bool, 4> m_People = {true, false, false, false};
    std::array<int32_t, 4> m_SeatAILevels = {5, 5, 5, 5};
    int64_t m_MoveDelayTenths = 10;
    int64_t m_DealDelayTenths = 30;
    std::unique_ptr<IEngineClock> m_Clock;
    std::unique_ptr<IEngineRandom> m_Random;
    DeckShuffle m_DealShuffle;  // empty: ShuffleForDeal with m_Random
    std::vector<CardCode> m_Deck;
    CardCode m_Hands[4][kHandSlots] = {};
    CardCode m_CurPlays[4][kHandSlots] = {};
    CardCode m_LastPlays[4][kHandSlots] = {};
    int32_t m_SeatStates[4] = {};  // 0 playing, 1 just played its last card, 2 out
    int32_t m_Turn = 0;
    bool m_Playing = false;
    int32_t m_FirstSeat = 0;
    int32_t m_LastOutSeat = 0;
    bool m_PartnersFirstTwo = true;
    std::vector<int32_t> m_AllOut;
    std::array<CCardAI, 4> m_AI;
    int64_t m_LastActionTenths = 0;
    int32_t m_ActionCount = 0;
    int64_t m_StartTick = 0;
    int32_t m_AdversaryAILevel = 5;
    int32_t m_PartnerAILevel = 5;
    bool m_AutoPlaySeat0 = false;
    int32_t m_Score = 0;
    int32_t m_LevelIndex = 0;
    int32_t m_ChallengeSelfLeft = 0;
    int32_t m_ChallengeAdversaryLeft = 0;
    bool m_InChallenge = false;
    // Set while a message is with the sink: a receiver that runs a nested
    // event loop must not let the timer move a seat in the middle of a play,
    // and a play it passes in waits in m_DeferredPlays.
    bool m_Sending = false;
    struct DeferredPlay {
        qnp::CPaiOutPai play;
        int fromSeat = kFromCaller;
    };
    std::deque<DeferredPlay> m_DeferredPlays;
};
