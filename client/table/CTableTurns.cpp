/*
 * Applies card plays to the client's hands and played rows, moves the turn from seat to seat and
 * runs the turn countdown timer. An own play is applied at once as a prediction: ApplyPlay saves
 * the rows first, and when the server's echo arrives it either keeps the prediction or restores
 * the rows and applies the server's play instead. SetTurn, NextTurn and AdvanceTurnTo share
 * m_TurnSeat in the client data, and each SetTurn moves the seat's played row into its previous
 * row. RecordPlay adds each applied play to the play history, which a mismatched echo cuts back to
 * its length before the prediction.
 */
#include "client/table/CTableTurns.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "client/table/GameStates.h"
#include "platform/core/clock.h"
#include "qnp/log.h"
#include "rules/card_codes.h"
#include "rules/card_pattern.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <algorithm>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int SeatCards = CClientData::SEAT_CARDS;
// The seat goes in the two bits above a card's low six bits in each play-history byte.
constexpr int SeatShift = 6;

bool IsSeat(int seat)
{
    return seat >= 0 && seat < Seats;
}

using B = CHgeData;
constexpr B::ButtonIndex TurnControlButtons[] = {B::ButtonOut,     B::ButtonCancel, B::ButtonTips,
                                                 B::ButtonAnalyse, B::ButtonRedeal, B::ButtonSwapCards};

}  // namespace

CTableTurns::CTableTurns(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

int CTableTurns::SendStamp() const
{
    // The stamp runs from 1 to StampModulus, so a pending play's stamp is never 0, and 0 in
    // m_PendingPlay.nextSeat means that no own play is pending.
    return static_cast<int>(m_Context.clock.GetTickCount() % StampModulus) + 1;
}

bool CTableTurns::HoldsCard(int seat) const
{
    return IsSeat(seat) && CountCards(m_Context.clientData.m_Hands[seat].data(), SeatCards) > 0;
}

void CTableTurns::ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer)
{
    CClientData& data = m_Context.clientData;
    const int seat = play.seat;
    const int count = play.count;
    // A pass has count 0 and is applied; only a bad seat or too many cards drops the play before
    // any state changes.
    if (!IsSeat(seat) || count > MaxPlayCards) {
        Log(6, "Table: a play of seat %d with %d cards is dropped", seat, count);
        return;
    }

    // 1, 2. A play ends the hint, the previous-trick view and the analysis;
    // once the own seat has played, neither prop can be used in this hand.
    data.m_HintResult[0] = 0;
    data.m_HintIndex = 0;
    data.m_PrevTrickShown = false;
    m_Table.SetTurnControlsAlpha(255);
    data.m_PaiAnalysis.clear();
    if (seat == 0) {
        m_Context.hgeData.m_ShowRedealButton = false;
        m_Context.hgeData.m_ShowSwapCardButton = false;
    }

    if (!fromServer) {
        // 3. The own prediction: the rows as they were, to undo it.
        data.m_HandsBackup = data.m_Hands;
        data.m_PlayedBackup = data.m_Played;
        data.m_PrevPlayedBackup = data.m_PrevPlayed;
        m_PlaysBeforePrediction = data.m_PlaysThisHand;
        m_HistoryBeforePrediction = data.m_PlayHistory.size();
        m_TurnBeforePrediction = data.m_TurnSeat;
        data.m_PendingPlay = play;
        // The pending play's nextSeat field holds the send stamp until the echo comes back.
        data.m_PendingPlay.nextSeat = static_cast<int16_t>(SendStamp());
    } else if (data.m_PendingPlay.nextSeat != 0) {
        // 4. The echo of a pending own play.
        int latency = SendStamp() - data.m_PendingPlay.nextSeat;
        if (latency < 0)
            latency += StampModulus;
        data.m_PlayLatency = latency;
        data.m_PendingPlay.nextSeat = 0;
        const qnp::CPaiOutPai& pending = data.m_PendingPlay;
        // A matching echo keeps the predicted rows, counts and history as they are, so only the
        // turn and buttons move on.
        if (pending.seat == play.seat && pending.count == play.count &&
            std::equal(play.cards.begin(), play.cards.begin() + count, pending.cards.begin())) {
            AdvanceTurnTo(play.nextSeat);
            m_Table.UpdateButtons();
            return;
        }
        // A different play: every row and counter goes back to its state before the prediction,
        // and the server's play is then applied below like any other.
        data.m_Hands = data.m_HandsBackup;
        data.m_Played = data.m_PlayedBackup;
        data.m_PrevPlayed = data.m_PrevPlayedBackup;
        data.m_PlaysThisHand = m_PlaysBeforePrediction;
        // The history is cut only when it has not shrunk below the saved length in the meantime.
        if (m_HistoryBeforePrediction <= data.m_PlayHistory.size())
            data.m_PlayHistory.resize(m_HistoryBeforePrediction);
        // The turn as it was, so the server's play moves it on from there.
        data.m_TurnSeat = m_TurnBeforePrediction;
    }

    // 6, 7.
    ++data.m_PlaysThisHand;
    RecordPlay(seat, play.cards.data(), count);

    // 8.
    bool handOver = false;
    int kind = PatternPass;
    if (count > 0) {
        CClientData::CardRow& hand = data.m_Hands[seat];
        if (fromServer)
            RemoveCards(hand.data(), SeatCards, play.cards.data(), count);
        else
            RemoveSelectedCards(seat);
        int value = 0;
        kind = ClassifyCards(play.cards.data(), count, kLowestRunStart, value);
        CClientData::CardRow& played = data.m_Played[seat];
        played.fill(0);
        std::copy_n(play.cards.begin(), count, played.begin());
        // Codes beyond the face-down card are no cards for the rows.
        for (uint8_t& card : played) {
            if (card > kHiddenCard)
                card = kHiddenCard;
        }
        // The played row is sorted over all SeatCards slots, with the zeros left after the copied
        // cards.
        SortCards(played.data(), SeatCards, true);
        ClearSelection(seat);
        // The hand can only end on a play that takes cards, not on a pass.
        handOver = IsHandOver();
    }

    // 9.
    if (handOver) {
        data.m_GameState = GameHandOver;
        StopCountdown();
    } else {
        NextTurn();
        // NextTurn passes the turn on from the playing seat first; AdvanceTurnTo then walks on to
        // the server's next seat, and does nothing when that seat already has the turn.
        AdvanceTurnTo(play.nextSeat);
    }

    // 10, 11.
    if (!data.m_ReplaySeeking)
        PlayPlaySound(seat, count, kind);
    m_Table.LayoutCards();
    m_Table.UpdateButtons();
}

