#pragma once
// The level tables: the server's level-configuration document
// ("kavrelsinglelevels") turned into the level records of the player list
// and, for play type 2, its three per-level tables; the lookup of one level.
//
// "kavrelsinglelevels" keeps its own command's document as the room JSON
// (inside a "protos" batch too), empties the level map, the names and the
// colours (not the values), sets the computer players' card powers from
// "aiscore", builds the levels for its "playtype" and the highest level.
//
// BuildLevels (play types other than 2), per row of "list":
//   level  "level", a non-negative integer cut to 8 bits; any other value
//          skips the row
//   title  "name", cut to 60 bytes at a UTF-8 character boundary
//   the thirteen fields from their keys; score_init, score_up, basejf_self,
//   basejf_adversary and challenge_expense times "ratio" (below 1: 1) to
//   the power of the level, in unsigned 64-bit wrap-around arithmetic cut to
//   32 bits; color from the "color" text
// BuildLevelsType2, per row: level from "dw" (as above), "ai"[0..3] as
// ai_self, ai_adversary, challenge_ai_self, challenge_ai_adversary;
// basejf 1 and 1; score_init "jf", score_up the next row's "jf" or
// 1 999 999 999; "color"[0..4] as color, challenge_jf_self,
// challenge_jf_adversary, challenge_expense, challenge_expense_energy; and
// the level's names ("players"), colours (top byte 0xFF) and values ("ai").
// A later row of the same level replaces the earlier one.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "qnp/messages_game.h"

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class ITableServices;

namespace Json {
class Value;
}

void BuildLevels(CPlayerList& players);
void BuildLevelsType2(CPlayerList& players);
// A copy of the level's record; one with only the level number set when the
// level is unknown.
qnp::CGameKavrelSingleLevel GetLevelInfo(const CPlayerList& players, uint8_t level);

class CLevelTables {
public:
    static constexpr int32_t TopScoreUp = 1999999999;

    CLevelTables(CClientData& data, CPlayerList& players, ITableServices& table);

    // Registers "kavrelsinglelevels".
    void RegisterWith(CJsonDispatcher& dispatcher);
    void OnKavrelSingleLevels(const Json::Value& command);

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
};
