// The steps follow libjpeg's: jidctint's accurate inverse DCT (two passes
// of the same 8-point transform, descaled by 11 and 18 bits, then centred
// and clamped), jdsample's triangle filters, jdcolor's tables. Each pass of
// the transform is linear in exact integers up to its one rounding, so the
// vector code computes it as a matrix product from the same constants.
// libjpeg's own vector code keeps dequantized coefficients and the values
// between the passes in 16 bits and saturates where its C code wraps, so
// only blocks that keep well inside those ranges are made here.

#include "jpeg_block_rows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define PICARTA_BLOCK_ROWS_SSE 1
#endif

namespace picarta {

namespace {

// Beyond these, libjpeg's vector and C code may part ways (16-bit sums of
// two or four values, its clamp table's reach); real pictures stay far inside.
constexpr int32_t DEQUANTIZED_LIMIT = 8191;
constexpr int32_t WORKSPACE_LIMIT = 8191;
constexpr int32_t OUTPUT_LOW = -384, OUTPUT_HIGH = 383;  // before centring

constexpr int PASS1_SHIFT = 11;  // CONST_BITS - PASS1_BITS
constexpr int PASS2_SHIFT = 18;  // CONST_BITS + PASS1_BITS + 3

// libjpeg's 8-point inverse transform (jidctint, 13-bit constants) before
// its descaling: `in` holds one column's (or row's) inputs in frequency order.
void transform8(const int32_t in[8], int32_t out[8]) {
    // Even part.
    int32_t z2 = in[2], z3 = in[6];
    int32_t z1 = (z2 + z3) * 4433;
    const int32_t even2 = z1 + z3 * -15137;
    const int32_t even3 = z1 + z2 * 6270;
    z2 = in[0];
    z3 = in[4];
    const int32_t even0 = (z2 + z3) * 8192;
    const int32_t even1 = (z2 - z3) * 8192;
    const int32_t tmp10 = even0 + even3, tmp13 = even0 - even3;
    const int32_t tmp11 = even1 + even2, tmp12 = even1 - even2;
    // Odd part.
    int32_t odd0 = in[7], odd1 = in[5], odd2 = in[3], odd3 = in[1];
    z1 = odd0 + odd3;
    z2 = odd1 + odd2;
    z3 = odd0 + odd2;
    int32_t z4 = odd1 + odd3;
    const int32_t z5 = (z3 + z4) * 9633;
    odd0 *= 2446;
    odd1 *= 16819;
    odd2 *= 25172;
    odd3 *= 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 *= -16069;
    z4 *= -3196;
    z3 += z5;
    z4 += z5;
    odd0 += z1 + z3;
    odd1 += z2 + z4;
    odd2 += z2 + z3;
    odd3 += z1 + z4;
    out[0] = tmp10 + odd3;
    out[7] = tmp10 - odd3;
    out[1] = tmp11 + odd2;
    out[6] = tmp11 - odd2;
    out[2] = tmp12 + odd1;
    out[5] = tmp12 - odd1;
    out[3] = tmp13 + odd0;
    out[4] = tmp13 - odd0;
}

inline int32_t descale(int32_t value, int shift) { return (value + (int32_t(1) << (shift - 1))) >> shift; }

inline uint8_t centred(int32_t value) { return uint8_t(std::clamp(value + 128, 0, 255)); }

// A component's quantizers as the vector code takes them, and the largest
// AC magnitude whose product with every one of them stays in range.
struct Quantizers {
    alignas(16) int16_t values[COEFFICIENTS];
    int16_t acLimit;
    explicit Quantizers(const uint16_t* natural) {
        int largest = 1;
        for (int k = 0; k < COEFFICIENTS; ++k) {
            values[k] = int16_t(natural[k]);
            if (k > 0) largest = std::max<int>(largest, natural[k]);
        }
        acLimit = int16_t(DEQUANTIZED_LIMIT / largest);
    }
};

bool inverseDctPlainWith(const JCOEF* coefficients, JCOEF dc, const int16_t* quantizers, uint8_t* out,
                         size_t stride) {
    int32_t workspace[COEFFICIENTS];
    for (int v = 0; v < DCTSIZE; ++v) {
        int32_t in[DCTSIZE], before[DCTSIZE];
        for (int u = 0; u < DCTSIZE; ++u) {
            const int32_t coefficient = u == 0 && v == 0 ? dc : coefficients[u * DCTSIZE + v];
            in[u] = coefficient * quantizers[u * DCTSIZE + v];
            if (std::abs(in[u]) > DEQUANTIZED_LIMIT) return false;
        }
        transform8(in, before);
        for (int x = 0; x < DCTSIZE; ++x) {
            const int32_t value = descale(before[x], PASS1_SHIFT);
            if (std::abs(value) > WORKSPACE_LIMIT) return false;
            workspace[x * DCTSIZE + v] = value;
        }
    }
    for (int x = 0; x < DCTSIZE; ++x) {
        int32_t before[DCTSIZE];
        transform8(&workspace[x * DCTSIZE], before);
        for (int y = 0; y < DCTSIZE; ++y) {
            const int32_t value = descale(before[y], PASS2_SHIFT);
            if (value < OUTPUT_LOW || value > OUTPUT_HIGH) return false;
            out[size_t(x) * stride + size_t(y)] = centred(value);
        }
    }
    return true;
}

#if PICARTA_BLOCK_ROWS_SSE

// A 32-bit lane pair of 16-bit weights for _mm_madd_epi16: `first` for the
// first input of each pair, `second` for the other.
inline __m128i weights(int16_t first, int16_t second) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}

// transform8 on 8 lanes at once, descaled by SHIFT into 16 bits. Its
// products regrouped by input pair (z5's share folded into z3 and z4, z1's
// and z2's into the odd inputs), which are the same integers.
template <int SHIFT>
inline void transformLanes(const __m128i in[DCTSIZE], __m128i out[DCTSIZE]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi32(1 << (SHIFT - 1));
    __m128i even[4][2], odd[4][2];  // [which][low / high lanes]
    const __m128i sum04 = _mm_add_epi16(in[0], in[4]), difference04 = _mm_sub_epi16(in[0], in[4]);
    const __m128i z3 = _mm_add_epi16(in[7], in[3]), z4 = _mm_add_epi16(in[5], in[1]);
    for (int h = 0; h < 2; ++h) {
        auto pair = [h](__m128i a, __m128i b) { return h == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b); };
        const __m128i in26 = pair(in[2], in[6]);
        const __m128i even3 = _mm_madd_epi16(in26, weights(10703, 4433));
        const __m128i even2 = _mm_madd_epi16(in26, weights(4433, -10704));
        // (x << 16) >> 3: x << 13, with the rounding that every output takes once.
        const __m128i even0 = _mm_add_epi32(_mm_srai_epi32(pair(zero, sum04), 3), rounding);
        const __m128i even1 = _mm_add_epi32(_mm_srai_epi32(pair(zero, difference04), 3), rounding);
        even[0][h] = _mm_add_epi32(even0, even3);  // tmp10
        even[3][h] = _mm_sub_epi32(even0, even3);  // tmp13
        even[1][h] = _mm_add_epi32(even1, even2);  // tmp11
        even[2][h] = _mm_sub_epi32(even1, even2);  // tmp12
        const __m128i in34 = pair(z3, z4);
        const __m128i z3Part = _mm_madd_epi16(in34, weights(-6436, 9633));
        const __m128i z4Part = _mm_madd_epi16(in34, weights(9633, 6437));
        const __m128i in71 = pair(in[7], in[1]), in53 = pair(in[5], in[3]);
        odd[0][h] = _mm_add_epi32(_mm_madd_epi16(in71, weights(-4927, -7373)), z3Part);
        odd[3][h] = _mm_add_epi32(_mm_madd_epi16(in71, weights(-7373, 4926)), z4Part);
        odd[1][h] = _mm_add_epi32(_mm_madd_epi16(in53, weights(-4176, -20995)), z4Part);
        odd[2][h] = _mm_add_epi32(_mm_madd_epi16(in53, weights(-20995, 4177)), z3Part);
    }
    auto output = [&](const __m128i* a, const __m128i* b, bool plus) {
        const __m128i low = plus ? _mm_add_epi32(a[0], b[0]) : _mm_sub_epi32(a[0], b[0]);
        const __m128i high = plus ? _mm_add_epi32(a[1], b[1]) : _mm_sub_epi32(a[1], b[1]);
        return _mm_packs_epi32(_mm_srai_epi32(low, SHIFT), _mm_srai_epi32(high, SHIFT));
    };
    out[0] = output(even[0], odd[3], true);
    out[7] = output(even[0], odd[3], false);
    out[1] = output(even[1], odd[2], true);
    out[6] = output(even[1], odd[2], false);
    out[2] = output(even[2], odd[1], true);
    out[5] = output(even[2], odd[1], false);
    out[3] = output(even[3], odd[0], true);
    out[4] = output(even[3], odd[0], false);
}

