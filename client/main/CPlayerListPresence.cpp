// CPlayerList's lobby presence: arrivals, departures and online lists.

#include "client/main/CPlayerList.h"

#include <algorithm>

namespace {

// The record name up to its first NUL, or the whole string when it holds no NUL.
std::string RecordName(const CPlayer& player)
{
    const std::string& name = player.m_Info.username;
    return name.substr(0, name.find('\0'));
}

// Erase-remove drops every copy of uid, not only the first.
void RemoveAll(std::vector<uint32_t>& order, uint32_t uid)
{
    order.erase(std::remove(order.begin(), order.end(), uid), order.end());
}

}  // namespace

std::string CPlayerList::UserLeave(const qnp::CGameUserLeave& message)
{
    // Any other option leaves the order and the record unchanged.
    if (message.option != 0)
        return {};
    CPlayer* player = GetOrCreatePlayer(message.uid);
    if (!player)
        return {};
    RemoveAll(m_Order, message.uid);
    return RecordName(*player);
}

std::string CPlayerList::UserEnter(const qnp::CGameUserEnter& message)
{
    if (message.option != 0)
        return {};
    CPlayer* player = GetOrCreatePlayer(message.uid);
    if (!player)
        return {};
    // The uid is removed and then appended, so a returning player appears once, at the end, with
    // the newest serial.
    player->m_Serial = ++m_SerialCounter;
    RemoveAll(m_Order, message.uid);
    m_Order.push_back(message.uid);
    return RecordName(*player);
}

void CPlayerList::UserOnline(const qnp::CGameUserOnline& message)
{
    // Without the replace bit, the list is extended and serials continue from the counter.
    if ((message.option & qnp::CGameUserOnline::OPTION_REPLACE) != 0) {
        m_Order.clear();
        m_SerialCounter = 0;
    }
    // At most MAX_COUNT entries are read, whatever count says.
    const size_t count = std::min<size_t>(message.count, qnp::CGameUserOnline::MAX_COUNT);
    for (size_t i = 0; i < count; ++i) {
        CPlayer* player = GetOrCreatePlayer(message.uids[i]);
        if (!player)
            continue;
        player->m_Rank = static_cast<int>(message.values[i]);
        player->m_Status = message.states[i];
        player->m_Serial = ++m_SerialCounter;
        // The uid is appended without removing an earlier copy, so a uid listed twice appears
        // twice in m_Order.
        m_Order.push_back(message.uids[i]);
    }
}