void CTableTurns::PlayPlaySound(int seat, int count, int kind)
{
    const wchar_t* sound = L"pai\\out.wav";
    if (count == 0)
        sound = L"pai\\pass.wav";
    else if (kind == PatternBomb || kind == PatternFourJokers)
        sound = L"pai\\bomb.wav";
    int pan = 0;
    // Seats 1 and 3 sound from opposite sides, only outside a replay and outside a table;
    // everywhere else the sound is centred.
    if (!m_Context.clientData.IsReplayMode() && !m_Context.players.InTable()) {
        if (seat == 1)
            pan = SidePan;
        else if (seat == 3)
            pan = -SidePan;
    }
    m_Table.PlayEffect(m_Table.GetEffect(sound), 100, pan, 1.0f, false);
}

void CTableTurns::SetTurn(int seat)
{
    CClientData& data = m_Context.clientData;
    if (!IsSeat(seat)) {
        // An invalid seat, such as -1, leaves no seat on turn and stops the countdown timer.
        data.m_TurnSeat = -1;
        KillTimer(m_Context.window.mainWindow, TIMER_TURN);
        return;
    }
    data.m_TurnSeat = seat;
    data.m_PrevPlayed[seat] = data.m_Played[seat];
    data.m_Played[seat].fill(0);
    // The seat's played row has already moved to its previous row, even when it is then passed
    // over.
    if (!HoldsCard(seat)) {
        // A seat without cards is passed over; with no cards anywhere no seat
        // gets the turn.
        bool anyCards = false;
        for (int other = 0; other < Seats; ++other)
            anyCards = anyCards || HoldsCard(other);
        if (anyCards)
            NextTurn();
        else
            SetTurn(-1);
        return;
    }
    data.m_Countdown = TurnSeconds(seat);
    // The deadline is in milliseconds from m_TurnStartTick: 15 seconds give 15000.
    data.m_TurnDeadline = static_cast<uint32_t>(data.m_Countdown) * 1000;
    data.m_TurnStartTick = m_Context.clock.GetTickCount();
    // The timer is killed before it is set, so that the countdown restarts with each new turn.
    KillTimer(m_Context.window.mainWindow, TIMER_TURN);
    SetTimer(m_Context.window.mainWindow, TIMER_TURN, TurnTimerMs);
}

void CTableTurns::StopCountdown()
{
    KillTimer(m_Context.window.mainWindow, TIMER_TURN);
}