inline void transpose(const __m128i in[DCTSIZE], __m128i out[DCTSIZE]) {
    const __m128i t0 = _mm_unpacklo_epi16(in[0], in[1]), t1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi16(in[2], in[3]), t3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i t4 = _mm_unpacklo_epi16(in[4], in[5]), t5 = _mm_unpackhi_epi16(in[4], in[5]);
    const __m128i t6 = _mm_unpacklo_epi16(in[6], in[7]), t7 = _mm_unpackhi_epi16(in[6], in[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    out[0] = _mm_unpacklo_epi64(u0, u4);
    out[1] = _mm_unpackhi_epi64(u0, u4);
    out[2] = _mm_unpacklo_epi64(u1, u5);
    out[3] = _mm_unpackhi_epi64(u1, u5);
    out[4] = _mm_unpacklo_epi64(u2, u6);
    out[5] = _mm_unpackhi_epi64(u2, u6);
    out[6] = _mm_unpacklo_epi64(u3, u7);
    out[7] = _mm_unpackhi_epi64(u3, u7);
}

// Whether any lane of `low`/`high` (running minimum and maximum) is
// outside [-limit, limit] (or [lowest, highest]).
inline bool outside(__m128i low, __m128i high, int16_t lowest, int16_t highest) {
    const __m128i beyond = _mm_or_si128(_mm_cmplt_epi16(low, _mm_set1_epi16(lowest)),
                                        _mm_cmpgt_epi16(high, _mm_set1_epi16(highest)));
    return _mm_movemask_epi8(beyond) != 0;
}

// Whether any lane of the eight vectors is outside [lowest, highest].
inline bool anyOutside(const __m128i (&vectors)[DCTSIZE], int16_t lowest, int16_t highest) {
    __m128i low = vectors[0], high = vectors[0];
    for (int i = 1; i < DCTSIZE; ++i) {
        low = _mm_min_epi16(low, vectors[i]);
        high = _mm_max_epi16(high, vectors[i]);
    }
    return outside(low, high, lowest, highest);
}

bool inverseDctVector(const JCOEF* coefficients, JCOEF dc, const Quantizers& quantizers, uint8_t* out,
                      size_t stride) {
    __m128i rows[DCTSIZE];
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128(), any = _mm_setzero_si128();
    for (int u = 0; u < DCTSIZE; ++u) {
        rows[u] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + u * DCTSIZE));
        if (u == 0) rows[0] = _mm_insert_epi16(rows[0], 0, 0);
        low = _mm_min_epi16(low, rows[u]);
        high = _mm_max_epi16(high, rows[u]);
        any = _mm_or_si128(any, rows[u]);
    }
    const int32_t dequantizedDc = int32_t(dc) * quantizers.values[0];
    if (std::abs(dequantizedDc) > DEQUANTIZED_LIMIT) return false;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF) {
        // Only the DC: one flat value, as the full transform gives it.
        if (std::abs(dequantizedDc) * 4 > WORKSPACE_LIMIT) return false;
        const uint8_t value = centred((dequantizedDc + 4) >> 3);
        for (int x = 0; x < DCTSIZE; ++x) std::memset(out + size_t(x) * stride, value, DCTSIZE);
        return true;
    }
    if (outside(low, high, int16_t(-quantizers.acLimit), quantizers.acLimit)) {
        // Some product may be out of range: look at each.
        for (int k = 1; k < COEFFICIENTS; ++k)
            if (std::abs(int32_t(coefficients[k]) * quantizers.values[k]) > DEQUANTIZED_LIMIT) return false;
    }
    for (int u = 0; u < DCTSIZE; ++u)
        rows[u] = _mm_mullo_epi16(rows[u],
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(quantizers.values + u * DCTSIZE)));
    rows[0] = _mm_insert_epi16(rows[0], dequantizedDc, 0);

    __m128i workspace[DCTSIZE], columns[DCTSIZE];
    transformLanes<PASS1_SHIFT>(rows, workspace);
    if (anyOutside(workspace, -WORKSPACE_LIMIT, WORKSPACE_LIMIT)) return false;
    transpose(workspace, columns);
    __m128i samples[DCTSIZE], samplesByRow[DCTSIZE];
    transformLanes<PASS2_SHIFT>(columns, samples);
    if (anyOutside(samples, OUTPUT_LOW, OUTPUT_HIGH)) return false;
    transpose(samples, samplesByRow);
    const __m128i centre = _mm_set1_epi16(128);
    for (int x = 0; x < DCTSIZE; x += 2) {
        const __m128i bytes = _mm_packus_epi16(_mm_add_epi16(samplesByRow[x], centre),
                                               _mm_add_epi16(samplesByRow[x + 1], centre));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x + 1) * stride), _mm_srli_si128(bytes, 8));
    }
    return true;
}

