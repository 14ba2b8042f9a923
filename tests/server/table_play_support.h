#pragma once
// What the table tests on a running server share: tables whose computers
// move at every tick, the JSON commands the tests send, and a seated
// person's turns played by the test.

#include <cstdint>
#include <vector>

#include <json/value.h>

#include "lobby_test_client.h"
#include "qnp/messages_game.h"
#include "server/server_options.h"

// Test settings with four tables a room, computers that move at every tick
// and one turn limit for every play.
CServerOptions QuickTableOptions(int64_t turnMs, uint64_t dealSeed);
Json::Value Command(const char* proto);
Json::Value SitCommand(int table, int seat);

// Where a hand begins among the packages a client received: the relayed
// plays, results and card lists that came before it.
struct HandMark {
    int plays = 0;
    int results = 0;
    int cardLists = 0;
};
// Taken before the start that deals the hand.
HandMark MarkHandStart(const CLobbyTestClient& person);

// Plays the person's turns at seat until its hand's result comes: a pass
// first (the client's automatic pass); when that is refused (the person
// leads), the refusal's true hand gives the lead, a pair written high card
// first when there is one, else the lowest single. firstSeat is the seat to
// play before any play of the hand has been relayed to this client. Returns
// the leads sent, each to be found relayed as sent.
std::vector<qnp::CPaiOutPai> PlayTurnsUntilTheResult(CLobbyTestClient& bo, int seat, int firstSeat,
                                                     HandMark from = {});
