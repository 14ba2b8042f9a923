// CKavrelLogic: the server's props (a card exchanged before the first play)
// and its analysis (the play a seat's record proposes).
#include "rules/kavrel_logic.h"

#include <algorithm>

bool CKavrelLogic::ExchangeCards(int seat, CardCode given, int otherSeat, CardCode taken) {
    if (!m_Playing || seat < 0 || seat > 3 || otherSeat < 0 || otherSeat > 3 || seat == otherSeat ||
        given == kNoCard || given > kBigJoker || taken == kNoCard || taken > kBigJoker) {
        return false;
    }
    // A seat that played no cards still holds all it was dealt; a pass
    // before that is the server's to know (it sees every play).
    if (CountCards(m_Hands[seat], kHandSlots) != kHandSlots) {
        return false;
    }
    CardCode* own = std::find(m_Hands[seat], m_Hands[seat] + kHandSlots, given);
    CardCode* other = std::find(m_Hands[otherSeat], m_Hands[otherSeat] + kHandSlots, taken);
    if (own == m_Hands[seat] + kHandSlots || other == m_Hands[otherSeat] + kHandSlots) {
        return false;
    }
    // The deck keeps what was dealt to whom (position i to seat i mod 4): the
    // same exchange there, at the first positions of each seat with the cards
    // (which copy of a card does not matter to a replay of the deal).
    int ownPosition = -1;
    int otherPosition = -1;
    for (int i = 0; i < static_cast<int>(m_Deck.size()); ++i) {
        if (ownPosition < 0 && i % 4 == seat && m_Deck[static_cast<size_t>(i)] == given) {
            ownPosition = i;
        }
        if (otherPosition < 0 && i % 4 == otherSeat && m_Deck[static_cast<size_t>(i)] == taken) {
            otherPosition = i;
        }
    }
    if (ownPosition < 0 || otherPosition < 0) {
        return false;
    }
    m_Deck[static_cast<size_t>(ownPosition)] = taken;
    m_Deck[static_cast<size_t>(otherPosition)] = given;
    *own = taken;
    *other = given;
    m_AI[static_cast<size_t>(seat)].ExchangeCard(given, taken);
    m_AI[static_cast<size_t>(otherSeat)].ExchangeCard(taken, given);
    return true;
}

int CKavrelLogic::ProposePlay(int seat, int aiLevel, CardCode* out) {
    FillCards(out, kHandSlots, kNoCard);
    if (!m_Playing || seat < 0 || seat > 3 || seat != m_Turn) {
        return -1;
    }
    CardCode last[kHandSlots] = {};
    const int lastCount = GetLastPlay(last);
    const bool leading = lastCount == 0;
    CCardAI& ai = m_AI[static_cast<size_t>(seat)];
    const int keptLevel = ai.GetLevel();
    ai.SetLevel(std::clamp(aiLevel, CCardAI::MinLevel(), CCardAI::MaxLevel()));
    CardCode chosen[kHandSlots] = {};
    const int choice = ai.ChoosePlay(m_Hands[seat], chosen, seat, leading);
    ai.SetLevel(keptLevel);

    const int count = choice == 1 ? CountCards(chosen, kHandSlots) : 0;
    if (count > 0 && ContainsCards(chosen, count, m_Hands[seat], kHandSlots) &&
        CanBeat(last, lastCount, chosen, count)) {
        CopyCards(out, chosen, count);
        return count;
    }
    if (count == 0 && !leading) {
        return 0;
    }
    // What a refused choice of a computer seat becomes.
    const qnp::CPaiOutPai fallback = FallbackPlay(seat, leading);
    CopyCards(out, fallback.cards.data(), fallback.count);
    return fallback.count;
}
