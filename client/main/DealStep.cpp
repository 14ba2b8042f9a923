/*
 * Renders one tick of the deal animation from the deal record into the client's hand and played
 * rows, mapping table seats to view seats through the player list. ShowDealProgress rebuilds the
 * rows for whatever value the counter holds, so it can run at any counter value.
 * AdvanceDealCounter then moves the counter on and reports completion against DealTickCount.
 */
#include "client/main/DealStep.h"

#include "client/main/CPlayerList.h"
#include "qnp/messages_game.h"

namespace {

bool IsViewSeat(int view)
{
    return view >= 0 && view < CClientData::SEATS;
}

void ClearRows(CClientData::SeatRows& rows)
{
    for (CClientData::CardRow& row : rows)
        row.fill(0);
}

}  // namespace

bool HasFaceUpCard(const qnp::CGameKavrelStartPai& deal)
{
    return deal.faceUp != 0 && deal.faceUpIndex < CClientData::DEAL_CARDS;
}

int DealTickCount(const qnp::CGameKavrelStartPai& deal)
{
    return HasFaceUpCard(deal) ? DealTicksFaceUp : DealTicksPlain;
}

bool ShowDealProgress(CClientData& data, const CPlayerList& players)
{
    const qnp::CGameKavrelStartPai& deal = data.m_StartPai;
    const int dealt = data.m_DealtCount;
    const bool faceUp = HasFaceUpCard(deal);
    const int faceUpIndex = deal.faceUpIndex;
    if (dealt <= CClientData::DEAL_CARDS) {
        ClearRows(data.m_Hands);
        // Card j goes to seat j mod 4, slot j div 4: with a counter of 10, card 9 lands in seat
        // 1's slot 2.
        for (int j = 0; j < dealt && j < CClientData::DEAL_CARDS; ++j) {
            const int view = players.SeatToView(j % CClientData::SEATS);
            if (IsViewSeat(view))
                data.m_Hands[view][j / CClientData::SEATS] = deal.cards[j];
        }
        if (faceUp && dealt >= faceUpIndex) {
            const int view = players.SeatToView(faceUpIndex % CClientData::SEATS);
            if (IsViewSeat(view))
                data.m_Played[view][0] = deal.cards[faceUpIndex];
        }
    } else if (dealt > DealFaceUpPhaseEnd) {
        // Past 200 only the played rows are cleared; the hands keep all 108 cards.
        ClearRows(data.m_Played);
    } else if (faceUp) {
        const uint8_t card = deal.cards[faceUpIndex];
        const int own = players.SeatToView(faceUpIndex % CClientData::SEATS);
        if (IsViewSeat(own)) {
            data.m_Played[own][0] = card;
            // The reserved field names the second seat; outside 0..3 it becomes -1, which matches
            // neither own nor any view seat.
            const bool secondSeatValid = deal.reserved < CClientData::SEATS;
            const int second = secondSeatValid ? players.SeatToView(deal.reserved) : -1;
            if (second == own)
                data.m_Played[own][1] = card;
            else if (IsViewSeat(second))
                data.m_Played[second][0] = card;
        }
    }
    return dealt % DealSoundEvery == 0;
}

bool AdvanceDealCounter(CClientData& data)
{
    ++data.m_DealtCount;
    return data.m_DealtCount >= DealTickCount(data.m_StartPai);
}
