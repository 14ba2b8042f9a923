#pragma once
// The level configuration every player gets right after its login: the JSON
// command "kavrelsinglelevels" with the rules engine's built-in level table
// (play type 1, ratio 1, so the client takes each row's values as they are)
// and "aiscore", the card power of each computer level by its index (0
// for level 0, then levels 1 to 13).
//
//   {"aiscore":[0,100,...,3700],"list":[{"level":0,"name":"新兵",
//    "score_init":0,"score_up":5,...,"challenge_expense_energy":100,
//    "color":"#FFFFFF"},...],"playtype":1,"proto":"kavrelsinglelevels","ratio":1}
//
// "color" is the row's colour as "#RRGGBB" (its alpha dropped).

#include <string>

class CMessageRouter;
struct ServerServices;

// The command's text, built once.
const std::string& SingleLevelsText();

void RegisterSingleLevels(CMessageRouter& router, ServerServices& services);
