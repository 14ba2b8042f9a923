#pragma once
// Props, the energy market and the table's prop buttons.
//
// "daoju" {"func":"redeal"} or {"func":"swappai","data":one card character}
// is taken only from a player alone at seat 0 of a table whose three other
// seats are computers, while a hand runs and before the player's first
// play (or pass) of it, with a count of that prop above 0 (a gift is used
// before a bought one):
//   redeal: the hand is dropped unscored; the client's next start deals anew.
//   swappai: the card (held by the player) changes places, inside the
//     engine, with the highest card of the adversaries (seat 1 first on a tie).
// The answer is {"proto":"daoju_result","flag":"ok","func",("data":given,
// "newdata":received)} and then "daoju_count"; a refused use is answered
// {"proto":"daoju_result","flag":"fail","func","msg":why}, "daoju_count" and
// a box with the reason, and changes nothing.
//
// "energy_buy" {"link"}: the market item of that link (game_settings.h) is
// bought for its price in energy: energy and prop count change in one
// transaction, then the new game data (13053) and "daoju_count" follow. A
// short balance is answered with a box; an unknown link is dropped.
//
// "req_use_referrer_score" {"convidx"}: "ENERGY10W" turns 10000 referrer
// points into 100000 energy in one transaction; the prizes "Y100", "Y1000"
// and "Y5000" are not given by this server (a box says so).
//
// After each deal: {"proto":"btn_show","redeal":b,"swappai":b} to each
// person, true where the table allows the props (the same to a person's new
// login back in the running hand, true only until the seat's first play);
// and to each person whose
// partner seat holds a person, {"proto":"partner_base_info","username","dw",
// "jf","ranking","win","lose","draw","escape"} of that partner.
//
// After each hand: today's-task counters and the best record of each
// person, then its "todaytask".

class CMessageRouter;
struct ServerServices;

void RegisterPropCommands(CMessageRouter& router, ServerServices& services);
