// CPlayerList's lookups for the seat texts and the match panel: the room's
// per-level colour, name and computer-level tables, the table users' records
// and the lowest level among the ready users.

#include "client/main/CPlayerList.h"

#include "qnp/json_helpers.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t ReadyStatus = 1;

template <typename Value>
const Value* FindEntry(const std::map<int, std::map<int, Value>>& table, int level, int index)
{
    auto row = table.find(level);
    if (row == table.end())
        return nullptr;
    auto entry = row->second.find(index);
    return entry == row->second.end() ? nullptr : &entry->second;
}

}  // namespace

int64_t CPlayerList::GetRoomColour(int level, int index) const
{
    const uint32_t* colour = FindEntry(m_LevelColors, level, index);
    return colour ? static_cast<int64_t>(*colour) : -1;
}

int CPlayerList::LowestReadyLevel() const
{
    int64_t lowest = std::numeric_limits<int64_t>::max();
    bool found = false;
    for (const Json::Value& entry : m_TableUsers) {
        const Json::Value& level = qnp::JsonMember(entry, "dw");
        if (qnp::JsonInt64(entry, "status", 0) != ReadyStatus || !qnp::JsonIsInteger(level))
            continue;
        found = true;
        lowest = std::min(lowest, level.asInt64());
    }
    if (!found)
        return -1;
    // A level is a byte; anything beyond int reads as its nearest int.
    return static_cast<int>(std::clamp<int64_t>(lowest, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

bool CPlayerList::GetTableUser(uint32_t uid, Json::Value& record) const
{
    auto found = m_TableUserMap.find(uid);
    if (found == m_TableUserMap.end())
        return false;
    record = found->second;
    return true;
}

std::wstring CPlayerList::GetAiName(int level, int seat) const
{
    const std::wstring* name = FindEntry(m_LevelNames, level, seat);
    return name ? *name : std::wstring();
}

int CPlayerList::GetAiLevel(int level, int seat) const
{
    const int* value = FindEntry(m_LevelValues, level, seat);
    return value ? *value : 0;
}
