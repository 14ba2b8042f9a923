#pragma once
// The turn order of a hand as the rules give it, kept by the soak apart from
// the engine's own bookkeeping: whose turn it is, which play is to be beaten,
// who leads once everyone passed, and what happens after a seat ran out.
//
// - After a play or a pass the turn goes to the next seat (seat + 1 mod 4).
// - A seat that has run out and was already passed over is skipped.
// - A seat that ran out is passed over when the turn reaches it; if no one
//   beat its last play, its partner leads.
// - When the turn comes back to the seat whose play stands, it leads.
// - The hand ends with the play that empties a seat whose partner is empty.

#include "rules/card_codes.h"

#include <array>
#include <vector>

class CTrickTracker {
public:
    CTrickTracker(const std::array<int, 4>& cardsLeft, int leader) : m_Left(cardsLeft), m_Turn(leader) {}

    int Turn() const { return m_Turn; }
    // The play to beat; empty when the seat to play leads.
    const std::vector<CardCode>& ToBeat() const { return m_ToBeat; }
    bool HandOver() const { return m_HandOver; }

    // How often the soak saw each turn rule at work.
    int TricksWon() const { return m_TricksWon; }
    int LeadsToPartner() const { return m_LeadsToPartner; }
    int SeatsSkipped() const { return m_SeatsSkipped; }

    // Takes the play of the seat to play (no cards: a pass) and returns the
    // next seat, or -1 when the hand is over.
    int Apply(const CardCode* cards, int count) {
        const int seat = m_Turn;
        if (count > 0) {
            m_Left[static_cast<size_t>(seat)] -= count;
            m_Owner = seat;
            m_ToBeat.assign(cards, cards + count);
            if (m_Left[static_cast<size_t>(seat)] == 0 && m_Left[static_cast<size_t>(Partner(seat))] == 0) {
                m_HandOver = true;
                m_Turn = -1;
                return -1;
            }
        }
        int next = (seat + 1) % 4;
        for (;;) {
            if (m_PassedOver[static_cast<size_t>(next)]) {
                ++m_SeatsSkipped;
                next = (next + 1) % 4;
                continue;
            }
            if (m_Left[static_cast<size_t>(next)] == 0) {
                m_PassedOver[static_cast<size_t>(next)] = true;
                if (m_Owner == next) {
                    ++m_LeadsToPartner;
                    Lead();
                    next = Partner(next);
                    break;
                }
                next = (next + 1) % 4;
                continue;
            }
            if (next == m_Owner) {
                ++m_TricksWon;
                Lead();
            }
            break;
        }
        m_Turn = next;
        return next;
    }

private:
    static int Partner(int seat) { return (seat + 2) % 4; }
    void Lead() {
        m_Owner = -1;
        m_ToBeat.clear();
    }

    std::array<int, 4> m_Left;
    std::array<bool, 4> m_PassedOver{};
    int m_Turn;
    int m_Owner = -1;  // the seat whose play is to be beaten
    std::vector<CardCode> m_ToBeat;
    bool m_HandOver = false;
    int m_TricksWon = 0;
    int m_LeadsToPartner = 0;
    int m_SeatsSkipped = 0;
};
