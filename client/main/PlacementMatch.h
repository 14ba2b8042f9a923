#pragma once
// Whether the own player is in a placement match: the client data's initial
// points ("initjf") are above 0 and 50 below them lies under both of the own
// player's challenge items (signed 64-bit compare).

class CClientData;
class CPlayerList;

bool InPlacementMatch(const CClientData& data, const CPlayerList& players);
