/*
 * Reads the game-settings JSON over the defaults. A missing section keeps its defaults, and a
 * value that is not an integer or is out of range keeps its default. LoadGameSettings reads the
 * file; when it is unreadable, oversized or not JSON, it sets error and returns the defaults.
 * PlacementLevelForScore maps a score to a level through a list of "threshold:level" pairs.
 */
#include "server/game_settings.h"

#include <cstdlib>

#include "qnp/json_helpers.h"
#include "server/player_values.h"
#include "util/files.h"

namespace {

constexpr const char* CLOSE_LINK = "qnclose:";
// A settings file is small; anything larger is not one.
constexpr size_t MAX_SETTINGS_BYTES = 1024 * 1024;

// Out-of-range values fall back instead of being clamped; for example, roundcount 60 with the
// range 1 to 49 keeps the default. The comparison uses the 64-bit value, so nothing is truncated
// before the test.
int IntOr(const Json::Value& object, const char* key, int fallback, int min, int max)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!qnp::JsonIsInteger(value) || value.asInt64() < min || value.asInt64() > max)
        return fallback;
    return static_cast<int>(value.asInt64());
}

// Only a lower bound applies. Example: amount 0 with min 1 gives the fallback 0, which ReadMarket
// then drops.
int64_t Int64Or(const Json::Value& object, const char* key, int64_t fallback, int64_t min)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!qnp::JsonIsInteger(value) || value.asInt64() < min)
        return fallback;
    return value.asInt64();
}

std::vector<MarketItem> ReadMarket(const Json::Value& list)
{
    std::vector<MarketItem> items;
    for (const Json::Value& entry : list) {
        MarketItem item;
        item.name = qnp::JsonString(entry, "name");
        item.comment = qnp::JsonString(entry, "comment");
        item.expiry = qnp::JsonString(entry, "expiry");
        item.energy = Int64Or(entry, "energy", -1, 0);
        item.link = qnp::JsonString(entry, "link");
        item.prop = qnp::JsonString(entry, "prop");
        item.amount = Int64Or(entry, "amount", 0, 1);
        // An entry is kept only with a "qnclose:" link that has text after the prefix, a known
        // prop code, an energy of 0 or more and a positive amount. A missing energy reads as -1
        // and drops the entry.
        if (item.link.rfind(CLOSE_LINK, 0) != 0 || item.link.size() == std::string(CLOSE_LINK).size() ||
            !IsPropCode(item.prop) || item.energy < 0 || item.amount <= 0)
            continue;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

GameSettings DefaultGameSettings()
{
    GameSettings settings;
    settings.marketExplain = "道具用于单人游戏：重新发牌可在出第一手牌前重新发一副牌，换牌可用一张牌换对手的一张牌。";
    settings.market = {
        {"重新发牌 ×5", "出第一手牌前重新发牌", "永久", 500, "qnclose:buy_redeal_5", "redeal_buy", 5},
        {"换牌 ×5", "出第一手牌前换一张牌", "永久", 500, "qnclose:buy_swappai_5", "swappai_buy", 5},
    };
    settings.tasks = {{"play", "今日对局5局", 5}, {"win", "今日胜利3局", 3}};
    return settings;
}

GameSettings ParseGameSettings(const std::string& text)
{
    GameSettings settings = DefaultGameSettings();
    Json::Value document;
    if (!qnp::ParseJson(text, document) || !document.isObject())
        return settings;

    const Json::Value& market = qnp::JsonObject(document, "energymarket");
    if (!market.empty()) {
        settings.marketTitle = qnp::JsonString(market, "title", settings.marketTitle);
        settings.marketExplain = qnp::JsonString(market, "explain", settings.marketExplain);
        // A present list replaces the defaults even when every entry is dropped, which leaves an
        // empty market.
        if (market.isMember("list"))
            settings.market = ReadMarket(qnp::JsonArray(market, "list"));
    }

    const Json::Value& placement = qnp::JsonObject(document, "placement");
    PlacementSettings& match = settings.placement;
    // Options 0, 1, 2 and 9 start the other games; the status id plus 1
    // (a paid match) must not be one of them either.
    const int statusId = IntOr(placement, "statusid", match.statusId, 3, 254);
    if (statusId != 8 && statusId != 9)
        match.statusId = statusId;
    match.initJf = Int64Or(placement, "initjf", match.initJf, 51);
    match.roundCount = IntOr(placement, "roundcount", match.roundCount, 1, 49);
    match.energy = Int64Or(placement, "energy", match.energy, 0);
    match.aiSelf = IntOr(placement, "aiself", match.aiSelf, 1, 5);
    match.aiAdversary = IntOr(placement, "aiadversary", match.aiAdversary, 1, 5);
    match.base = Int64Or(placement, "base", match.base, 0);
    match.scoreDw = qnp::JsonString(placement, "scoredw", match.scoreDw);

    if (document.isMember("todaytask")) {
        // A present "todaytask" replaces the defaults even when empty. Entries without a name or
        // title are dropped, and a missing or non-positive round becomes 1.
        settings.tasks.clear();
        for (const Json::Value& entry : qnp::JsonArray(document, "todaytask")) {
            TaskSetting task{qnp::JsonString(entry, "name"), qnp::JsonString(entry, "title"),
                             Int64Or(entry, "round", 1, 1)};
            if (!task.name.empty() && !task.title.empty())
                settings.tasks.push_back(std::move(task));
        }
    }
    const Json::Value& singleMatch = qnp::JsonObject(document, "singlematch");
    if (!singleMatch.empty())
        settings.singleMatch = singleMatch;
    return settings;
}

GameSettings LoadGameSettings(const std::string& path, std::string& error)
{
    std::optional<std::string> text = ReadWholeFile(path);
    // The size limit is checked after the whole file is read.
    if (!text || text->size() > MAX_SETTINGS_BYTES) {
        error = "cannot read the game settings " + path;
        return DefaultGameSettings();
    }
    Json::Value document;
    std::string reason;
    // This parse exists only to report the reason; ParseGameSettings parses again. JSON that is
    // not an object passes here, and ParseGameSettings then returns the defaults without any
    // error.
    if (!qnp::ParseJson(*text, document, &reason)) {
        error = "the game settings " + path + " are not JSON: " + reason;
        return DefaultGameSettings();
    }
    return ParseGameSettings(*text);
}

// The level comes from the last piece, in list order, whose threshold is at or below the score.
// Example: "0:1,100:2,300:3" with score 150 sets 1, then 2, then skips 300, giving 2. A negative
// score, an empty list or no matching piece gives -1.
int PlacementLevelForScore(const std::string& scoreDw, int64_t score)
{
    if (score < 0)
        return -1;
    int level = -1;
    size_t start = 0;
    // Testing start against the size lets a trailing empty piece after a final comma be looked at
    // and skipped. The loop ends at the break once no comma remains.
    while (start <= scoreDw.size()) {
        size_t comma = scoreDw.find(',', start);
        const std::string piece =
            scoreDw.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = piece.find(':');
        if (colon != std::string::npos && piece.find(':', colon + 1) == std::string::npos && colon > 0 &&
            colon + 1 < piece.size()) {
            const long threshold = std::atol(piece.substr(0, colon).c_str());
            if (threshold <= score)
                level = static_cast<int>(std::atol(piece.substr(colon + 1).c_str()));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return level;
}
