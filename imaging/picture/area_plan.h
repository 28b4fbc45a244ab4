#pragma once
// The pieces of the area-averaging rule that the resample of a whole picture
// and the shrink of rows as they are decoded share.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picarta::area {

// Which destination index each source index of one axis adds to, and the
// thousandths it passes on to the next destination index when it straddles
// a boundary (-1 when it lies wholly in one). Indices past the last
// destination index go to a spill slot at destSize, which is never written
// out.
struct AreaPlan {
    std::vector<uint32_t> dest;
    std::vector<int32_t> split;
};

// The plan of one axis of sourceSize indices shrunk by `scale` to destSize.
AreaPlan areaPlan(uint32_t sourceSize, float scale, uint32_t destSize);

// sum[i] += in[i] for i < count.
void addRow(uint16_t* __restrict sum, const uint8_t* __restrict in, size_t count);

// Plain sums of this many rows of 255 still fit 16 bits.
inline constexpr uint32_t MAX_PENDING_ROWS = 257;

}  // namespace picarta::area
