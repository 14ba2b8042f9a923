/*
 * Sums a prop's gift and buy counts in 64 bits, then clamps the sum to int, so two counts near the
 * limit give int's maximum instead of wrapping.
 */
#include "client/main/CPlayerList.h"

#include <algorithm>
#include <limits>

int CPlayerList::GetPropCount(const std::string& name) const
{
    int64_t total = 0;
    for (const char* suffix : {"_gift", "_buy"}) {
        const auto found = m_PropCounts.find(name + suffix);
        if (found != m_PropCounts.end())
            total += found->second;
    }
    // Two large counts do not wrap around.
    return static_cast<int>(std::clamp<int64_t>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
