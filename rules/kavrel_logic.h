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
// Thread affinity: the UI thread only (the 100 ms timer, the table's offline
// route and the packet handlers).

#include "rules/card_ai.h"
#include "rules/card_codes.h"
#include "rules/engine_clock.h"
#include "rules/engine_random.h"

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

    CKavrelLogic(const CKavrelLogic&) = delete;
    CKavrelLogic& operator=(const CKavrelLogic&) = delete;

    void SetPacketSink(LocalPacketSink sink);
    void SetErrorSink(EngineErrorSink sink);

    void OnClientStart(const qnp::CGameClientStart& start);
    // Returns whether the play was accepted. A refused play changes nothing
    // and sends nothing; the caller restores what it applied ahead of time.
    // The engine writes the play's next seat into the message it is given.
    //
    // A play that arrives while a message is with the packet sink (the
    // receiver runs a nested event loop) is kept and taken once the engine
    // step that sent the message is complete, so every play is judged, sent
    // and recorded in the order the turns were given. Such a play counts as
    // accepted here; its next seat goes out with its echo only.
    bool OnOutPai(qnp::CPaiOutPai& play, bool fromAI);
    void OnTimer();
    bool IsPlaying() const { return m_Playing; }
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

    bool SendToWindow(const qnp::IProtocol& message);
    // One play, judged and applied at once (OnOutPai without the deferral).
    bool TakePlay(qnp::CPaiOutPai& play, bool fromAI);
    // Takes the plays that arrived while a message was with the sink, oldest
    // first; plays that arrive meanwhile join the end of the queue.
    void TakeDeferredPlays();
    int GetLastPlay(CardCode* out) const;
    void TurnTo(int seat);
    void NextTurn();
    int64_t GetTenths();
    void MarkAction();
    void SetDeadline(int64_t tenths);
    int64_t GetIdleTenths();
    void ShowHand(int seat);
    bool StartChallenge();
    void EndHand();
    void ScoreHand(bool won, int multiplier);
    void ShowError(const std::string& text);
    void AddBuiltInLevels();
    // The play a computer seat makes when its record's choice was refused:
    // a pass when it follows, its lowest single when it leads.
    qnp::CPaiOutPai FallbackPlay(int seat, bool leading) const;

    std::vector<qnp::CGameKavrelSingleLevel> m_Levels;
    LocalPacketSink m_PacketSink;
    EngineErrorSink m_ErrorSink;
    std::unique_ptr<IEngineClock> m_Clock;
    std::unique_ptr<IEngineRandom> m_Random;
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
        bool fromAI = false;
    };
    std::deque<DeferredPlay> m_DeferredPlays;
};
