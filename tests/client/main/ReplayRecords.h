#pragma once
// Saved games for the replay tests, written by the client's own two writers:
// a game (deal, first seat, plays) as the server's binary record (14022,
// through BuildQnsFile) and as its "saverecord" document (through
// BuildSjsFile).
//
// The deal is two packs in order (card k is code k mod 54 + 1), so seat s
// holds the codes k + 1 with k mod 4 = s; the plays below use only cards
// their seat holds.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSavedGames.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_game.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace replayrecords {

struct Play {
    int seat = 0;
    std::vector<uint8_t> cards;  // empty: a pass
};

struct Game {
    std::array<uint8_t, 108> deal{};
    uint8_t firstSeat = 0;
    std::vector<Play> plays;
    uint8_t result = 0x1B;
    uint32_t startTime = 1699999000;
    uint32_t time = 1700000000;
    std::array<uint8_t, 4> levels{3, 9, 2, 6};
    std::array<uint32_t, 4> uids{3, 67890, 1, 12345};
    std::array<std::string, 4> names{"", "Bob", "", "小明"};
};

inline std::array<uint8_t, 108> OrderedDeal()
{
    std::array<uint8_t, 108> deal{};
    for (size_t k = 0; k < deal.size(); ++k)
        deal[k] = static_cast<uint8_t>(k % 54 + 1);
    return deal;
}

// Nine plays from seat 1: singles, a two-card play and passes, each card
// one its seat holds (seat 0 holds codes 1, 5, 9, ..., seat 1 codes 2, 6,
// 10, ..., seat 2 codes 3, 7, 11, ..., seat 3 codes 4, 8, 12, ...).
inline Game SampleGame()
{
    Game game;
    game.deal = OrderedDeal();
    game.firstSeat = 1;
    game.plays = {
        {1, {2}},
        {2, {}},
        {3, {4}},
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {8, 12}},
        {0, {5}},
        {1, {}},
    };
    return game;
}

// The binary record as the server sends it in 14022.
inline qnp::CGameKavrelSave QnsSave(const Game& game, uint32_t saveId = 5)
{
    qnp::CGameKavrelSave save;
    save.saveId = saveId;
    save.uids = game.uids;
    save.names = game.names;
    std::vector<uint8_t> record(142, 0);
    record[0] = 0;
    record[1] = game.result;
    for (int i = 0; i < 4; ++i) {
        record[2 + i] = static_cast<uint8_t>(game.startTime >> (8 * i));
        record[6 + i] = static_cast<uint8_t>(game.time >> (8 * i));
    }
    for (int seat = 0; seat < 4; ++seat) {
        record[10 + seat] = game.levels[seat];
        for (int i = 0; i < 4; ++i)
            record[14 + 4 * seat + i] = static_cast<uint8_t>(game.uids[seat] >> (8 * i));
    }
    record[30] = game.firstSeat;
    std::copy(game.deal.begin(), game.deal.end(), record.begin() + 34);
    for (const Play& play : game.plays) {
        const uint8_t seatBits = static_cast<uint8_t>(play.seat << 6);
        if (play.cards.empty())
            record.push_back(seatBits);
        for (uint8_t card : play.cards)
            record.push_back(static_cast<uint8_t>(seatBits | card));
    }
    save.length = static_cast<uint16_t>(record.size());
    std::copy(record.begin(), record.end(), save.record.begin());
    return save;
}

inline std::string Letters(const std::vector<uint8_t>& cards)
{
    std::string text;
    for (uint8_t code : cards) {
        if (code >= 1 && code <= 26)
            text += static_cast<char>('A' + code - 1);
        else if (code >= 27 && code <= 52)
            text += static_cast<char>('a' + code - 27);
        else if (code >= 53 && code <= 55)
            text += static_cast<char>('1' + code - 53);
        else
            text += '0';
    }
    return text;
}

// The "saverecord" document as the server sends it.
inline Json::Value SjsDocument(const Game& game, uint32_t saveId = 77)
{
    Json::Value document(Json::objectValue);
    document["proto"] = "saverecord";
    document["saveid"] = saveId;
    document["time"] = game.time;
    document["starttime"] = game.startTime;
    document["sit"] = 3;
    document["result"] = -2;
    for (int seat = 0; seat < 4; ++seat) {
        Json::Value player(Json::objectValue);
        player["uid"] = game.uids[seat];
        if (game.uids[seat] <= 100) {
            player["username"] = "";
            player["ai"] = game.levels[seat];
        } else {
            player["username"] = game.names[seat];
            player["dw"] = game.levels[seat];
            player["jf"] = 1200;
        }
        document["players"].append(player);
    }
    document["startpai"]["pai"] = Letters(std::vector<uint8_t>(game.deal.begin(), game.deal.end()));
    std::string plays;
    for (const Play& play : game.plays)
        plays += static_cast<char>('4' + play.seat) + Letters(play.cards);
    document["outpai"] = plays;
    return document;
}

// The two files as the client writes them.
struct WrittenFiles {
    SavedGameFile qns;
    SavedGameFile sjs;
};

inline WrittenFiles WriteBoth(const Game& game, CClientData& data, const CPlayerList& players)
{
    WrittenFiles files;
    files.qns = *BuildQnsFile(QnsSave(game), players, data);
    Json::Value document = SjsDocument(game);
    files.sjs = BuildSjsFile(document, 12345, players, data);
    return files;
}

}  // namespace replayrecords
