#pragma once
// The game settings file (--game-settings; default server-settings/
// gamesettings.json beside the program): the energy market, the placement
// match, today's tasks and the match list, as one JSON object
//
//   {"energymarket":{"title":..,"explain":..,"list":[{"name","comment","expiry",
//        "energy":price,"link":"qnclose:..","prop":"redeal_buy","amount":n},..]},
//    "placement":{"statusid":20,"initjf":1000,"roundcount":3,"energy":0,
//        "aiself":3,"aiadversary":3,"base":5,"scoredw":"0:0,5:1,10:2"},
//    "todaytask":[{"name":"play","title":"..","round":5},{"name":"win",..}],
//    "singlematch":{..sent as it is, with "proto" set..}}
//
// A missing or unreadable file, section or key leaves the built-in value;
// a market item without a "qnclose:" link, a prop code or a price of at
// least 0 and an amount above 0 is left out (it could never be bought).

#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

struct MarketItem {
    std::string name;
    std::string comment;
    std::string expiry;
    int64_t energy = 0;  // the price
    std::string link;    // "qnclose:..."
    std::string prop;    // the prop count it adds to
    int64_t amount = 0;
};

struct PlacementSettings {
    int statusId = 20;  // the start option that asks for it (its low byte)
    int64_t initJf = 1000;
    int roundCount = 3;
    int64_t energy = 0;  // its price in energy
    int aiSelf = 3;
    int aiAdversary = 3;
    int64_t base = 5;    // points a won hand scores, times its multiplier (the score stays below 50)
    std::string scoreDw = "0:0,5:1,10:2,20:3,30:4";
};

struct TaskSetting {
    std::string name;   // the counter it reads: "play" (hands) or "win" (hands won)
    std::string title;
    int64_t round = 1;  // the count that completes it
};

struct GameSettings {
    std::string marketTitle = "道具市场";
    std::string marketExplain;
    std::vector<MarketItem> market;
    PlacementSettings placement;
    std::vector<TaskSetting> tasks;
    Json::Value singleMatch = Json::Value(Json::objectValue);
};

// The built-in settings (used when no file is read).
GameSettings DefaultGameSettings();
// The settings of text over the built-in ones.
GameSettings ParseGameSettings(const std::string& text);
// The file's settings; the built-in ones (with error set) when it cannot be read.
GameSettings LoadGameSettings(const std::string& path, std::string& error);

// The level a placement score reaches: the level of the highest threshold
// of scoreDw ("score:level,...") at most score; -1 for none.
int PlacementLevelForScore(const std::string& scoreDw, int64_t score);