#endif

bool inverseDctWith(const JCOEF* coefficients, JCOEF dc, const Quantizers& quantizers, uint8_t* out,
                    size_t stride) {
#if PICARTA_BLOCK_ROWS_SSE
    return inverseDctVector(coefficients, dc, quantizers, out, stride);
#else
    return inverseDctPlainWith(coefficients, dc, quantizers.values, out, stride);
#endif
}

// One component's samples for block rows [firstRow, endRow), 8 rows each.
struct Plane {
    size_t stride = 0;
    uint32_t firstRow = 0;  // in samples
    std::unique_ptr<uint8_t[]> samples;  // every one written by the transform
    const uint8_t* row(uint32_t r) const { return samples.get() + size_t(r - firstRow) * stride; }
};

bool makePlane(const ComponentSource& source, uint32_t firstBlockRow, uint32_t endBlockRow, Plane& plane) {
    const ComponentBlocks& blocks = *source.blocks;
    const Quantizers quantizers(source.quantizers);
    plane.stride = size_t(blocks.widthInBlocks) * DCTSIZE;
    plane.firstRow = firstBlockRow * DCTSIZE;
    plane.samples.reset(new uint8_t[plane.stride * DCTSIZE * (endBlockRow - firstBlockRow)]);
    for (uint32_t r = firstBlockRow; r < endBlockRow; ++r) {
        const JBLOCK* row = blocks.row(r);
        const JCOEF* dc = blocks.dcRow(r);
        uint8_t* out = plane.samples.get() + size_t(r - firstBlockRow) * DCTSIZE * plane.stride;
        for (uint32_t b = 0; b < blocks.widthInBlocks; ++b)
            if (!inverseDctWith(row[b], dc[b], quantizers, out + size_t(b) * DCTSIZE, plane.stride))
                return false;
    }
    return true;
}

