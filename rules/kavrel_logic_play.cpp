// CKavrelLogic: the deal, the turn order and the plays.

#include "rules/deck_shuffle.h"
#include "rules/kavrel_logic.h"

#include <cstring>

namespace {

// Checked only offline (no table engine), where a refused StartChallenge stops the start before
// anything is echoed or shuffled.
constexpr int kChallengeOption = 1;

// Partners sit opposite each other: seat 1 pairs with 3, and seat 2 with 0, since (2+2)%4 is 0.
int Partner(int seat) { return (seat + 2) % 4; }

bool IsSeat(int seat) { return seat >= 0 && seat < 4; }

}  // namespace

// The order of steps matters: shuffle, send each person its view of the deck, build the hands from
// the same deck positions, then reset the per-hand state. m_Playing is set last, so
// TakeDeferredPlays checks any play queued meanwhile against the new hand.
void CKavrelLogic::OnClientStart(const qnp::CGameClientStart& start) {
    if (!m_TableEngine && start.option == kChallengeOption && !StartChallenge()) {
        return;
    }
    SendToWindow(start);

    // A shuffle hook set by the caller replaces the random shuffle of the deck.
    if (m_DealShuffle) {
        m_DealShuffle(m_Deck);
    } else {
        ShuffleForDeal(m_Deck, *m_Random);
    }
    // m_FirstSeat is the seat that went out first in the previous hand (TakePlay sets it), so that
    // seat leads this deal.
    m_Turn = m_FirstSeat;
    // Each person sees its own cards (every fourth position from its seat).
    for (int viewer = 0; viewer < 4; ++viewer) {
        if (!IsPerson(viewer)) {
            continue;
        }
        qnp::CGameKavrelStartPai deal;
        deal.firstSeat = static_cast<uint8_t>(m_FirstSeat);
        deal.faceUp = 0;
        deal.faceUpIndex = 0;
        deal.reserved = 0;
        // Position j belongs to the viewer when j % 4 equals its seat; every other position is
        // sent as kHiddenCard. Example: viewer 2 sees positions 2, 6, 10 and so on.
        for (int j = 0; j < kDeckSize; ++j) {
            deal.cards[static_cast<size_t>(j)] = j % 4 == viewer ? m_Deck[static_cast<size_t>(j)] : kHiddenCard;
        }
        SendToSeat(viewer, deal);
    }

    for (int seat = 0; seat < 4; ++seat) {
        for (int k = 0; k < kHandSlots; ++k) {
            // Hand slot k of a seat is deck position 4k+seat. These are the same positions the
            // deal message reveals and that ExchangeCards searches.
            m_Hands[seat][k] = m_Deck[static_cast<size_t>(4 * k + seat)];
        }
        FillCards(m_CurPlays[seat], kHandSlots, kNoCard);
        FillCards(m_LastPlays[seat], kHandSlots, kNoCard);
        m_SeatStates[seat] = 0;
        CCardAI& ai = m_AI[static_cast<size_t>(seat)];
        // With a table engine, each seat has its own AI level. Offline, the odd seats 1 and 3 get
        // the adversary level and the even seats the partner level.
        if (m_TableEngine) {
            ai.SetLevel(m_SeatAILevels[static_cast<size_t>(seat)]);
        } else {
            ai.SetLevel(seat % 2 == 1 ? m_AdversaryAILevel : m_PartnerAILevel);
        }
        ai.SetHand(m_Hands[seat], kHandSlots);
    }
    MarkAction();
    SetDeadline(m_DealDelayTenths);
    m_AllOut.clear();
    m_ActionCount = 0;
    m_PartnersFirstTwo = false;
    m_Playing = true;
    TakeDeferredPlays();
}

// The play to beat: the current-trick play of the nearest seat before the
// seat to play. 0 when the seat to play leads.
int CKavrelLogic::GetLastPlay(CardCode* out) const {
    // Walks back from the seat to play, where back 1 is the previous seat. A pass leaves its row
    // empty, so the first row with cards is the play to beat. Example: with m_Turn 0, seat 3
    // passed and seat 2 played, so back 2 returns seat 2's cards. After three passes all three
    // rows are empty, because TurnTo cleared each row and passes add nothing, so the seat leads.
    for (int back = 1; back <= 3; ++back) {
        const CardCode* row = m_CurPlays[(m_Turn - back + 4) % 4];
        const int count = CountCards(row, kHandSlots);
        if (count > 0) {
            if (out != nullptr) {
                CopyCards(out, row, count);
            }
            return count;
        }
    }
    return 0;
}

