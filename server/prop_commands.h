#pragma once
// Props, the energy market and the table's prop buttons.
//
// "daoju" {"func":"redeal"} or {"func":"swappai","data":one card character}
// is taken only from the player of a single game (alone at seat 0 of no
// table, computers at the three other seats; at a room's table its turns
// are timed and its client shows the clock, not the props), while a hand
// runs and before the player's first play (or pass) of it, with a count of that prop above 0 (a gift is used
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
// login back in the running hand, true only until the seat's first play).
//
// When partners meet (TellPartners, after a person took a seat whose partner
// seat holds a person): each gets {"proto":"partner_base_info","username",
// "dw","jf","ranking","win","lose","draw","escape"} of the other. The client
// shows it in the table's notice box, which the next hand's start hides, so
// it is told before the hands, not with each deal.
//
// After each hand: today's-task counters and the best record of each
// person, then its "todaytask".

class CMessageRouter;
class CServerSession;
struct ServerServices;

void RegisterPropCommands(CMessageRouter& router, ServerServices& services);
// The session took a seat: it and the person at its partner seat, when there
// is one, are told each other's base information.
void TellPartners(ServerServices& services, const CServerSession& session);
