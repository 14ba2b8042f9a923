/*
 * Reads and rewrites the game-data item text and builds the tables' JSON commands. CGameDataItems
 * parses "code number" pairs into a map; MergeInto writes new values back in the text's own order.
 * Command starts each JSON object with its "proto". The builders add fields from plain values,
 * shifting room and table indexes by one through ShownNumber. RoomTablesListing splits the table
 * list into parts that begin and end the listing.
 */
#include "server/table_messages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

// Example: "dw3jf-2" gives dw 3 and jf -2. If a code appears twice, its later value wins.
CGameDataItems CGameDataItems::FromText(const std::string& text)
{
    CGameDataItems items;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at;
        while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
            ++at;
        int64_t value = 0;
        auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), value);
        // Reading stops where a code has no letters or no number after it; the items read so far
        // are kept.
        if (at == start || parsed.ec != std::errc())
            break;
        items.m_Items[text.substr(start, at - start)] = value;
        at = static_cast<size_t>(parsed.ptr - text.data());
    }
    return items;
}

std::string CGameDataItems::MergeInto(const std::string& text) const
{
    std::vector<std::string> codes;
    size_t at = 0;
    // The codes are scanned with the same letters, optional minus and digits shape, so they come
    // out in the text's order, duplicates included.
    while (at < text.size()) {
        size_t start = at;
        while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == start)
            break;
        codes.push_back(text.substr(start, at - start));
        if (at < text.size() && text[at] == '-')
            ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // Example: text "dw3jf-2" with items jf 5 and en 1 gives "dw3jf5en1".
    const CGameDataItems original = FromText(text);
    std::string merged;
    for (const std::string& code : codes)
        merged += code + std::to_string(m_Items.count(code) ? Get(code) : original.Get(code));
    // Items the text lacks are appended in the map's key order.
    for (const auto& [code, value] : m_Items)
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            merged += code + std::to_string(value);
    return merged;
}

int64_t CGameDataItems::Get(const std::string& code) const
{
    auto found = m_Items.find(code);
    return found == m_Items.end() ? 0 : found->second;
}

namespace {

Json::Value Command(const char* proto)
{
    Json::Value command(Json::objectValue);
    command["proto"] = proto;
    return command;
}

void PutStatistics(Json::Value& command, const CGameDataItems& data, int tableStatus)
{
    // The item codes "wi", "lo" and "dr" go out under the longer field names.
    command["dw"] = static_cast<Json::Int64>(data.Get("dw"));
    command["jf"] = static_cast<Json::Int64>(data.Get("jf"));
    command["win"] = static_cast<Json::Int64>(data.Get("wi"));
    command["lose"] = static_cast<Json::Int64>(data.Get("lo"));
    command["draw"] = static_cast<Json::Int64>(data.Get("dr"));
    command["tbstatus"] = tableStatus;
}

}  // namespace

int ShownNumber(int index)
{
    return index + 1;
}

std::string TableCaption(int index)
{
    return "牌桌 " + std::to_string(ShownNumber(index));
}

Json::Value JoinRoomJson(int room)
{
    Json::Value command = Command("join_room");
    command["idx"] = ShownNumber(room);
    return command;
}

Json::Value JoinTableJson(int table, int seat, const std::string& caption)
{
    Json::Value command = Command("join_table");
    // -1 passes through unshifted, meaning no table.
    command["idx"] = table < 0 ? -1 : ShownNumber(table);
    command["sitidx"] = seat;
    command["lookuid"] = 0;
    command["invite"] = false;
    command["name"] = caption;
    command["play"] = false;
    return command;
}

Json::Value TablePlayerJson(uint32_t uid, int status, int seat, const std::string& name, const CGameDataItems& data,
                            int tableStatus)
{
    Json::Value command = Command("tbplayer");
    command["uid"] = uid;
    command["status"] = status;
    command["sit"] = seat;
    command["name"] = name;
    PutStatistics(command, data, tableStatus);
    return command;
}

Json::Value TablePlayerUpdateJson(uint32_t uid, const CGameDataItems& data, int tableStatus)
{
    Json::Value command = Command("tbplayerupd");
    command["uid"] = uid;
    PutStatistics(command, data, tableStatus);
    command["r"] = 1;
    return command;
}

Json::Value UserTableStatusJson(uint32_t uid, int tableStatus)
{
    Json::Value command = Command("user_table_status");
    command["uid"] = uid;
    command["v"] = tableStatus;
    command["r"] = 1;
    return command;
}

Json::Value TableComputerJson(int seat, int level)
{
    Json::Value command = Command("tbai");
    command["sit"] = seat;
    command["ai"] = level;
    return command;
}

Json::Value RoomTableJson(const TableView& table)
{
    Json::Value entry(Json::objectValue);
    entry["id"] = table.id;
    entry["text"] = table.text;
    entry["status"] = table.playing ? 1 : 0;
    entry["tablecolor"] = 0;
    for (Json::ArrayIndex seat = 0; seat < 4; ++seat) {
        const TableSeatView& view = table.seats[seat];
        entry["color"][seat] = 0;
        entry["name"][seat] = view.name;
        entry["uid"][seat] = view.uid;
        // A person gives 1, a computer with a level above 0 gives 2, and an empty seat gives 0.
        entry["sex"][seat] = view.uid != 0 ? 1 : view.computerLevel > 0 ? 2 : 0;
    }
    return entry;
}

std::vector<Json::Value> RoomTablesListing(const std::vector<TableView>& tables)
{
    std::vector<Json::Value> parts;
    size_t start = 0;
    // The do-while makes one part even with no tables. With 120 tables the parts hold 50, 50 and
    // 20 tables.
    do {
        Json::Value part = Command("roomtables");
        part["type"] = parts.empty() ? "begin" : "cont";
        part["list"] = Json::Value(Json::arrayValue);
        const size_t end = std::min(tables.size(), start + MAX_ROOM_TABLES_PART);
        for (size_t i = start; i < end; ++i)
            part["list"].append(RoomTableJson(tables[i]));
        parts.push_back(std::move(part));
        start = end;
    } while (start < tables.size());
    // A single part, which covers 0 to 50 tables, stays "begin" and is followed by an empty "end".
    // With more parts, the last one is renamed "end".
    if (parts.size() == 1) {
        Json::Value end = Command("roomtables");
        end["type"] = "end";
        end["list"] = Json::Value(Json::arrayValue);
        parts.push_back(std::move(end));
    } else {
        parts.back()["type"] = "end";
    }
    return parts;
}

Json::Value RoomTableUpdateJson(const TableView& table)
{
    Json::Value command = Command("roomtables");
    command["type"] = "update";
    command["list"].append(RoomTableJson(table));
    return command;
}