// Giving a seat the turn moves its earlier play into m_LastPlays and empties its current row, so
// GetLastPlay never offers a seat its own cards to beat. State 1 (just emptied its hand) becomes 2
// (out). A seat in state 2 is skipped by recursing through NextTurn.
void CKavrelLogic::TurnTo(int seat) {
    m_Turn = seat;
    CopyCards(m_LastPlays[seat], m_CurPlays[seat], kHandSlots);
    FillCards(m_CurPlays[seat], kHandSlots, kNoCard);
    if (m_SeatStates[seat] == 1) {
        // The seat played its last cards and the turn came back to it: it is
        // out now. When everyone passed after that play, its partner leads.
        m_SeatStates[seat] = 2;
        // All rows are empty only when the other seats passed after the emptying play, since each
        // of their rows was cleared when their turn came.
        bool allEmpty = true;
        for (const auto& row : m_CurPlays) {
            allEmpty = allEmpty && row[0] == kNoCard;
        }
        if (allEmpty) {
            TurnTo(Partner(seat));
        } else {
            NextTurn();
        }
    } else if (m_SeatStates[seat] == 2) {
        NextTurn();
    }
}

void CKavrelLogic::NextTurn() { TurnTo((m_Turn + 1) % 4); }

// A play that is not from the AI is taken as coming from seat 0.
bool CKavrelLogic::OnOutPai(qnp::CPaiOutPai& play, bool fromAI) {
    return fromAI ? OnComputerPlay(play) : OnSeatPlay(0, play);
}

bool CKavrelLogic::OnSeatPlay(int fromSeat, qnp::CPaiOutPai& play) {
    // A seat outside the table names no person; the play is dropped.
    return ReceivePlay(IsSeat(fromSeat) ? fromSeat : kDroppedSender, play);
}

// kFromCaller skips the check in TakePlay that the sender owns the seat.
bool CKavrelLogic::OnComputerPlay(qnp::CPaiOutPai& play) { return ReceivePlay(kFromCaller, play); }

// On a timeout the seat leads its lowest card, or passes when following, through the computer
// path.
bool CKavrelLogic::PlayTimeOut(int seat) {
    if (!m_Playing || !IsSeat(seat) || seat != m_Turn) {
        return false;
    }
    qnp::CPaiOutPai play = FallbackPlay(seat, GetLastPlay(nullptr) == 0);
    return OnComputerPlay(play);
}

// While a send is in progress, the play is queued and reported as accepted; it is checked later in
// TakeDeferredPlays. A direct play that is refused gets a refusal message only with a table
// engine; offline the caller just gets false.
bool CKavrelLogic::ReceivePlay(int fromSeat, qnp::CPaiOutPai& play) {
    if (m_Sending) {
        m_DeferredPlays.push_back(DeferredPlay{play, fromSeat});
        return true;
    }
    const bool accepted = TakePlay(play, fromSeat);
    if (!accepted && m_TableEngine) {
        SendRefusal(fromSeat);
    }
    TakeDeferredPlays();
    return accepted;
}

void CKavrelLogic::TakeDeferredPlays() {
    while (!m_Sending && !m_DeferredPlays.empty()) {
        DeferredPlay deferred = m_DeferredPlays.front();
        m_DeferredPlays.pop_front();
        // Its sender was told "accepted" when it arrived: a refusal now has to
        // reach the person, offline too.
        if (!TakePlay(deferred.play, deferred.fromSeat)) {
            SendRefusal(deferred.fromSeat);
        }
    }
}

// Tells a person its play was refused by resending its whole hand, with kind 1 and the seat now to
// play. Nothing is sent outside a hand or to computer seats.
void CKavrelLogic::SendRefusal(int seat) {
    if (!m_Playing || !IsPerson(seat)) {
        return;
    }
    qnp::CPaiSendPai refusal;
    refusal.option = 0;
    refusal.kind = 1;
    refusal.seat = static_cast<int16_t>(seat);
    refusal.turnSeat = static_cast<int16_t>(m_Turn);
    const int count = CountCards(m_Hands[seat], kHandSlots);
    refusal.count = static_cast<uint8_t>(count);
    refusal.hasCards = 1;
    CopyCards(refusal.cards.data(), m_Hands[seat], count);
    SendToSeat(seat, refusal);
}

