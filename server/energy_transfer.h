#pragma once
// Giving energy to another player: "energytransfer"
//   {"proto":"energytransfer","fromuid":n,"touid":n,"energy":n,("broadcast":true)}
//
// The giver is the session's player: a "fromuid" naming anybody else drops
// the request. Guests give nothing; the receiver must be another account.
// The amount is at least ENERGY_TRANSFER_MINIMUM; the giver pays it, plus
// ENERGY_BROADCAST_COST when "broadcast" is true, and the receiver gets it
// less the 1% the transfer loses (amount − amount / 100), both in one
// transaction. Then both players' new game data (13053) go out, the giver
// gets a box saying what was given and, with "broadcast", every online
// player a system line telling it. A refusal (too little, too much energy)
// is a box to the giver and changes nothing.
//
// Exchanging energy for points: "energy2jf" {"proto":"energy2jf","energy":n}
// takes n energy ("en") and adds n points ("jf"), both or neither, for an
// account whose level lies in 0..the highest level told to the clients as
// "energy2jf_max_dw"; n is at least 1 and at most the energy held. A refusal
// is a box and changes nothing; a done exchange pushes the new game data and
// says so in a box.

#include <cstdint>

class CMessageRouter;
struct ServerServices;

inline constexpr int64_t ENERGY_TRANSFER_MINIMUM = 1000;
inline constexpr int64_t ENERGY_BROADCAST_COST = 1000;

// What the receiver gets of amount.
int64_t EnergyTransferGain(int64_t amount);

void RegisterEnergyTransfer(CMessageRouter& router, ServerServices& services);
