#pragma once
// The player's standing, settings and the lobby's offers, pushed right
// after the login, and the answers to the standing requests.
//
// After the login, in this order (an account; a guest gets only those
// marked *):
//   {"proto":"ranking","value":rank}*
//   {"proto":"bestrecord","dw","jf","recordtime"}       the best level reached
//   {"proto":"world_record","uid","username","time","dw","jf"}*   when one is kept
//                                                       (player_values.h)
//   {"proto":"referrer","score":re,"scoremonth":rm}
//   {"proto":"alts","v","ll","tl","playtype":1,"energyname","energyunit","energytransfer"}*
//   {"proto":"alt","v":level offset}*
//   {"proto":"energymarket","title","explain","list":[{"name","comment","expiry","energy","link"}]}*
//   {"proto":"todaytask",...}                            (today_tasks.h)
//   {"proto":"singlematch",...}*                         the settings' match list
//   {"proto":"analyzeset","set":1}*                      with --usage-report (usage_reports.h)
//   {"proto":"dingduansai_info","scoredw","aiself","aiadversary","roundcount",
//    "initjf","statusid","energy"}                      a player without a level
//   {"proto":"daoju_count",...}                          (game_data_push.h) with props
// The words "energyname", "energyunit", "energytransfer" and the level
// offset "leveloffset" are server settings (player_values.h), "内力", "点",
// "传输" and 0 when not set.
//
// Answers:
//   "req_user_details" {"destuid"} -> {"proto":"resp_user_details","uid","username",
//       "ranking","bestdw","bestjf","gamedata","playspeed":0,"tpc"}  (unknown uid: nothing)
//   "reqhonorlist" {"uid"} -> {"proto":"userhonor","uid","list":[{"date","memo"}]}
//   "alts" {"v":0..3,"ll":0..2,"tl":0..2} -> stored (a guest's kept for its
//       session only), then "alts" as above; watchers of the player get what
//       the new look-on settings allow from then on
//       (a value out of range or of the wrong kind: nothing is stored or sent)

#include <cstdint>
#include <optional>

#include <json/json.h>

#include "server/placement_match.h"
#include "server/player_values.h"

class CMessageRouter;
class CServerSession;
struct ServerServices;

// A player "without a level": no placement match finished and no hand played.
bool NeedsPlacement(ServerServices& services, uint32_t uid);
// The placement match uid is in the middle of: its stored progress while
// uid is still without a level; nothing otherwise.
std::optional<PlacementRun> RunningPlacement(ServerServices& services, uint32_t uid);
Json::Value PlacementInfoJson(ServerServices& services);
// The game settings ("alts") of the player uid: an account's as stored; a
// guest's as its session (sessionId) keeps them, the defaults once that is gone.
AltSettings AltsOf(ServerServices& services, uint32_t uid, bool guest, uint64_t sessionId);
// The "alts" command of the session's player.
Json::Value AltsJson(ServerServices& services, const CServerSession& session);

// After services.gameSettings are loaded: the greeting keeps what it writes of them.
void RegisterStandingCommands(CMessageRouter& router, ServerServices& services);
