#pragma once
// Whether the shown player (CPlayerList::ShownPlayer: the own player, or the
// watched one) is in a placement match: the shown match's initial points
// ("initjf") are above 0 and 50 below them lies under both of that player's
// challenge items (signed 64-bit compare).

#include "client/main/PlacementSettings.h"

class CClientData;
class CPlayerList;

// The placement match of the shown player: the own one, or while a player is
// watched the one its watch brought (empty when it brought none).
const CPlacementSettings& ShownPlacement(const CClientData& data, const CPlayerList& players);

bool InPlacementMatch(const CClientData& data, const CPlayerList& players);

// The placement score: the initial points minus the shown player's challenge_adversary
// item while in a placement match, else -1.
int PlacementScore(const CClientData& data, const CPlayerList& players);
// The rounds played: the initial points minus the shown player's challenge_self item
// while in a placement match, else -1.
int PlacementRounds(const CClientData& data, const CPlayerList& players);
// The level of the last threshold of the match's table at most score; -1
// for a negative score, an empty table or no threshold reached. The two
// columns come from the server apart: only the rows both hold count.
int PlacementDwForScore(const CPlacementSettings& match, int score);
