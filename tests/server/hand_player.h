#pragma once
// A seated person's turns played by a test until its hand's result comes:
// a pass first (the client's automatic pass); when that is refused (the
// person leads), the refusal's true hand gives the lead, a pair written high
// card first when there is one, else the lowest single. firstSeat is the
// seat to play before any play has been relayed to this client. Returns the
// leads sent, each to be found relayed as sent.

#include <vector>

#include "lobby_test_client.h"
#include "qnp/messages_game.h"

std::vector<qnp::CPaiOutPai> PlayTurnsUntilTheResult(CLobbyTestClient& bo, int seat, int firstSeat);