int CTableTurns::TurnSeconds(int seat) const
{
    const CClientData& data = m_Context.clientData;
    int seconds = 0;
    if (m_Context.players.InTable()) {
        seconds = data.m_PlaysThisHand == 0 ? data.m_FirstPlaySeconds : data.m_PlaySeconds;
        // Once the own seat's timeouts reach the limit, its turns get m_TimeoutSeconds instead.
        if (seat == 0 && data.m_TimeoutCount >= data.m_TimeoutLimit)
            seconds = data.m_TimeoutSeconds;
    } else {
        seconds = seat == 0 ? OwnSecondsAtNoTable : OtherSecondsAtNoTable;
    }
    if (seconds > MaxSeconds)
        seconds = MaxSeconds;
    // Replay mode overrides all the other cases after the cap, so ReplaySeconds is not capped by
    // MaxSeconds.
    if (data.IsReplayMode())
        seconds = ReplaySeconds;
    return seconds;
}

void CTableTurns::NextTurn()
{
    const int turn = m_Context.clientData.m_TurnSeat;
    // With no seat on turn, the turn starts at seat 0.
    SetTurn(IsSeat(turn) ? (turn + 1) % Seats : 0);
}

void CTableTurns::AdvanceTurnTo(int seat)
{
    const int turn = m_Context.clientData.m_TurnSeat;
    if (!IsSeat(seat) || seat == turn)
        return;
    // The seats from the one after the turn seat up to the given one, worked
    // out before any of them takes the turn: a seat passed over inside
    // SetTurn cannot make this go round again.
    const int first = IsSeat(turn) ? (turn + 1) % Seats : 0;
    for (int step = 0; step < Seats; ++step) {
        const int next = (first + step) % Seats;
        // With the turn at seat 1 and a target of 3, SetTurn runs for seat 2 and then for seat 3;
        // if neither seat is reached, the loop stops after Seats steps.
        SetTurn(next);
        if (next == seat)
            break;
    }
}

int CTableTurns::NextSeatWithCards(int seat) const
{
    if (!IsSeat(seat))
        return -1;
    // The given seat itself is never returned; -1 means that no other seat holds a card.
    for (int step = 1; step < Seats; ++step) {
        const int next = (seat + step) % Seats;
        if (HoldsCard(next))
            return next;
    }
    return -1;
}

bool CTableTurns::IsHandOver() const
{
    // The hand is over once both seats of either pair, 0 and 2 or 1 and 3, hold no cards.
    return (!HoldsCard(0) && !HoldsCard(2)) || (!HoldsCard(1) && !HoldsCard(3));
}

void CTableTurns::RecordPlay(int seat, const uint8_t* cards, int count)
{
    CClientData& data = m_Context.clientData;
    // History is kept only online and while m_MasterUid is 0.
    if (!data.m_Online || m_Context.players.m_MasterUid != 0 || !IsSeat(seat))
        return;
    const uint8_t seatBits = static_cast<uint8_t>(seat << SeatShift);
    if (count <= 0) {
        // A pass is recorded as a single byte carrying only the seat bits.
        data.m_PlayHistory.push_back(seatBits);
        return;
    }
    for (int i = 0; i < std::min(count, MaxPlayCards); ++i)
        data.m_PlayHistory.push_back(static_cast<uint8_t>(seatBits | (cards[i] & 0x3F)));
}

void CTableTurns::RemoveSelectedCards(int seat)
{
    if (!IsSeat(seat))
        return;
    CClientData& data = m_Context.clientData;
    for (int slot = 0; slot < SeatCards; ++slot) {
        if (data.m_Selected[seat][slot])
            data.m_Hands[seat][slot] = 0;
    }
    data.m_Selected[seat].fill(0);
    // Compacting closes the gaps left by the zeroed slots.
    CompactCards(data.m_Hands[seat].data(), SeatCards);
}

void CTableTurns::ClearSelection(int seat)
{
    if (IsSeat(seat))
        m_Context.clientData.m_Selected[seat].fill(0);
}

void CTableTurns::SortHand(int seat, bool clearSelection)
{
    if (!IsSeat(seat))
        return;
    SortCards(m_Context.clientData.m_Hands[seat].data(), SeatCards, true);
    if (clearSelection)
        ClearSelection(seat);
}

void CTableTurns::SetTurnControlsAlpha(int alpha)
{
    CHgeData& hge = m_Context.hgeData;
    // Without the root window none of the controls is touched.
    if (!hge.m_Root)
        return;
    const int turn = m_Context.clientData.m_TurnSeat;
    // Only the clock of the seat on turn is faded.
    if (IsSeat(turn) && hge.m_TurnClocks[turn])
        hge.m_TurnClocks[turn]->SetAlpha(alpha);
    for (B::ButtonIndex index : TurnControlButtons) {
        if (CHgeWindow* button = hge.m_Buttons[index])
            button->SetAlpha(alpha);
    }
}
