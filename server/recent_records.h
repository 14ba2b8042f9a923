#pragma once
// CRecentRecords: records by key, at most a set count of them. Each record
// is ordered by when it was last touched. A new key at the limit takes the
// place of the record touched longest ago only when its owner says that
// record may go; else the new key gets no record.
//
// Thread affinity: none of its own (its owner's).

#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <utility>

template <typename Key, typename Value>
class CRecentRecords {
public:
    explicit CRecentRecords(size_t limit) : m_Limit(limit < 1 ? 1 : limit) {}

    // The record of key, or null; its place in the order stays.
    Value* Find(const Key& key)
    {
        auto found = m_Index.find(key);
        return found == m_Index.end() ? nullptr : &found->second->second;
    }
    // The record of key, made (empty) when missing, now the newest; null
    // when it is missing and the limit is reached while mayGo says the
    // record touched longest ago is still needed.
    template <typename MayGo>
    Value* Touch(const Key& key, MayGo mayGo)
    {
        if (auto found = m_Index.find(key); found != m_Index.end()) {
            m_Order.splice(m_Order.begin(), m_Order, found->second);
            return &found->second->second;
        }
        if (m_Order.size() >= m_Limit) {
            if (!mayGo(m_Order.back().second))
                return nullptr;
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
        m_Order.emplace_front(key, Value{});
        m_Index.emplace(key, m_Order.begin());
        return &m_Order.front().second;
    }
    void Erase(const Key& key)
    {
        if (auto found = m_Index.find(key); found != m_Index.end()) {
            m_Order.erase(found->second);
            m_Index.erase(found);
        }
    }
    template <typename Passed>
    void EraseIf(Passed passed)
    {
        for (auto record = m_Order.begin(); record != m_Order.end();) {
            if (passed(record->second)) {
                m_Index.erase(record->first);
                record = m_Order.erase(record);
            } else {
                record = std::next(record);
            }
        }
    }
    // Erases records from the one touched longest ago on, as long as
    // passed says each may go; stops at the first that may not. Owners
    // whose records pass in the order they were touched forget them with
    // this one at a time, never walking them all.
    template <typename Passed>
    void EraseOldestWhile(Passed passed)
    {
        while (!m_Order.empty() && passed(m_Order.back().second)) {
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
    }
    // Whether Touch would make a record for a new key now.
    template <typename MayGo>
    bool HasPlace(MayGo mayGo) const
    {
        return m_Order.size() < m_Limit || mayGo(m_Order.back().second);
    }
    size_t Size() const { return m_Order.size(); }

private:
    using Order = std::list<std::pair<Key, Value>>;
    const size_t m_Limit;
    Order m_Order;  // the newest first
    std::map<Key, typename Order::iterator> m_Index;
};
