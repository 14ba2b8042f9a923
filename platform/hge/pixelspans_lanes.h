#pragma once
// What the vector versions of the span loops share (pixelspans_sse2.cpp,
// pixelspans_avx2.cpp): the range of coordinates their 32-bit lanes take.

#include <cstdint>
#include <cstdlib>

namespace hgecore {

// The largest 16.16 coordinate the 32-bit lanes take: beyond it a span is
// sampled by the plain version.
constexpr int64_t MaximumLaneCoordinate = int64_t(1) << 30;

// Both ends of the span start + i * step, i < count, within the lanes' range.
inline bool FitsLanes(int64_t start, int64_t step, int count)
{
    int64_t end = start + step * (count - 1);
    return std::llabs(start) < MaximumLaneCoordinate && std::llabs(end) < MaximumLaneCoordinate;
}

} // namespace hgecore
