// CPlayerList's table users: who sits at or watches the own table.

#include "client/main/CPlayerList.h"

#include "qnp/json_helpers.h"

#include <algorithm>

namespace {

constexpr int64_t OnlookerStatus = 2;
// These are the keys UpdateTableUserStats copies into both kept copies of an entry.
constexpr const char* StatsKeys[] = {"dw", "jf", "win", "lose", "draw", "tbstatus"};

uint32_t EntryUid(const Json::Value& entry)
{
    // A missing uid reads as 0, and only the low 32 bits of the value are kept, so -1 becomes
    // 0xFFFFFFFF.
    return static_cast<uint32_t>(qnp::JsonInt64(entry, "uid", 0));
}

bool IsOnlooker(const Json::Value& entry)
{
    return qnp::JsonInt64(entry, "status", 0) == OnlookerStatus;
}

bool IsTableSeat(int64_t seat)
{
    return seat >= 0 && seat <= 3;
}

}  // namespace

std::string CPlayerList::GetTableUserName(uint32_t uid) const
{
    for (const Json::Value& entry : m_TableUsers) {
        if (EntryUid(entry) == uid)
            return qnp::JsonString(entry, "name");
    }
    return {};
}

int CPlayerList::RemoveTableUser(uint32_t uid)
{
    const auto found = std::find_if(m_TableUsers.begin(), m_TableUsers.end(),
                                    [uid](const Json::Value& entry) { return EntryUid(entry) == uid; });
    if (found == m_TableUsers.end())
        return -1;
    // The entry is copied before the erase, because erasing invalidates the iterator it is read
    // through.
    const Json::Value entry = *found;
    m_TableUsers.erase(found);
    const int64_t seat = qnp::JsonInt64(entry, "sit", 0);
    // Onlookers and seats outside 0..3 leave the seat arrays alone; a seated entry with no sit
    // reads as seat 0.
    if (IsOnlooker(entry) || !IsTableSeat(seat))
        return -1;
    const int view = SeatToView(static_cast<int>(seat));
    if (view < 0 || view > 3)
        return -1;
    m_SeatAiLevel[view] = 0;
    m_SeatUid[view] = 0;
    return view;
}

void CPlayerList::PutTableUser(const Json::Value& message)
{
    if (!message.isObject())
        return;
    const uint32_t uid = EntryUid(message);
    // Removing the entry first keeps one list entry per uid, and on a seat change it clears the
    // old view seat before the new one is set.
    RemoveTableUser(uid);
    // The map entry is overwritten, so it always holds the latest message for uid.
    m_TableUserMap[uid] = message;
    if (IsOnlooker(message)) {
        m_TableUsers.push_back(message);
    } else {
        // Inserting before the first onlooker keeps seated entries ahead of onlookers; when there
        // is no onlooker, find_if gives end and the entry is appended.
        const auto firstOnlooker = std::find_if(m_TableUsers.begin(), m_TableUsers.end(), IsOnlooker);
        m_TableUsers.insert(firstOnlooker, message);
    }
    const int64_t seat = qnp::JsonInt64(message, "sit", 0);
    if (!IsTableSeat(seat))
        return;
    const int view = SeatToView(static_cast<int>(seat));
    if (view >= 0 && view <= 3)
        m_SeatUid[view] = uid;
}

void CPlayerList::UpdateTableUserStats(const Json::Value& message)
{
    const uint32_t uid = EntryUid(message);
    const auto update = [&message](Json::Value& entry) {
        // Every stats key is written, and a key missing from the message becomes 0, so a partial
        // message zeroes the others.
        for (const char* key : StatsKeys)
            entry[key] = Json::Int64(qnp::JsonInt64(message, key, 0));
    };
    // Both the kept map record and the list entry are updated, so GetTableUser and the list agree.
    if (const auto kept = m_TableUserMap.find(uid); kept != m_TableUserMap.end())
        update(kept->second);
    for (Json::Value& entry : m_TableUsers) {
        if (EntryUid(entry) == uid) {
            update(entry);
            // Only the first match is updated; PutTableUser keeps one list entry per uid.
            break;
        }
    }
}

void CPlayerList::SetTableUserStatus(uint32_t uid, int64_t value)
{
    // Changes the same two places as UpdateTableUserStats, but only tbstatus; an unknown uid
    // changes nothing.
    if (const auto kept = m_TableUserMap.find(uid); kept != m_TableUserMap.end())
        kept->second["tbstatus"] = Json::Int64(value);
    for (Json::Value& entry : m_TableUsers) {
        if (EntryUid(entry) == uid) {
            entry["tbstatus"] = Json::Int64(value);
            break;
        }
    }
}
