#pragma once
// The markers of a JPEG as the threaded decode takes it apart: its frame,
// its scans with where their data lies, its quantizers, and the stretches of
// the stream in order. Only what that decode takes is read: one Huffman
// frame (progressive, baseline or extended sequential) of 8-bit samples and
// at most three components, quantizers all defined before the first scan,
// no JFIF marker after it, an end marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace picarta {

inline constexpr size_t FRAME_COMPONENTS_TAKEN = 3;
inline constexpr int COEFFICIENTS = 64;

// Scans count coefficients in zigzag order; blocks hold them row by row.
inline constexpr int NATURAL_ORDER[COEFFICIENTS] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct FrameComponent {
    uint8_t id = 0, h = 1, v = 1;
    uint8_t quantizerTable = 0;
};

struct Scan {
    std::vector<int> components;  // indexes into the frame's components
    std::vector<uint8_t> dcTables, acTables;  // per component of the scan
    int ss = 0, se = 0;           // the coefficients it refines
    int ah = 0, al = 0;           // successive approximation: bit before, bit now
    size_t dataBegin = 0, dataEnd = 0;  // its entropy-coded data in the stream
    size_t bytes() const { return dataEnd - dataBegin; }
};

// A stretch of the stream: the frame header, a scan (its header and data),
// or anything else as it is (tables, restart interval, comments,
// application data, the end marker).
struct Piece {
    size_t begin = 0, end = 0;
    int scan = -1;
    bool frame = false;
};

struct Layout {
    bool progressive = true;  // else sequential
    uint32_t width = 0, height = 0;
    std::vector<FrameComponent> components;
    std::vector<Scan> scans;
    std::vector<Piece> pieces;
    uint8_t maxH = 1, maxV = 1;
    // Quantizers by table number, in natural order.
    uint16_t quantizers[4][COEFFICIENTS] = {};
    bool quantizerDefined[4] = {};
};

// The stream's layout, or nothing when it is not a stream the threaded
// decode takes.
std::optional<Layout> readLayout(std::span<const uint8_t> data);

inline uint32_t divideUp(uint64_t value, uint64_t by) { return uint32_t((value + by - 1) / by); }

// Samples of component `c` across the picture, and down `height` rows of it.
inline uint32_t componentWidth(const Layout& layout, size_t c) {
    return divideUp(uint64_t(layout.width) * layout.components[c].h, layout.maxH);
}
inline uint32_t componentHeight(const Layout& layout, size_t c, uint32_t height) {
    return divideUp(uint64_t(height) * layout.components[c].v, layout.maxV);
}

}  // namespace picarta
