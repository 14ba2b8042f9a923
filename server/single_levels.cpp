/*
 * Builds the level command text once, on its first use, from the fixed computer power table and
 * the rules engine's level list. It then has that text sent to every session after login. The text
 * lives in a function-local static, so the reference captured by the afterLogin callback stays
 * valid for the program's whole life.
 */
#include "server/single_levels.h"

#include <vector>

#include "qnp/json_helpers.h"
#include "rules/kavrel_logic.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "util/format.h"

namespace {

// The card power of computer levels 0 to 13, the values the client holds
// built in (level 0 has none).
const int AI_POWERS[] = {0, 100, 150, 400, 700, 900, 1300, 1800, 2100, 2400, 2500, 3000, 3300, 3700};

Json::Value LevelRow(const qnp::CGameKavrelSingleLevel& level)
{
    Json::Value row(Json::objectValue);
    row["level"] = level.level;
    row["name"] = level.title;
    row["score_init"] = level.score_init;
    row["score_up"] = level.score_up;
    row["ai_adversary"] = level.ai_adversary;
    row["ai_self"] = level.ai_self;
    row["basejf_self"] = level.basejf_self;
    row["basejf_adversary"] = level.basejf_adversary;
    row["challenge_jf_self"] = level.challenge_jf_self;
    row["challenge_jf_adversary"] = level.challenge_jf_adversary;
    row["challenge_ai_self"] = level.challenge_ai_self;
    row["challenge_ai_adversary"] = level.challenge_ai_adversary;
    row["challenge_expense"] = level.challenge_expense;
    row["challenge_expense_energy"] = level.challenge_expense_energy;
    // Masking keeps the low 24 bits, so 0xFF112233 prints as "#112233".
    row["color"] = FormatString("#%06X", level.color & 0xFFFFFFu);
    return row;
}

std::string BuildText()
{
    Json::Value command(Json::objectValue);
    command["proto"] = "kavrelsinglelevels";
    command["playtype"] = 1;
    command["ratio"] = 1;
    Json::Value& powers = command["aiscore"] = Json::Value(Json::arrayValue);
    for (int power : AI_POWERS)
        powers.append(power);
    Json::Value& list = command["list"] = Json::Value(Json::arrayValue);
    // A default-built engine, used here only to read its level table.
    const CKavrelLogic engine;
    for (const qnp::CGameKavrelSingleLevel& level : engine.GetLevels())
        list.append(LevelRow(level));
    return qnp::WriteJson(command);
}

}  // namespace

const std::string& SingleLevelsText()
{
    // Function-local static: built on the first call, and every later call returns the same
    // string.
    static const std::string text = BuildText();
    return text;
}

void RegisterSingleLevels(CMessageRouter&, ServerServices& services)
{
    const std::string& text = SingleLevelsText();
    // Captures the static string by reference, so the callback holds no copy of the text of its
    // own.
    services.afterLogin.push_back([&text](CServerSession& session) { session.SendJson(text); });
}