// libjpeg's triangle filter across (3/4 of the nearer value, 1/4 of the
// further; the ends repeated): `in` holds `width` values, `out` gets 2 x
// width, each (3 x here + neighbour + its rounding) >> SHIFT. Colour halved
// across takes samples (rounding 1 and 2, shift 2); colour halved both ways
// takes the sums of two rows, 3 x near + far (rounding 8 and 7, shift 4).
template <int EVEN_ROUNDING, int ODD_ROUNDING, int SHIFT, class Value>
void trianglePlain(const Value* in, uint32_t width, uint8_t* out) {
    for (uint32_t i = 0; i < width; ++i) {
        const int here = in[i] * 3;
        const int before = in[i == 0 ? 0 : i - 1], after = in[i + 1 == width ? i : i + 1];
        out[2 * i] = uint8_t((here + before + EVEN_ROUNDING) >> SHIFT);
        out[2 * i + 1] = uint8_t((here + after + ODD_ROUNDING) >> SHIFT);
    }
}

void widenPlain(const uint8_t* in, uint32_t width, uint8_t* out) { trianglePlain<1, 2, 2>(in, width, out); }

// Colour halved both ways: the row `near` (weight 3) with `far` (weight 1),
// then across.
void widenTwoRowsPlain(const uint8_t* near, const uint8_t* far, uint32_t width, int16_t* sums, uint8_t* out) {
    for (uint32_t i = 0; i < width; ++i) sums[i] = int16_t(near[i] * 3 + far[i]);
    trianglePlain<8, 7, 4>(sums, width, out);
}

