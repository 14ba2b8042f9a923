#pragma once
// One step of the animated deal, as a pure function over the client data:
// the hands and the just-played rows show the deal record as far as the
// dealt counter has come. The main window's deal timer runs it once per tick
// and the table's deal display shares it.
//
// With d the dealt counter and c the record's 108 cards (card i goes to table
// seat i mod 4, slot i div 4):
//   d <= 108       the hands hold cards 0..d-1; the face-up card, once d has
//                  reached its index, also lies in slot 0 of its seat's
//                  played row
//   109..200       the face-up phase: the face-up card in slot 0 of its
//                  seat's played row and in slot 0 of the second seat's (slot
//                  1 of the same row when both are one seat)
//   d > 200        every played row empty
// A deal has 108 ticks, 216 with a face-up card.
//
// Values from the server are checked, not trusted: a deal has a face-up card
// only when its flag is non-zero and its index is below 108; a second seat
// outside 0..3 gets no copy; a seat that maps to no view seat is skipped.

#include "client/main/CClientData.h"

class CPlayerList;

namespace qnp {
class CGameKavrelStartPai;
}

constexpr int DealTicksPlain = 108;
constexpr int DealTicksFaceUp = 216;
constexpr int DealFaceUpPhaseEnd = 200;
// The deal sound plays on every twelfth tick, 0 included.
constexpr int DealSoundEvery = 12;

bool HasFaceUpCard(const qnp::CGameKavrelStartPai& deal);
int DealTickCount(const qnp::CGameKavrelStartPai& deal);

// Fills m_Hands and m_Played for the counter m_DealtCount; true when this
// tick plays the deal sound.
bool ShowDealProgress(CClientData& data, const CPlayerList& players);
// The counter's next value; true when the deal is then complete.
bool AdvanceDealCounter(CClientData& data);
