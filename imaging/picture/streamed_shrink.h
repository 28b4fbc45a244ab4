#pragma once
// Shrinking a JPEG or PNG picture by area averaging while it is decoded, row by row,
// without ever holding the whole picture: the same pixels as the whole
// picture's IncreaseBpp(24), RotateRight (when asked) and Resample with
// method 0, when that resample is an area average.
//
// It lives beside Resample, not in convert/ (which only decides when to use
// it): it is the same rule and shares its plan (area_plan.h), and in one
// room the two are changed together and stay equal to the bit.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "raster.h"

namespace picarta {

// The shrink of one picture: a quarter turn clockwise first or not, then the
// area average to width x height. Both sides must be smaller than those of
// the (turned) picture.
struct ShrinkTarget {
    bool turn = false;
    uint32_t width = 0, height = 0;
};

// The area average of a width x height picture whose rows come one at a
// time, top row first, each `channels` bytes a pixel (1: grey, taken as
// red = green = blue; 3: red, green, blue). The sums of the rule do not
// depend on the order in which the source pixels arrive, only on each one's
// weights, so each row is weighed by its place counted from the bottom (and,
// turned, each row is a column of the turned picture) and added in at once.
// Holds two accumulator lines of the destination and one line of 16-bit sums.
class StreamedAreaAverage {
public:
    // `dest` must be a 24-bit picture of the target's size; it is written as
    // destination lines complete. Throws std::bad_alloc.
    StreamedAreaAverage(uint32_t width, uint32_t height, uint32_t channels, bool turn,
                        RasterImage& dest);
    // The next row from the top: width x channels bytes.
    void addRow(const uint8_t* row);
    // After the last row: writes what is still gathered.
    void finish();

private:
    // A run of source pixels of one row lying wholly in one destination
    // pixel of its line, then possibly one pixel split with the next.
    struct Segment {
        uint32_t begin, end;  // the unsplit run [begin, end), pixel positions in the row
        uint32_t splitAt;     // the split pixel's position, when passed >= 0
        int64_t passed;       // its thousandths passed on; -1: no split pixel
        size_t here, next;    // accumulator offsets of the destination pixel and the next
    };
    template <uint32_t CHANNELS, typename Value>
    void addLine(const Value* values, int64_t along, int64_t* into, int64_t* intoNext) const;
    void addLine(const uint8_t* values, int64_t along, int64_t* into, int64_t* intoNext) const;
    void weighPending();
    void emit(int64_t level);

    uint32_t width_, height_, channels_;
    bool turn_;
    RasterImage& dest_;
    uint32_t newAlong_ = 0, newAcross_ = 0;  // destination lines, and pixels in a line
    int64_t divisor_ = 1;
    std::vector<int32_t> alongSplit_;  // split of each source row, by its index from the bottom
    std::vector<Segment> segments_;
    std::vector<int64_t> current_, below_;  // destination lines level_ and level_ - 1
    std::vector<uint16_t> pending_;         // plain sums of unsplit rows not yet weighed in
    uint32_t pendingRows_ = 0;
    uint32_t nextRow_ = 0;  // from the top
    int64_t level_ = 0;     // the destination line the rows now coming add to
};

// Decides the shrink once a picture's decoded size is known; false declines.
using ShrinkPlanner = std::function<bool(uint32_t width, uint32_t height, ShrinkTarget& target)>;

// Decodes the JPEG stream in `data` and shrinks it as its rows come, by the
// target `plan` gives: `out` becomes what Picture::LoadFromMemory (format
// detection), IncreaseBpp(24), RotateRight when target.turn and
// Resample(target.width, target.height, 0) give, resolution included (no
// alpha channel: the decoded rows' alpha is not kept). False
// when `data` is not a JPEG stream, `plan` declined, the target is not an
// area-averaging shrink, the picture is over the picture limit or the stream
// cannot be decoded; `out` is then left alone and `error` says why (empty
// when the plan declined or the data is no JPEG).
// The decode may use up to `threads` threads, the calling one included.
bool shrinkJpegStreamed(std::span<const uint8_t> data, const ShrinkPlanner& plan,
                        RasterImage& out, std::string& error, unsigned threads = 1);
// The same for a PNG file; interlaced files are declined (error empty), and
// so is anything that is no PNG file.
bool shrinkPngStreamed(std::span<const uint8_t> data, const ShrinkPlanner& plan,
                       RasterImage& out, std::string& error);

}  // namespace picarta