// libjpeg's YCbCr to RGB tables, in the form they are built.
struct ColourTables {
    int redFromCr[256], blueFromCb[256];
    int32_t greenFromCr[256], greenFromCb[256];
    ColourTables() {
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            redFromCr[i] = int((91881 * x + 32768) >> 16);
            blueFromCb[i] = int((116130 * x + 32768) >> 16);
            greenFromCr[i] = -46802 * x;
            greenFromCb[i] = -22554 * x + 32768;
        }
    }
};

void colourPlain(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out) {
    static const ColourTables tables;
    auto clamp = [](int value) { return uint8_t(std::clamp(value, 0, 255)); };
    for (uint32_t i = 0; i < width; ++i) {
        const int y = luma[i];
        out[3 * i] = clamp(y + tables.redFromCr[cr[i]]);
        out[3 * i + 1] = clamp(y + int((tables.greenFromCb[cb[i]] + tables.greenFromCr[cr[i]]) >> 16));
        out[3 * i + 2] = clamp(y + tables.blueFromCb[cb[i]]);
    }
}

#if PICARTA_BLOCK_ROWS_SSE

// The same filter on 8 values at a time; `in` padded as the plain one sees
// it (in[-1] = in[0], in[width] = in[width - 1]).
template <int EVEN_ROUNDING, int ODD_ROUNDING, int SHIFT>
void triangleVector(const int16_t* in, uint32_t width, uint8_t* out) {
    const __m128i evenRounding = _mm_set1_epi16(EVEN_ROUNDING), oddRounding = _mm_set1_epi16(ODD_ROUNDING);
    uint32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i three = _mm_add_epi16(here, _mm_add_epi16(here, here));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ptrdiff_t(i) - 1));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
        const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, before), evenRounding), SHIFT);
        const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, after), oddRounding), SHIFT);
        const __m128i bytes = _mm_unpacklo_epi8(_mm_packus_epi16(even, even), _mm_packus_epi16(odd, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), bytes);
    }
    for (; i < width; ++i) {
        const int here = in[i] * 3;
        out[2 * i] = uint8_t((here + in[ptrdiff_t(i) - 1] + EVEN_ROUNDING) >> SHIFT);
        out[2 * i + 1] = uint8_t((here + in[i + 1] + ODD_ROUNDING) >> SHIFT);
    }
}

