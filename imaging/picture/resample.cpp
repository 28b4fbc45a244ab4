// Resampling: point, bilinear, area averaging and cubic B-spline.
//
// The arithmetic below is deliberate down to the type of every temporary: the
// converted pictures must come out byte for byte the same on every compiler
// and CPU, so factors are single precision, sample positions double, blends
// and kernel weights float, and area sums 64-bit integers. Rows are counted
// from the bottom edge throughout; that decides which source rows are sampled.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <new>
#include <string>
#include <vector>

#include "area_plan.h"
#include "picture.h"

namespace picarta {

namespace area {

// The running bound starts at scale - 1 and grows by scale (in double) at each
// split. Sending the indices past the last destination index to the spill
// slot is how a last column or row whose bound lies beyond the edge keeps
// only what it gathered.
AreaPlan areaPlan(uint32_t sourceSize, float scale, uint32_t destSize) {
    AreaPlan plan;
    plan.dest.resize(sourceSize);
    plan.split.assign(sourceSize, -1);
    double bound = double(scale) - 1.0;
    uint32_t current = 0;
    for (uint32_t i = 0; i < sourceSize; ++i) {
        plan.dest[i] = std::min(current, destSize);
        if (double(i) >= bound) {
            const double passed = std::trunc((double(i) - bound) * 1000.0);
            plan.split[i] = int32_t(std::clamp(passed, 0.0, 1000.0));
            bound += double(scale);
            ++current;
        }
    }
    return plan;
}

// Sixteen values at a time (SSE2 is part of every build).
void addRow(uint16_t* __restrict sum, const uint8_t* __restrict in, size_t count) {
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i* low = reinterpret_cast<__m128i*>(sum + i);
        __m128i* high = reinterpret_cast<__m128i*>(sum + i + 8);
        _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(bytes, zero)));
    }
    for (; i < count; ++i) sum[i] = uint16_t(sum[i] + in[i]);
}

}  // namespace area

