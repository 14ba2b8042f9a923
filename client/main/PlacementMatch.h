#pragma once
// Whether the shown player (CPlayerList::ShownPlayer: the own player, or the
// watched one) is in a placement match: the client data's initial points
// ("initjf") are above 0 and 50 below them lies under both of that player's
// challenge items (signed 64-bit compare).

class CClientData;
class CPlayerList;

bool InPlacementMatch(const CClientData& data, const CPlayerList& players);

// The placement score: the initial points minus the shown player's challenge_adversary
// item while in a placement match, else -1.
int PlacementScore(const CClientData& data, const CPlayerList& players);
// The rounds played: the initial points minus the shown player's challenge_self item
// while in a placement match, else -1.
int PlacementRounds(const CClientData& data, const CPlayerList& players);
// The level of the last threshold of the placement table at most score; -1
// for a negative score, an empty table or no threshold reached. The two
// columns come from the server apart: only the rows both hold count.
int PlacementDwForScore(const CClientData& data, int score);