// Byte shuffles that interleave 16 red, green and blue values into 48
// bytes: masks[j][c] places channel c's bytes of output word j.
struct InterleaveMasks {
    __m128i masks[3][3];
    InterleaveMasks() {
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c) {
                alignas(16) int8_t bytes[16];
                for (int i = 0; i < 16; ++i) {
                    const int k = 16 * j + i;
                    bytes[i] = k % 3 == c ? int8_t(k / 3) : int8_t(-128);
                }
                masks[j][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
            }
    }
};

// libjpeg's tables as products, 8 pixels at a time in 32-bit lanes: red adds
// x + (26345 x + 32768) >> 16 for x = Cr - 128 (91881 = 65536 + 26345),
// blue 2 x + (-14942 x + 32768) >> 16 for x = Cb - 128 (116130 = 131072 -
// 14942), green (-22554 Cb' + 18734 Cr' + 32768) >> 16 - Cr' (-46802 =
// 18734 - 65536): the same integers, with weights that fit 16 bits.
inline __m128i productTerm(__m128i pairsLow, __m128i pairsHigh, __m128i weights) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(pairsLow, weights), 16),
                           _mm_srai_epi32(_mm_madd_epi16(pairsHigh, weights), 16));
}

__attribute__((target("ssse3"))) void colourVector(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                   uint32_t width, uint8_t* out) {
    static const InterleaveMasks interleave;
    const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128), two = _mm_set1_epi16(2);
    const __m128i redWeights = _mm_set1_epi32(26345 | (16384 << 16));
    const __m128i blueWeights = _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(-14942))) | (16384u << 16)));
    const __m128i greenWeights = _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(-22554))) | (18734u << 16)));
    const __m128i half = _mm_set1_epi32(32768);
    uint32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        __m128i channel[3][2];
        for (int h = 0; h < 2; ++h) {
            const __m128i y16 = h == 0 ? _mm_unpacklo_epi8(y, zero) : _mm_unpackhi_epi8(y, zero);
            const __m128i xb = _mm_sub_epi16(h == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero), centre);
            const __m128i xr = _mm_sub_epi16(h == 0 ? _mm_unpacklo_epi8(r, zero) : _mm_unpackhi_epi8(r, zero), centre);
            const __m128i red = productTerm(_mm_unpacklo_epi16(xr, two), _mm_unpackhi_epi16(xr, two), redWeights);
            const __m128i blue = productTerm(_mm_unpacklo_epi16(xb, two), _mm_unpackhi_epi16(xb, two), blueWeights);
            const __m128i bothLow = _mm_unpacklo_epi16(xb, xr), bothHigh = _mm_unpackhi_epi16(xb, xr);
            const __m128i green = _mm_packs_epi32(
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bothLow, greenWeights), half), 16),
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bothHigh, greenWeights), half), 16));
            channel[0][h] = _mm_add_epi16(y16, _mm_add_epi16(xr, red));
            channel[1][h] = _mm_sub_epi16(_mm_add_epi16(y16, green), xr);
            channel[2][h] = _mm_add_epi16(y16, _mm_add_epi16(_mm_add_epi16(xb, xb), blue));
        }
        const __m128i red = _mm_packus_epi16(channel[0][0], channel[0][1]);
        const __m128i green = _mm_packus_epi16(channel[1][0], channel[1][1]);
        const __m128i blue = _mm_packus_epi16(channel[2][0], channel[2][1]);
        for (int j = 0; j < 3; ++j) {
            const __m128i word = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(red, interleave.masks[j][0]),
                                                           _mm_shuffle_epi8(green, interleave.masks[j][1])),
                                              _mm_shuffle_epi8(blue, interleave.masks[j][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * j), word);
        }
    }
    colourPlain(luma + i, cb + i, cr + i, width - i, out + 3 * i);
}

bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

#endif

// A row of colour, widened: padded sums or samples for the vector filters.
struct Widening {
    std::vector<int16_t> padded;
    void reserve(uint32_t width) { padded.assign(width + 2, 0); }
};