// Checks come in this order: a hand is running, the seat is in range and to play, and count is at
// most kHandSlots. Then the sender must own the seat, unless it is kFromCaller. Each card code
// must be valid, a lead must not be a pass, and the cards must be in the hand and beat the play
// before. State changes only after all checks pass. Example: if seat 1 plays its last pair while
// partner seat 3 is already empty, the hand ends without moving the turn.
bool CKavrelLogic::TakePlay(qnp::CPaiOutPai& play, int fromSeat) {
    const int seat = play.seat;
    const int count = play.count;
    if (!m_Playing || !IsSeat(seat) || seat != m_Turn || count > kHandSlots) {
        return false;
    }
    // A person plays only for its own seat.
    if (fromSeat != kFromCaller && (fromSeat != seat || !IsPerson(fromSeat))) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (play.cards[static_cast<size_t>(i)] == kNoCard || play.cards[static_cast<size_t>(i)] > kBigJoker) {
            return false;
        }
    }
    CardCode last[kHandSlots] = {};
    const int lastCount = GetLastPlay(last);
    if (count == 0 && lastCount == 0) {
        return false;  // the seat that leads must lay cards
    }

    bool showPartner = false;
    bool handEnds = false;
    if (count > 0) {
        const CardCode* cards = play.cards.data();
        if (!ContainsCards(cards, count, m_Hands[seat], kHandSlots) || !CanBeat(last, lastCount, cards, count)) {
            return false;
        }
        RemoveCards(m_Hands[seat], kHandSlots, cards, count);
        FillCards(m_CurPlays[seat], kHandSlots, kNoCard);
        CopyCards(m_CurPlays[seat], cards, count);
        if (CountCards(m_Hands[seat], kHandSlots) == 0) {
            // A person who empties its hand while its partner still holds cards is shown the
            // partner's hand after the play is announced.
            showPartner = IsPerson(seat) && CountCards(m_Hands[Partner(seat)], kHandSlots) > 0;
            if (m_AllOut.empty()) {
                m_FirstSeat = seat;  // the first seat out leads the next deal
            }
            m_SeatStates[seat] = 1;
            m_AllOut.push_back(seat);
            handEnds = CountCards(m_Hands[Partner(seat)], kHandSlots) == 0;
        }
    }

    // -1 tells receivers that this play ended the hand; otherwise it becomes the seat now to play.
    play.nextSeat = -1;
    MarkAction();
    if (handEnds) {
        SendToWindow(play);
        EndHand();
        return true;
    }
    NextTurn();
    play.nextSeat = static_cast<int16_t>(m_Turn);
    SendToWindow(play);
    if (showPartner) {
        ShowHand(Partner(seat), seat);
    }
    // Passes are not given to the AIs. Each AI records every play that lays cards, its own seat's
    // included.
    if (count > 0) {
        for (CCardAI& ai : m_AI) {
            ai.AddPlay(play);
        }
    }
    return true;
}

// This is the play used when a choice is refused or time runs out. When leading, it is the lowest
// card by CompareCards over the first CountCards slots; when following, it is a pass with count 0.
qnp::CPaiOutPai CKavrelLogic::FallbackPlay(int seat, bool leading) const {
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(seat);
    play.nextSeat = -1;
    play.count = 0;
    if (leading) {
        const CardCode* hand = m_Hands[seat];
        CardCode lowest = kNoCard;
        for (int i = 0; i < CountCards(hand, kHandSlots); ++i) {
            if (lowest == kNoCard || CompareCards(hand[i], lowest) < 0) {
                lowest = hand[i];
            }
        }
        if (lowest != kNoCard) {
            play.count = 1;
            play.cards[0] = lowest;
        }
    }
    return play;
}

void CKavrelLogic::OnTimer() {
    // Acts only for computer seats, or for seat 0 when m_AutoPlaySeat0 is set. It then waits until
    // the idle time reaches m_MoveDelayTenths. An AI choice other than 1 becomes a pass.
    if (!m_Playing || m_Sending || (IsPerson(m_Turn) && !(m_Turn == 0 && m_AutoPlaySeat0))) {
        return;
    }
    if (GetIdleTenths() < m_MoveDelayTenths) {
        return;
    }
    const int seat = m_Turn;
    const bool leading = GetLastPlay(nullptr) == 0;
    CardCode chosen[kHandSlots] = {};
    const int choice = m_AI[static_cast<size_t>(seat)].ChoosePlay(m_Hands[seat], chosen, seat, leading);

    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(seat);
    play.nextSeat = -1;
    play.count = 0;
    if (choice == 1) {
        const int count = CountCards(chosen, kHandSlots);
        play.count = static_cast<uint8_t>(count);
        CopyCards(play.cards.data(), chosen, count);
    }
    // If the fallback is refused as well, the next tick asks the AI again.
    if (!OnComputerPlay(play)) {
        // A refused choice would be asked for again on every tick for ever.
        qnp::CPaiOutPai fallback = FallbackPlay(seat, leading);
        OnComputerPlay(fallback);
    }
}

// Kind 0 with turnSeat -1 marks a shown hand; SendRefusal uses kind 1 with the seat to play.
void CKavrelLogic::ShowHand(int seat, int recipient) {
    qnp::CPaiSendPai show;
    show.option = 0;
    show.kind = 0;
    show.seat = static_cast<int16_t>(seat);
    show.turnSeat = -1;
    const int count = CountCards(m_Hands[seat], kHandSlots);
    show.count = static_cast<uint8_t>(count);
    show.hasCards = 1;
    CopyCards(show.cards.data(), m_Hands[seat], count);
    SendToSeat(recipient, show);
}
