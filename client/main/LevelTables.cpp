/*
 * Converts the server's level-configuration command into level records on the player list.
 * OnKavrelSingleLevels stores the command as m_RoomJson and clears the previous level map, names,
 * colours and AI powers. It reloads the powers from "aiscore", then calls BuildLevelsType2 for
 * play type 2 or BuildLevels for any other type; both read their rows from m_RoomJson's "list".
 * After the build it sets m_MaxLevel to the largest level key and asks the table to update its
 * buttons. GetLevelInfo reads the resulting map and falls back to a default record for unknown
 * levels.
 */
#include "client/main/LevelTables.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "qnp/json_helpers.h"
#include "util/numbers.h"
#include "util/textconv.h"

#include <json/value.h>

#include <optional>

namespace {

// Alpha byte OR-ed onto each per-level colour of play type 2, so 0x123456 becomes 0xFF123456.
constexpr uint32_t OpaqueAlpha = 0xFF000000;

// A non-negative integer member as a level number (its low 8 bits); none for
// anything else.
std::optional<uint8_t> LevelNumber(const Json::Value& row, const char* key)
{
    const Json::Value& value = qnp::JsonMember(row, key);
    if (!qnp::JsonIsInteger(value) || value.asInt64() < 0)
        return std::nullopt;
    // Masking keeps only the low byte, so 300 reads as level 44 and 256 as level 0.
    return static_cast<uint8_t>(value.asUInt64() & 0xFF);
}

int32_t IntMember(const Json::Value& row, const char* key)
{
    // The 64-bit member value is truncated to its low 32 bits by the cast.
    return static_cast<int32_t>(qnp::JsonInt64(row, key));
}

// Element index of an array as a 32-bit integer; 0 when missing or no integer.
int32_t IntElement(const Json::Value& array, Json::ArrayIndex index)
{
    // A non-array, an index past the end or an element that is not an integer all give 0.
    if (!array.isArray() || index >= array.size() || !qnp::JsonIsInteger(array[index]))
        return 0;
    return static_cast<int32_t>(array[index].asInt64());
}

std::string TextElement(const Json::Value& array, Json::ArrayIndex index)
{
    // A missing or non-string element gives empty text.
    if (!array.isArray() || index >= array.size() || !array[index].isString())
        return {};
    return array[index].asString();
}

// value times ratio to the power of level, wrapping in 64 bits, cut to 32.
int32_t Scaled(int32_t value, uint64_t factor)
{
    // The value is sign-extended, reinterpreted as unsigned, multiplied with wrap-around and then
    // cut to 32 bits. For example, -3 with factor 4 gives -12.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) * factor));
}

// Repeated multiplication modulo 2^64. Exponent 0 gives 1, so level 0 values stay unscaled, and at
// most 255 multiplications run because the level is 8 bits.
uint64_t WrappingPower(uint64_t base, unsigned exponent)
{
    uint64_t result = 1;
    for (unsigned i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

}  // namespace


void BuildLevels(CPlayerList& players)
{
    const Json::Value& room = players.m_RoomJson;
    // A missing ratio defaults to 1, and 0 or a negative ratio is raised to 1, so values stay
    // unscaled in those cases.
    int64_t ratio = qnp::JsonInt64(room, "ratio", 1);
    if (ratio < 1)
        ratio = 1;
    const Json::Value& list = qnp::JsonArray(room, "list");
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& row = list[i];
        const std::optional<uint8_t> level = LevelNumber(row, "level");
        if (!level)
            continue;
        // Example: ratio 2 at level 3 gives factor 8, so a score_init of 100 is stored as 800.
        const uint64_t factor = WrappingPower(static_cast<uint64_t>(ratio), *level);
        qnp::CGameKavrelSingleLevel record;
        record.level = *level;
        // The title is cut to MAX_TITLE bytes by CutUtf8.
        record.title = CutUtf8(qnp::JsonString(row, "name"), qnp::CGameKavrelSingleLevel::MAX_TITLE);
        record.score_init = Scaled(IntMember(row, "score_init"), factor);
        record.score_up = Scaled(IntMember(row, "score_up"), factor);
        record.ai_adversary = IntMember(row, "ai_adversary");
        record.ai_self = IntMember(row, "ai_self");
        record.basejf_self = Scaled(IntMember(row, "basejf_self"), factor);
        record.basejf_adversary = Scaled(IntMember(row, "basejf_adversary"), factor);
        record.challenge_jf_self = IntMember(row, "challenge_jf_self");
        record.challenge_jf_adversary = IntMember(row, "challenge_jf_adversary");
        record.challenge_ai_self = IntMember(row, "challenge_ai_self");
        record.challenge_ai_adversary = IntMember(row, "challenge_ai_adversary");
        record.challenge_expense = Scaled(IntMember(row, "challenge_expense"), factor);
        record.challenge_expense_energy = IntMember(row, "challenge_expense_energy");
        record.color = ParseColorText(qnp::JsonString(row, "color"));
        // Stored by level key, so a later row with the same level replaces an earlier one.
        players.m_Levels[record.level] = record;
    }
}

void BuildLevelsType2(CPlayerList& players)
{
    const Json::Value& list = qnp::JsonArray(players.m_RoomJson, "list");
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& row = list[i];
        const std::optional<uint8_t> level = LevelNumber(row, "dw");
        if (!level)
            continue;
        const Json::Value& ai = qnp::JsonArray(row, "ai");
        const Json::Value& colours = qnp::JsonArray(row, "color");
        const Json::Value& names = qnp::JsonArray(row, "players");
        qnp::CGameKavrelSingleLevel record;
        record.level = *level;
        record.title = CutUtf8(qnp::JsonString(row, "name"), qnp::CGameKavrelSingleLevel::MAX_TITLE);
        record.ai_self = IntElement(ai, 0);
        record.ai_adversary = IntElement(ai, 1);
        record.challenge_ai_self = IntElement(ai, 2);
        record.challenge_ai_adversary = IntElement(ai, 3);
        record.basejf_self = 1;
        record.basejf_adversary = 1;
        record.score_init = IntMember(row, "jf");
        // score_up comes from the next row in list order, not from the next level number. The last
        // row gets TopScoreUp.
        record.score_up = i + 1 < list.size() ? IntMember(list[i + 1], "jf") : CLevelTables::TopScoreUp;
        record.color = ParseColorText(TextElement(colours, 0));
        // Colour entries 1 to 4 are parsed as colour texts and stored as integers in the challenge
        // fields.
        record.challenge_jf_self = static_cast<int32_t>(ParseColorText(TextElement(colours, 1)));
        record.challenge_jf_adversary = static_cast<int32_t>(ParseColorText(TextElement(colours, 2)));
        record.challenge_expense = static_cast<int32_t>(ParseColorText(TextElement(colours, 3)));
        record.challenge_expense_energy = static_cast<int32_t>(ParseColorText(TextElement(colours, 4)));
        players.m_Levels[record.level] = record;

        // The per-level tables are keyed by array index over every element of "players", "color"
        // and "ai". Wrong-typed elements are read as empty text or 0.
        std::map<int, std::wstring> levelNames;
        for (Json::ArrayIndex j = 0; j < names.size(); ++j)
            levelNames[static_cast<int>(j)] = Utf8ToWide(TextElement(names, j));
        std::map<int, uint32_t> levelColours;
        for (Json::ArrayIndex j = 0; j < colours.size(); ++j)
            levelColours[static_cast<int>(j)] = ParseColorText(TextElement(colours, j)) | OpaqueAlpha;
        std::map<int, int> levelValues;
        for (Json::ArrayIndex j = 0; j < ai.size(); ++j)
            levelValues[static_cast<int>(j)] = IntElement(ai, j);
        // The tables are replaced for the level, so a repeated level keeps only its last row's
        // tables.
        players.m_LevelNames[record.level] = std::move(levelNames);
        players.m_LevelColors[record.level] = std::move(levelColours);
        players.m_LevelValues[record.level] = std::move(levelValues);
    }
}

