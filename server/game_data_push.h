#pragma once
// Telling a player's balances after the server changed them (a prop used or
// bought, energy spent, a placement match ended, an administrator's gift):
//
// PushGameData re-reads the player's game-data items from the account
// store, keeps them with its online session, tells every online player the
// new game data (13053, refresh 1) and makes the table the player sits at
// re-read its standing, so a later hand starts from the stored values.
// PushPropCounts sends the player its prop counts ("daoju_count"):
//
//   {"proto":"daoju_count","redeal_gift":n,"redeal_buy":n,"swappai_gift":n,"swappai_buy":n}
//
// The game data a player is told (its login, 13053, its details) is
// ToldGameDataText: the stored items, and while its placement match runs,
// the match's counters in the challenge items, where the client reads the
// match from (placement_match.h).
//
// Both do nothing for a player who is not online (the values are stored;
// the next login reads them). Guests keep no balances.

#include <cstdint>
#include <string>

#include <json/json.h>

struct ServerServices;
class CServerSession;

std::string ToldGameDataText(ServerServices& services, uint32_t uid);
void PushGameData(ServerServices& services, uint32_t uid);
void PushPropCounts(ServerServices& services, uint32_t uid);
Json::Value PropCountsJson(ServerServices& services, uint32_t uid);
// Whether uid holds at least one prop.
bool HasProps(ServerServices& services, uint32_t uid);