namespace {

// Maps a row counted from the bottom to its place in the top-first storage.
inline uint32_t storedRow(uint32_t height, uint32_t rowFromBottom) {
    return height - 1 - rowFromBottom;
}

inline uint8_t toChannel(float value) {
    // Truncation, not rounding; the clamp only guards against float noise.
    const float t = std::trunc(value);
    return uint8_t(std::clamp(t, 0.0f, 255.0f));
}

// Source index trunc(i * scale) for each destination index i. The product is
// exact in double; the clamp only matters for pictures wider than 2^24.
std::vector<uint32_t> pointIndices(uint32_t destSize, float scale, uint32_t sourceSize) {
    std::vector<uint32_t> indices(destSize);
    for (uint32_t i = 0; i < destSize; ++i) {
        const double position = double(i) * double(scale);
        indices[i] = std::min(uint32_t(position), sourceSize - 1);
    }
    return indices;
}

// Point sampling of whatever one-byte-per-pixel plane `source` holds (indices
// or alpha), or of 24-bit pixels when bytesPerPixel is 3.
void pointSample(const uint8_t* source, uint32_t width, uint32_t height, size_t bytesPerPixel,
                 uint8_t* dest, uint32_t newWidth, uint32_t newHeight, float xs, float ys) {
    const std::vector<uint32_t> columns = pointIndices(newWidth, xs, width);
    const std::vector<uint32_t> rows = pointIndices(newHeight, ys, height);
    for (uint32_t y = 0; y < newHeight; ++y) {
        const uint8_t* in = source + size_t(storedRow(height, rows[y])) * width * bytesPerPixel;
        uint8_t* out = dest + size_t(storedRow(newHeight, y)) * newWidth * bytesPerPixel;
        for (uint32_t x = 0; x < newWidth; ++x) {
            const uint8_t* pixel = in + size_t(columns[x]) * bytesPerPixel;
            for (size_t k = 0; k < bytesPerPixel; ++k) out[size_t(x) * bytesPerPixel + k] = pixel[k];
        }
    }
}

// One axis of a bilinear resample: the two source indices and the float
// weights of each destination index.
struct LinearTap {
    uint32_t i0, i1;
    float d, oneMinusD;
};

std::vector<LinearTap> linearTaps(uint32_t destSize, float scale, uint32_t sourceSize) {
    std::vector<LinearTap> taps(destSize);
    for (uint32_t i = 0; i < destSize; ++i) {
        const double position = double(i) * double(scale);
        const double whole = std::trunc(position);
        const uint32_t i0 = std::min(uint32_t(whole), sourceSize - 1);
        const float d = float(position - whole);
        taps[i] = {i0, std::min(i0 + 1, sourceSize - 1), d, 1.0f - d};
    }
    return taps;
}

void bilinear(const RasterImage& source, RasterImage& dest, float xs, float ys) {
    const std::vector<LinearTap> columns = linearTaps(dest.width, xs, source.width);
    const std::vector<LinearTap> rows = linearTaps(dest.height, ys, source.height);
    for (uint32_t y = 0; y < dest.height; ++y) {
        const LinearTap& ty = rows[y];
        const uint8_t* lower = source.row(storedRow(source.height, ty.i0));
        const uint8_t* upper = source.row(storedRow(source.height, ty.i1));
        uint8_t* out = dest.row(storedRow(dest.height, y));
        for (uint32_t x = 0; x < dest.width; ++x) {
            const LinearTap& tx = columns[x];
            const size_t c0 = size_t(tx.i0) * 3, c1 = size_t(tx.i1) * 3;
            for (size_t k = 0; k < 3; ++k) {
                const float p00 = lower[c0 + k], p10 = lower[c1 + k];
                const float p01 = upper[c0 + k], p11 = upper[c1 + k];
                const float a = p00 * ty.oneMinusD + p01 * ty.d;
                const float b = p10 * ty.oneMinusD + p11 * ty.d;
                out[size_t(x) * 3 + k] = toChannel(a * tx.oneMinusD + b * tx.d);
            }
        }
    }
}

// The source columns that add to one destination column: a run of columns
// lying wholly in it, then possibly one column split with the next.
struct ColumnSegment {
    uint32_t begin, end;  // the unsplit run [begin, end)
    int64_t passed;       // thousandths of column `end` passed on; -1: no split column
    size_t here, right;   // accumulator offsets of the column and the next
};

std::vector<ColumnSegment> columnSegments(const area::AreaPlan& columns, uint32_t newWidth) {
    std::vector<ColumnSegment> segments;
    const uint32_t width = uint32_t(columns.dest.size());
    uint32_t x = 0;
    while (x < width) {
        const uint32_t dest = columns.dest[x];
        ColumnSegment segment{x, x, -1, size_t(dest) * 3,
                              size_t(std::min(dest + 1, newWidth)) * 3};
        while (x < width && columns.dest[x] == dest && columns.split[x] < 0) ++x;
        segment.end = x;
        if (x < width && columns.dest[x] == dest) {
            segment.passed = columns.split[x];
            ++x;
        }
        segments.push_back(segment);
    }
    return segments;
}

// Area averaging in thousandths of a pixel, one pass over the source rows from
// the bottom up, with two accumulator rows (the current destination row and
// the next) that trade places at each row boundary. Sums are 64-bit: one
// destination pixel of a panorama fitted to the screen can gather thousands
// of source pixels at 255 000 each.
//
// Integer products distribute over sums, so wherever the rule multiplies many
// values by one weight, the values are added up first and multiplied once:
// the rows that lie wholly in one destination row are summed plainly per
// source column (16-bit vector adds) and weighed in once per run of rows, and
// the unsplit columns of each destination column are summed before their
// weight is applied. Only pixels split both ways take the rule's truncated
// division one by one, as the rule asks.
void areaAverage(const RasterImage& source, RasterImage& dest, float xs, float ys) {
    const uint32_t width = source.width, height = source.height;
    const uint32_t newWidth = dest.width, newHeight = dest.height;
    const int64_t divisor = int64_t(std::trunc(double(xs) * double(ys) * 1000.0));
    const area::AreaPlan rows = area::areaPlan(height, ys, newHeight);
    const std::vector<ColumnSegment> segments =
        columnSegments(area::areaPlan(width, xs, newWidth), newWidth);

    const size_t slots = 3 * (size_t(newWidth) + 1);
    std::vector<int64_t> current(slots, 0), next(slots, 0);

    auto emit = [&](uint32_t destRow) {
        uint8_t* out = dest.row(storedRow(newHeight, destRow));
        for (size_t i = 0; i < size_t(newWidth) * 3; ++i)
            out[i] = uint8_t(std::min<int64_t>(current[i] / divisor, 255));
    };

    // Adds one row of values to the accumulators: a source row split between
    // `cur` and `nxt` by its row split `wy`, or (wy = -1) values that go to
    // `cur` whole, a source row or the column sums of several.
    auto addColumns = [&](const auto* values, int64_t wy, int64_t* cur, int64_t* nxt) {
        for (const ColumnSegment& segment : segments) {
            int64_t run[3] = {0, 0, 0};
            const auto* v = values + size_t(segment.begin) * 3;
            for (uint32_t x = segment.begin; x < segment.end; ++x, v += 3) {
                run[0] += v[0];
                run[1] += v[1];
                run[2] += v[2];
            }
            int64_t* h = cur + segment.here;
            const int64_t wx = segment.passed;
            if (wy < 0) {
                for (size_t k = 0; k < 3; ++k) h[k] += 1000 * run[k];
                if (wx >= 0) {
                    int64_t* r = cur + segment.right;
                    for (size_t k = 0; k < 3; ++k) {
                        const int64_t c = v[k];
                        h[k] += (1000 - wx) * c;
                        r[k] += wx * c;
                    }
                }
            } else {
                int64_t* nh = nxt + segment.here;
                for (size_t k = 0; k < 3; ++k) {
                    h[k] += (1000 - wy) * run[k];
                    nh[k] += wy * run[k];
                }
                if (wx >= 0) {
                    int64_t* r = cur + segment.right;
                    int64_t* nr = nxt + segment.right;
                    for (size_t k = 0; k < 3; ++k) {
                        const int64_t c = v[k];
                        h[k] += c * (1000 - wx) * (1000 - wy) / 1000;
                        r[k] += c * wx * (1000 - wy) / 1000;
                        nh[k] += c * (1000 - wx) * wy / 1000;
                        nr[k] += c * wx * wy / 1000;
                    }
                }
            }
        }
    };

    // Plain sums of the unsplit rows not yet weighed in, per channel value of
    // each source column. 257 rows of 255 still fit 16 bits.
    const size_t rowValues = size_t(width) * 3;
    std::vector<uint16_t> pending(rowValues, 0);
    uint32_t pendingRows = 0;
    auto weighPending = [&]() {
        if (pendingRows == 0) return;
        addColumns(pending.data(), -1, current.data(), next.data());
        std::fill(pending.begin(), pending.end(), uint16_t(0));
        pendingRows = 0;
    };

    uint32_t destRow = 0;
    for (uint32_t sy = 0; sy < height; ++sy) {
        const uint8_t* in = source.row(storedRow(height, sy));
        const int64_t wy = rows.split[sy];
        if (wy < 0) {
            // The row lies wholly in the current destination row.
            if (pendingRows == area::MAX_PENDING_ROWS) weighPending();
            area::addRow(pending.data(), in, rowValues);
            ++pendingRows;
            continue;
        }
        weighPending();
        addColumns(in, wy, current.data(), next.data());
        if (destRow < newHeight) emit(destRow);
        ++destRow;
        current.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
    // The last row's bound may lie beyond the top edge: it keeps what it has.
    weighPending();
    if (destRow < newHeight) emit(destRow);
}

// Cubic B-spline kernel, written exactly as the rule gives it so that the
// float rounding is the same everywhere.
inline float positivePart(float u) { return u > 0.0f ? u : 0.0f; }
inline float cube(float u) { return (u * u) * u; }

float bSpline(float t) {
    const float p2 = cube(positivePart(t + 2.0f));
    const float p1 = cube(positivePart(t + 1.0f));
    const float p0 = cube(positivePart(t));
    const float pm = cube(positivePart(t - 1.0f));
    return 0.16666667f * (((p2 - 4.0f * p1) + 6.0f * p0) - 4.0f * pm);
}

// The four clamped source indices (offsets -1 .. 2 from floor(position)) and
// their kernel weights R(n - fraction) for each destination index.
struct CubicTaps {
    uint32_t index[4];
    float weight[4];
};

std::vector<CubicTaps> cubicTaps(uint32_t destSize, float scale, uint32_t sourceSize) {
    std::vector<CubicTaps> taps(destSize);
    const int64_t last = int64_t(sourceSize) - 1;
    for (uint32_t i = 0; i < destSize; ++i) {
        const double position = double(i) * double(scale);
        const double whole = std::floor(position);
        const float fraction = float(position - whole);
        for (int n = -1; n <= 2; ++n) {
            const int64_t at = std::clamp(int64_t(whole) + n, int64_t(0), last);
            taps[i].index[n + 1] = uint32_t(at);
            taps[i].weight[n + 1] = bSpline(float(n) - fraction);
        }
    }
    return taps;
}

void bSplineResample(const RasterImage& source, RasterImage& dest, float xs, float ys) {
    const std::vector<CubicTaps> columns = cubicTaps(dest.width, xs, source.width);
    const std::vector<CubicTaps> rows = cubicTaps(dest.height, ys, source.height);
    for (uint32_t y = 0; y < dest.height; ++y) {
        const CubicTaps& ty = rows[y];
        const uint8_t* in[4];
        for (int m = 0; m < 4; ++m) in[m] = source.row(storedRow(source.height, ty.index[m]));
        uint8_t* out = dest.row(storedRow(dest.height, y));
        for (uint32_t x = 0; x < dest.width; ++x) {
            const CubicTaps& tx = columns[x];
            for (size_t k = 0; k < 3; ++k) {
                // m outer, n inner, each term (source * R(n - b)) * R(m - a),
                // summed left to right in one float.
                float sum = 0.0f;
                for (int m = 0; m < 4; ++m) {
                    for (int n = 0; n < 4; ++n) {
                        const float sample = in[m][size_t(tx.index[n]) * 3 + k];
                        sum += sample * tx.weight[n] * ty.weight[m];
                    }
                }
                out[size_t(x) * 3 + k] = toChannel(sum);
            }
        }
    }
}

}  // namespace

bool Picture::Resample(long newWidth, long newHeight, int method) {
    if (!IsValid() || newWidth <= 0 || newHeight <= 0) return false;
    const uint32_t width = image_.width, height = image_.height;
    if (uint64_t(newWidth) == width && uint64_t(newHeight) == height) return true;

    RasterImage resized;
    std::string error;
    if (!allocateRaster(resized, uint64_t(newWidth), uint64_t(newHeight), image_.bpp,
                        !image_.alpha.empty(), error))
        return false;
    const float xs = float(width) / float(newWidth);
    const float ys = float(height) / float(newHeight);
    const uint32_t w2 = resized.width, h2 = resized.height;

    try {
        if (image_.bpp != 24) {
            // Indexed pictures are sampled by the point rule whatever the
            // method: a blend of two palette indices is an unrelated colour.
            pointSample(image_.pixels.data(), width, height, 1, resized.pixels.data(), w2, h2, xs,
                        ys);
            resized.palette = image_.palette;
        } else if (method == 1) {
            pointSample(image_.pixels.data(), width, height, 3, resized.pixels.data(), w2, h2, xs,
                        ys);
        } else if (method == 2) {
            bSplineResample(image_, resized, xs, ys);
        } else if (w2 < width && h2 < height) {
            areaAverage(image_, resized, xs, ys);
        } else {
            bilinear(image_, resized, xs, ys);
        }
        if (!image_.alpha.empty())
            pointSample(image_.alpha.data(), width, height, 1, resized.alpha.data(), w2, h2, xs,
                        ys);
    } catch (const std::bad_alloc&) {
        return false;  // the index tables did not fit; the picture is untouched
    }

    resized.xDpi = image_.xDpi;
    resized.yDpi = image_.yDpi;
    image_ = std::move(resized);
    return true;
}

}  // namespace picarta
