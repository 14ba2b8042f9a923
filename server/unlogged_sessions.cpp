#include "server/unlogged_sessions.h"

#include <algorithm>

CUnloggedSessions::Admission CUnloggedSessions::Admit(const std::string& address) const
{
    const size_t fromAddress = CountFrom(address);
    if (fromAddress >= m_MaxPerAddress)
        return {};
    if (m_Count < m_MaxInAll)
        return {true, 0};
    const std::deque<uint64_t>* most = nullptr;
    // Between addresses holding as many, the one with the oldest session.
    for (const auto& [holder, ids] : m_ByAddress)
        if (!most || ids.size() > most->size() || (ids.size() == most->size() && ids.front() < most->front()))
            most = &ids;
    if (!most || most->size() <= fromAddress)
        return {};
    return {true, most->front()};
}

void CUnloggedSessions::Add(const std::string& address, uint64_t id)
{
    m_ByAddress[address].push_back(id);
    ++m_Count;
}

void CUnloggedSessions::Remove(const std::string& address, uint64_t id)
{
    auto found = m_ByAddress.find(address);
    if (found == m_ByAddress.end())
        return;
    std::deque<uint64_t>& ids = found->second;
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end())
        return;
    ids.erase(at);
    --m_Count;
    if (ids.empty())
        m_ByAddress.erase(found);
}

size_t CUnloggedSessions::CountFrom(const std::string& address) const
{
    auto found = m_ByAddress.find(address);
    return found == m_ByAddress.end() ? 0 : found->second.size();
}
