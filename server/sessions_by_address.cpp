/*
 * Keeps a deque of ids per address and a running total. Remove erases an address once its deque
 * empties, so ByAddress lists only addresses that still hold sessions, and CountFrom returns 0 for
 * unknown ones.
 */
#include "server/sessions_by_address.h"

#include <algorithm>

void CSessionsByAddress::Add(const std::string& address, uint64_t id)
{
    m_ByAddress[address].push_back(id);
    ++m_Count;
}

void CSessionsByAddress::Remove(const std::string& address, uint64_t id)
{
    auto found = m_ByAddress.find(address);
    if (found == m_ByAddress.end())
        return;
    Ids& ids = found->second;
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end())
        return;
    ids.erase(at);
    --m_Count;
    if (ids.empty())
        m_ByAddress.erase(found);
}

size_t CSessionsByAddress::CountFrom(const std::string& address) const
{
    auto found = m_ByAddress.find(address);
    return found == m_ByAddress.end() ? 0 : found->second.size();
}
