/*
 * Keeps the renderer's sampled rows of stretched quads as entries matched by exact key equality
 * and by origin. On a miss in Find, the caller calls Add, fills the new entry row by row with
 * AddRow, then calls Filled so its samples count against the budget. EndFrame drops every entry
 * the frame did not touch and advances the frame counter, so a scene at rest keeps its entries and
 * a changed one sheds them.
 */
#include "platform/hge/stretchcache.h"

#include <algorithm>
#include <cstring>

namespace hgecore {

bool CStretchCache::CKey::operator==(const CKey& other) const
{
    // The sixteen corner doubles must match bit for bit, not merely compare equal as numbers.
    return m_Generation == other.m_Generation && m_FrameWidth == other.m_FrameWidth
        && m_FrameHeight == other.m_FrameHeight && m_First == other.m_First && m_Count == other.m_Count
        && std::memcmp(m_Corners, other.m_Corners, sizeof m_Corners) == 0;
}

void CStretchCache::CEntry::AddRow(int y, int column, const uint32_t* samples, int count)
{
    // The first row added fixes m_FirstRow, and later rows are expected in increasing y so that
    // index r stays row m_FirstRow + r.
    if (m_Columns.empty())
        m_FirstRow = y;
    // Rows without a span in between keep their place with no samples.
    while (m_FirstRow + int(m_Columns.size()) < y) {
        m_Columns.push_back(0);
        m_Counts.push_back(0);
        m_Offsets.push_back(m_Samples.size());
        m_OpaqueBegin.push_back(0);
        m_OpaqueEnd.push_back(0);
    }
    m_Columns.push_back(column);
    m_Counts.push_back(count);
    m_Offsets.push_back(m_Samples.size());
    m_Samples.insert(m_Samples.end(), samples, samples + count);
    // The longest run of alpha-255 samples wins, the first of equal ones since the test is strict.
    // Example: alphas 255,255,0,255,255 give [0, 2). A row with none gives [0, 0).
    int begin = 0, end = 0;
    for (int i = 0; i < count;) {
        if (samples[i] >> 24 != 255) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < count && samples[i] >> 24 == 255)
            ++i;
        if (i - start > end - begin) {
            begin = start;
            end = i;
        }
    }
    m_OpaqueBegin.push_back(begin);
    m_OpaqueEnd.push_back(end);
}

CStretchCache::CKey CStretchCache::MakeKey(uint64_t generation, int frameWidth, int frameHeight, const hgeQuad& quad,
                                           int first, int count, int originX, int originY)
{
    CKey key;
    key.m_Generation = generation;
    key.m_FrameWidth = frameWidth;
    key.m_FrameHeight = frameHeight;
    key.m_First = first;
    key.m_Count = count;
    for (int k = 0; k < 4; ++k) {
        // Exact: a float less a whole number fits a double.
        key.m_Corners[4 * k] = double(quad.v[k].x) - originX;
        key.m_Corners[4 * k + 1] = double(quad.v[k].y) - originY;
        key.m_Corners[4 * k + 2] = quad.v[k].tx;
        key.m_Corners[4 * k + 3] = quad.v[k].ty;
    }
    return key;
}

const CStretchCache::CEntry* CStretchCache::Find(const CKey& key, int originX, int originY, bool movable)
{
    for (const std::unique_ptr<CEntry>& entry : m_Entries) {
        if (entry->m_Key == key
            && ((movable && entry->m_Whole) || (entry->m_OriginX == originX && entry->m_OriginY == originY))) {
            entry->m_LastFrame = m_Frame;
            return entry.get();
        }
    }
    return nullptr;
}

CStretchCache::CEntry* CStretchCache::Add(const CKey& key, int originX, int originY, bool whole, size_t pixels)
{
    // Only samples already reported by Filled are in m_Kept; the estimate is checked against what
    // is left.
    if (m_Kept + pixels > m_Budget)
        return nullptr;
    auto entry = std::make_unique<CEntry>();
    entry->m_Key = key;
    entry->m_OriginX = originX;
    entry->m_OriginY = originY;
    entry->m_Whole = whole;
    ++m_Added;
    entry->m_LastFrame = m_Frame;
    // The estimate only reserves room; the real count is what AddRow appends.
    entry->m_Samples.reserve(pixels);
    m_Entries.push_back(std::move(entry));
    return m_Entries.back().get();
}

void CStretchCache::Filled(const CEntry& entry)
{
    // The actual sample count is charged, which may differ from the estimate passed to Add.
    m_Kept += entry.m_Samples.size();
}

void CStretchCache::EndFrame()
{
    // Find and Add stamp m_LastFrame with the current frame, so any other stamp means the frame
    // ending did not use the entry.
    const auto unused = [this](const std::unique_ptr<CEntry>& entry) { return entry->m_LastFrame != m_Frame; };
    // Their samples leave m_Kept before the entries are erased.
    for (const std::unique_ptr<CEntry>& entry : m_Entries) {
        if (unused(entry))
            m_Kept -= entry->m_Samples.size();
    }
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), unused), m_Entries.end());
    // After this step every surviving entry counts as unused until Find marks it again in the new
    // frame.
    ++m_Frame;
}

void CStretchCache::Clear()
{
    // m_Frame and m_Added are left as they are.
    m_Entries.clear();
    m_Kept = 0;
}

} // namespace hgecore