#if PICARTA_BLOCK_ROWS_SSE
// out[i] = near[i] * 3 + far[i] (or in[i] alone without `far`), widened to 16 bits.
void sixteenBits(const uint8_t* near, const uint8_t* far, uint32_t width, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near + i));
        __m128i low = _mm_unpacklo_epi8(a, zero), high = _mm_unpackhi_epi8(a, zero);
        if (far) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + i));
            low = _mm_add_epi16(_mm_add_epi16(low, _mm_add_epi16(low, low)), _mm_unpacklo_epi8(b, zero));
            high = _mm_add_epi16(_mm_add_epi16(high, _mm_add_epi16(high, high)), _mm_unpackhi_epi8(b, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
    }
    for (; i < width; ++i) out[i] = int16_t(far ? near[i] * 3 + far[i] : near[i]);
}
#endif

#if PICARTA_BLOCK_ROWS_SSE
// The triangle filter on `near` (or 3 x near + far) in 16 bits, padded.
template <int EVEN_ROUNDING, int ODD_ROUNDING, int SHIFT>
void trianglePadded(const uint8_t* near, const uint8_t* far, uint32_t width, Widening& scratch, uint8_t* out) {
    int16_t* padded = scratch.padded.data() + 1;
    sixteenBits(near, far, width, padded);
    padded[-1] = padded[0];
    padded[width] = padded[width - 1];
    triangleVector<EVEN_ROUNDING, ODD_ROUNDING, SHIFT>(padded, width, out);
}
#endif

void widen(const uint8_t* in, uint32_t width, Widening& scratch, uint8_t* out) {
#if PICARTA_BLOCK_ROWS_SSE
    trianglePadded<1, 2, 2>(in, nullptr, width, scratch, out);
#else
    (void)scratch;
    widenPlain(in, width, out);
#endif
}

void widenTwoRows(const uint8_t* near, const uint8_t* far, uint32_t width, Widening& scratch, uint8_t* out) {
#if PICARTA_BLOCK_ROWS_SSE
    trianglePadded<8, 7, 4>(near, far, width, scratch, out);
#else
    widenTwoRowsPlain(near, far, width, scratch.padded.data(), out);
#endif
}

void colour(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out) {
#if PICARTA_BLOCK_ROWS_SSE
    if (haveSsse3()) {
        colourVector(luma, cb, cr, width, out);
        return;
    }
#endif
    colourPlain(luma, cb, cr, width, out);
}

}  // namespace

bool inverseDctPlain(const JCOEF* coefficients, JCOEF dc, const uint16_t* quantizers, uint8_t* out,
                     size_t stride) {
    const Quantizers table(quantizers);
    return inverseDctPlainWith(coefficients, dc, table.values, out, stride);
}

bool inverseDct(const JCOEF* coefficients, JCOEF dc, const uint16_t* quantizers, uint8_t* out,
                size_t stride) {
    const Quantizers table(quantizers);
    return inverseDctWith(coefficients, dc, table, out, stride);
}

bool rowsFromBlocksTaken(const Layout& layout, J_COLOR_SPACE source, J_COLOR_SPACE output) {
    const size_t count = layout.components.size();
    for (const FrameComponent& component : layout.components) {
        if (!layout.quantizerDefined[component.quantizerTable]) return false;
        const uint16_t* values = layout.quantizers[component.quantizerTable];
        if (std::any_of(values, values + COEFFICIENTS, [](uint16_t q) { return q > 255; })) return false;
    }
    if (count == 1) return source == JCS_GRAYSCALE && output == JCS_GRAYSCALE;
    if (count != 3 || source != JCS_YCbCr || output != JCS_RGB) return false;
    const FrameComponent& luma = layout.components[0];
    if (luma.h != layout.maxH || luma.v != layout.maxV) return false;
    for (size_t c = 1; c < 3; ++c)
        if (layout.components[c].h != 1 || layout.components[c].v != 1) return false;
    const bool sampling = (luma.h == 1 && luma.v == 1) || (luma.h == 2 && luma.v == 1) ||
                          (luma.h == 2 && luma.v == 2);
    // libjpeg filters colour halved across only when it is more than two
    // samples wide; narrower colour (a picture 3 or 4 wide) it repeats, both
    // across and down, so those rows are left to it.
    return sampling && (luma.h == 1 || componentWidth(layout, 1) > 2);
}