qnp::CGameKavrelSingleLevel GetLevelInfo(const CPlayerList& players, uint8_t level)
{
    // An unknown level yields a default record with only the level number set.
    auto found = players.m_Levels.find(level);
    if (found != players.m_Levels.end())
        return found->second;
    qnp::CGameKavrelSingleLevel record;
    record.level = level;
    return record;
}

CLevelTables::CLevelTables(CClientData& data, CPlayerList& players, ITableServices& table)
    : m_Data(data), m_Players(players), m_Table(table)
{
}

void CLevelTables::RegisterWith(CJsonDispatcher& dispatcher)
{
    // The callback ignores the raw text and the socket and passes only the parsed command.
    dispatcher.Register("kavrelsinglelevels", [this](const std::string&, const Json::Value& command,
                                                     IClientSocket*) { OnKavrelSingleLevels(command); });
}

void CLevelTables::OnKavrelSingleLevels(const Json::Value& command)
{
    // The command's own document: inside a batch the raw text is the batch.
    m_Players.m_RoomJson = command;
    m_Players.m_Levels.clear();
    m_Players.m_LevelNames.clear();
    m_Players.m_LevelColors.clear();
    m_Players.m_MaxLevel = 0;

    // AI powers are keyed by array position, and non-integer entries leave gaps. For example, [5,
    // "x", 7] gives 0 to 5 and 2 to 7.
    m_Data.m_AiPower.clear();
    const Json::Value& powers = qnp::JsonArray(m_Players.m_RoomJson, "aiscore");
    for (Json::ArrayIndex i = 0; i < powers.size(); ++i)
        if (qnp::JsonIsInteger(powers[i]))
            m_Data.m_AiPower[static_cast<int>(i)] = static_cast<int>(powers[i].asInt64());

    // A missing playtype, or any value other than 2, selects BuildLevels.
    if (qnp::JsonInt64(m_Players.m_RoomJson, "playtype") == 2)
        BuildLevelsType2(m_Players);
    else
        BuildLevels(m_Players);
    // When the build produces no levels, m_MaxLevel stays 0.
    if (!m_Players.m_Levels.empty())
        m_Players.m_MaxLevel = m_Players.m_Levels.rbegin()->first;
    // The buttons are refreshed only after all level maps have been rebuilt.
    m_Table.UpdateButtons();
}
