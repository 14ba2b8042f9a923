// CTableHand: what the props and the analysis ask of a running hand.
#include "server/table_hand.h"

#include <algorithm>

bool CTableHand::SeatHasPlayed(int seat) const
{
    // Passes count too, since relayed passes are recorded with no cards.
    return std::any_of(m_Record.plays.begin(), m_Record.plays.end(),
                       [seat](const SavedGamePlay& play) { return play.seat == seat; });
}

bool CTableHand::ExchangeCards(int seat, CardCode given, int otherSeat, CardCode taken)
{
    if (m_Ended || !m_Engine->ExchangeCards(seat, given, otherSeat, taken))
        return false;
    // The deal is copied again so that the saved game shows the cards after the exchange.
    const std::vector<CardCode>& deck = m_Engine->GetDeck();
    for (size_t i = 0; i < deck.size() && i < m_Record.deal.cards.size(); ++i)
        m_Record.deal.cards[i] = deck[i];
    return true;
}

int CTableHand::ProposePlay(int seat, int aiLevel, CardCode* out)
{
    // After the end this returns -1, the same as for a seat whose turn it is not.
    if (m_Ended)
        return -1;
    return m_Engine->ProposePlay(seat, aiLevel, out);
}