bool rowsFromBlocks(const Layout& layout, const std::vector<ComponentSource>& sources, uint32_t first,
                    uint32_t count, uint8_t* pixels, size_t stride) {
    const uint32_t width = layout.width;
    Plane luma;
    if (!makePlane(sources[0], first / DCTSIZE, divideUp(first + count, DCTSIZE), luma)) return false;
    if (sources.size() == 1) {
        for (uint32_t i = 0; i < count; ++i) std::memcpy(pixels + i * stride, luma.row(first + i), width);
        return true;
    }
    const uint32_t across = layout.maxH, down = layout.maxV;
    const uint32_t colourWidth = componentWidth(layout, 1);
    const uint32_t colourHeight = componentHeight(layout, 1, layout.height);
    // The colour rows these picture rows use, with the one above and below
    // that colour halved in height takes.
    const uint32_t firstColour = down == 2 ? (first / 2 == 0 ? 0 : first / 2 - 1) : first;
    const uint32_t lastColour =
        down == 2 ? std::min(colourHeight - 1, (first + count - 1) / 2 + 1) : first + count - 1;
    Plane blue, red;
    if (!makePlane(sources[1], firstColour / DCTSIZE, lastColour / DCTSIZE + 1, blue) ||
        !makePlane(sources[2], firstColour / DCTSIZE, lastColour / DCTSIZE + 1, red))
        return false;
    Widening scratch;
    scratch.reserve(colourWidth);
    std::vector<uint8_t> wideBlue(across == 1 ? 0 : size_t(colourWidth) * 2 + 16);
    std::vector<uint8_t> wideRed(wideBlue.size());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t y = first + i;
        const uint8_t* cb;
        const uint8_t* cr;
        if (across == 1) {
            cb = blue.row(y);
            cr = red.row(y);
        } else if (down == 1) {
            widen(blue.row(y), colourWidth, scratch, wideBlue.data());
            widen(red.row(y), colourWidth, scratch, wideRed.data());
            cb = wideBlue.data();
            cr = wideRed.data();
        } else {
            const uint32_t near = y / 2;
            const uint32_t far = y % 2 == 0 ? (near == 0 ? 0 : near - 1) : std::min(near + 1, colourHeight - 1);
            widenTwoRows(blue.row(near), blue.row(far), colourWidth, scratch, wideBlue.data());
            widenTwoRows(red.row(near), red.row(far), colourWidth, scratch, wideRed.data());
            cb = wideBlue.data();
            cr = wideRed.data();
        }
        colour(luma.row(y), cb, cr, width, pixels + i * stride);
    }
    return true;
}

namespace block_rows {

void widenPlain(const uint8_t* in, uint32_t width, uint8_t* out) { picarta::widenPlain(in, width, out); }

void widen(const uint8_t* in, uint32_t width, uint8_t* out) {
    Widening scratch;
    scratch.reserve(width);
    picarta::widen(in, width, scratch, out);
}

void widenTwoRowsPlain(const uint8_t* near, const uint8_t* far, uint32_t width, uint8_t* out) {
    std::vector<int16_t> sums(width);
    picarta::widenTwoRowsPlain(near, far, width, sums.data(), out);
}

void widenTwoRows(const uint8_t* near, const uint8_t* far, uint32_t width, uint8_t* out) {
    Widening scratch;
    scratch.reserve(width);
    picarta::widenTwoRows(near, far, width, scratch, out);
}

void colourPlain(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out) {
    picarta::colourPlain(luma, cb, cr, width, out);
}

void colour(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out) {
    picarta::colour(luma, cb, cr, width, out);
}

}  // namespace block_rows

}  // namespace picarta
