/*
 * Holds Picture::Resample to exact results, using values worked out by hand and slow reference
 * versions of each rule. Method 1 takes single source pixels and method 2 a cubic B-spline; other
 * values average areas when both sides shrink and interpolate bilinearly when a side grows. Each
 * reference function reads the untouched source and gives the expected pixel, so its precision,
 * order of operations and truncation are part of what is tested. Further tests cover alpha,
 * indexed pictures, unchanged sizes, and refusals that must leave the picture as it was. The y
 * passed to pixelAt counts from the bottom row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "picture.h"
#include "picture_builders.h"

namespace picarta {
namespace {

using test::decodeCoordinates;
using test::expectSamePicture;
using test::makeCoordinatePicture;
using test::makeRgbPicture;
using test::makeUniformPicture;
using test::pixelAt;
using test::Rgb;

// The fixed seed gives the same picture on each run, so a failure can be repeated. Braces evaluate
// from left to right, which also fixes the order of the channels.
Picture randomPicture(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    return makeRgbPicture(width, height, [&](uint32_t, uint32_t) {
        return Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    });
}

// The single-white-pixel picture: 8 x 8 black, white at column 2, row 2 from the bottom.
TEST(Resample, SingleWhitePixelUnderEachMethod) {
    // Method 0 averages 2 x 2 pixels: 255 * 1000 / 4000 = 63.75, cut to 63. Method 2 lands exactly
    // on the white pixel, whose weight is 2/3 each way: 255 * 4/9 = 113.3. Method 1 copies it.
    struct Case {
        int method;
        uint8_t value;
    } cases[] = {{1, 255}, {0, 63}, {2, 113}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Picture picture = makeRgbPicture(8, 8, [](uint32_t x, uint32_t y) {
            return x == 2 && y == 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        });
        ASSERT_TRUE(picture.Resample(4, 4, c.method));
        ASSERT_EQ(picture.GetWidth(), 4u);
        ASSERT_EQ(picture.GetHeight(), 4u);
        ASSERT_EQ(picture.GetBpp(), 24u);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // The neighbouring destination pixels stay black even for the B-spline: they
                // sample two source pixels away, where the kernel has fallen to 0.
                const uint8_t expected = x == 1 && y == 1 ? c.value : 0;
                EXPECT_EQ(pixelAt(picture, x, y), (Rgb{expected, expected, expected}))
                    << "at " << x << ", " << y;
            }
    }
}

TEST(Resample, AreaAverageOfThreeByTwoGrey) {
    const uint8_t bottom[3] = {0, 90, 180}, top[3] = {30, 120, 210};
    Picture picture = makeRgbPicture(3, 2, [&](uint32_t x, uint32_t y) {
        const uint8_t v = y == 0 ? bottom[x] : top[x];
        return Rgb{v, v, v};
    });
    // The factors 1.5 and 2 give a divisor of 3000, and the middle column is split in half. The
    // left pixel is (0 + 30) * 1000 + (90 + 120) * 500 = 135000, over 3000 = 45; the right one is
    // 495000 / 3000 = 165.
    ASSERT_TRUE(picture.Resample(2, 1, 0));
    EXPECT_EQ(pixelAt(picture, 0, 0), (Rgb{45, 45, 45}));
    EXPECT_EQ(pixelAt(picture, 1, 0), (Rgb{165, 165, 165}));
}

// 640 x 480 to 240 x 160: factors 2.6666667 and 3, divisor 8000. The first
// destination block gathers 16001 thousandths-weighted units, the second 15999:
// 2 and 1 with a divisor of 8000, but 2 and 2 with 7999 and 1 and 1 with 8001.
TEST(Resample, AreaDivisorForTheUsualPhotoIsEightThousand) {
    Picture picture = makeRgbPicture(640, 480, [](uint32_t x, uint32_t y) {
        uint8_t v = 0;
        if (x == 0 && y == 0) v = 14;   // whole pixels of block 0
        if (x == 2 && y <= 2) v = 1;    // 667 to block 0, 333 to block 1, three times
        if (x == 3 && y == 0) v = 15;   // whole pixels of block 1
        return Rgb{v, v, v};
    });
    ASSERT_TRUE(picture.Resample(240, 160, 0));
    EXPECT_EQ(pixelAt(picture, 0, 0), (Rgb{2, 2, 2}));
    EXPECT_EQ(pixelAt(picture, 1, 0), (Rgb{1, 1, 1}));
    EXPECT_EQ(pixelAt(picture, 2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(picture, 0, 1), (Rgb{0, 0, 0}));
}

TEST(Resample, UniformWhitePhotoHasItsTwoHundredFiftyFourColumns) {
    for (int method : {0, 3, -1}) {  // every method value other than 1 and 2 is method 0
        SCOPED_TRACE(method);
        Picture picture = makeUniformPicture(640, 480, 255);
        ASSERT_TRUE(picture.Resample(240, 160, method));
        std::vector<uint32_t> low;
        for (uint32_t x = 0; x < 240; ++x) {
            // Weights are truncated to thousandths. Columns with a weight of 2667 give 2667 * 3 *
            // 255 / 8000 = 255. Every third column after the first receives 999 instead of 1000
            // from the pixel before it, because the float factor is slightly above 8/3; its weight
            // is 2666 and it comes out at 254. Column 239 also ends at 2666, as there is no source
            // pixel 640 to supply the last thousandth.
            const uint8_t expected = (x % 3 == 0 && x > 0) || x == 239 ? 254 : 255;
            for (uint32_t y = 0; y < 160; ++y) {
                const Rgb p = pixelAt(picture, x, y);
                if (p != Rgb{expected, expected, expected}) {
                    // Stops at the first wrong pixel, since a wrong column would otherwise be
                    // reported 160 times.
                    ADD_FAILURE() << "column " << x << " row " << y << " is " << int(p[0]);
                    return;
                }
            }
        }
    }
}

TEST(Resample, PointSamplingOfThePhotoTakesTheseSourcePixels) {
    Picture picture = makeCoordinatePicture(640, 480);
    ASSERT_TRUE(picture.Resample(240, 160, 1));
    std::set<uint32_t> columns, rows;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            auto [sx, sy] = decodeCoordinates(pixelAt(picture, x, y));
            // Exactly floor(8x / 3): the float factor 2.6666667 errs upward by
            // too little to reach the next whole column.
            ASSERT_EQ(sx, 8 * x / 3) << x << ", " << y;
            ASSERT_EQ(sy, 3 * y) << x << ", " << y;
            columns.insert(sx);
            rows.insert(sy);
        }
    const uint32_t firstColumns[] = {0, 2, 5, 8, 10};
    for (uint32_t c : firstColumns) EXPECT_TRUE(columns.count(c)) << c;
    // The last column maps to 8 * 239 / 3 = 637.3, so source columns 638 and 639 are not used.
    EXPECT_EQ(*columns.rbegin(), 637u);
    EXPECT_TRUE(columns.count(634));
    EXPECT_EQ(*rows.rbegin(), 477u);  // the top two rows are never sampled
    EXPECT_EQ(rows.size(), 160u);
}

// Bilinear interpolation straight from its rule, one pixel at a time.
Rgb referenceBilinear(const Picture& source, uint32_t newWidth, uint32_t newHeight, uint32_t x,
                      uint32_t y) {
    const uint32_t w = source.GetWidth(), h = source.GetHeight();
    // The factors are float while the positions are double. The results are compared exactly after
    // truncation, so another precision could shift a value by one level.
    const float xs = float(w) / float(newWidth), ys = float(h) / float(newHeight);
    const double fx = double(x) * xs, fy = double(y) * ys;
    const uint32_t ix = uint32_t(fx), iy = uint32_t(fy);
    // At the right and top edges the neighbour is the edge pixel itself, so nothing outside the
    // picture is read and the edge keeps its colour.
    const uint32_t ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
    const float dx = float(fx - ix), dy = float(fy - iy);
    Rgb out{};
    for (int k = 0; k < 3; ++k) {
        const float p00 = pixelAt(source, ix, iy)[k], p10 = pixelAt(source, ix1, iy)[k];
        const float p01 = pixelAt(source, ix, iy1)[k], p11 = pixelAt(source, ix1, iy1)[k];
        // Blends vertically on both sides first, then horizontally. In float arithmetic the other
        // order may round differently.
        const float a = p00 * (1 - dy) + p01 * dy;
        const float b = p10 * (1 - dy) + p11 * dy;
        // Cut, not rounded: halfway between 0 and 255 is 127.
        out[k] = uint8_t(std::trunc(a * (1 - dx) + b * dx));
    }
    return out;
}

// The cubic B-spline written with clamped cubes. It gives 4/6 at 0, 1/6 at -1 and 1, and 0 from 2
// outwards on either side, up to float rounding.
float referenceKernel(float t) {
    auto p = [](float u) { return std::max(u, 0.0f); };
    auto cube = [](float u) { return u * u * u; };
    return 0.16666667f * (cube(p(t + 2)) - 4 * cube(p(t + 1)) + 6 * cube(p(t)) - 4 * cube(p(t - 1)));
}

Rgb referenceBSpline(const Picture& source, uint32_t newWidth, uint32_t newHeight, uint32_t x,
                     uint32_t y) {
    // Signed, because the neighbour to the left of column 0 is column -1 before it is clamped.
    const long w = source.GetWidth(), h = source.GetHeight();
    const float xs = float(w) / float(newWidth), ys = float(h) / float(newHeight);
    const double fx = double(x) * xs, fy = double(y) * ys;
    const long ix = long(std::floor(fx)), iy = long(std::floor(fy));
    const float b = float(fx - ix), a = float(fy - iy);
    Rgb out{};
    for (int k = 0; k < 3; ++k) {
        float sum = 0;
        // Sixteen neighbours, from one before the sampled position to two after it. Clamping
        // repeats the border pixels, so the weights still add up to about 1 at the edges.
        for (int m = -1; m <= 2; ++m)
            for (int n = -1; n <= 2; ++n) {
                const Rgb s = pixelAt(source, uint32_t(std::clamp(ix + n, 0L, w - 1)),
                                      uint32_t(std::clamp(iy + m, 0L, h - 1)));
                // The sum is built in float, row by row. For a constant picture it may end just
                // below the true value, and the truncation that follows then takes off one level.
                sum += s[k] * referenceKernel(n - b) * referenceKernel(m - a);
            }
        out[k] = uint8_t(std::trunc(sum));
    }
    return out;
}

struct SizeChange {
    uint32_t width, height, newWidth, newHeight;
};

// Enlarging, shrinking one way, odd factors whose float rounding matters.
const SizeChange interpolatedSizes[] = {
    {100, 50, 240, 128}, {240, 100, 240, 160}, {7, 5, 23, 19}, {50, 10, 20, 30},
    {31, 17, 31, 40},    {9, 9, 27, 10},       {3, 1, 7, 1},   {640, 48, 240, 160},
};

TEST(Resample, BilinearFollowsItsRuleWhereverAreaAveragingDoesNotApply) {
    for (const SizeChange& s : interpolatedSizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << s.newWidth << "x"
                                        << s.newHeight);
        // The seed comes from the sizes, so the picture of a size does not depend on the entries
        // before it.
        const Picture source = randomPicture(s.width, s.height, s.width * 31 + s.newWidth);
        // 5 stands for an arbitrary method number that has to behave like 0.
        for (int method : {0, 5}) {
            Picture picture = source;
            ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, method));
            for (uint32_t y = 0; y < s.newHeight; ++y)
                for (uint32_t x = 0; x < s.newWidth; ++x)
                    ASSERT_EQ(pixelAt(picture, x, y),
                              referenceBilinear(source, s.newWidth, s.newHeight, x, y))
                        << "method " << method << " at " << x << ", " << y;
        }
    }
}

TEST(Resample, BSplineFollowsItsRule) {
    // Shrinks and enlargements are mixed because method 2 keeps to its rule in both directions.
    // The 2 x 1 source reaches past its borders for every pixel.
    const SizeChange sizes[] = {{100, 50, 240, 128}, {7, 5, 23, 19}, {640, 480, 240, 160},
                                {97, 61, 13, 7},     {5, 5, 3, 4},   {2, 1, 9, 4},
                                {123, 77, 301, 199}, {301, 199, 123, 77}};
    for (const SizeChange& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << s.newWidth << "x"
                                        << s.newHeight);
        const Picture source = randomPicture(s.width, s.height, s.height * 17 + s.newHeight);
        Picture picture = source;
        ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, 2));
        for (uint32_t y = 0; y < s.newHeight; ++y)
            for (uint32_t x = 0; x < s.newWidth; ++x)
                ASSERT_EQ(pixelAt(picture, x, y),
                          referenceBSpline(source, s.newWidth, s.newHeight, x, y))
                    << x << ", " << y;
    }
}

// Area averaging straight from its rule: every source pixel, split by the
// running bounds, adds its thousandths into a grid of destination cells with
// one spare column and row beyond the edges.
Picture referenceArea(const Picture& source, uint32_t newWidth, uint32_t newHeight) {
    const uint32_t w = source.GetWidth(), h = source.GetHeight();
    const float xs = float(w) / float(newWidth), ys = float(h) / float(newHeight);
    // Area of a destination pixel in thousandths, truncated. Every sum is divided by it, so one
    // unit of difference here can shift results.
    const int64_t d = int64_t(std::trunc(double(xs) * double(ys) * 1000));
    struct Share {
        uint32_t cell;
        int64_t passed;  // thousandths to the next cell, -1 when not split
    };
    // Assigns each source column or row to a destination cell. The bound marks, in pixel indices,
    // where a cell ends. For 3 pixels into 2 cells the scale is 1.5: the bound starts at 0.5,
    // pixel 0 is whole in cell 0, pixel 1 passes 500 on to cell 1, the bound moves to 2, and pixel
    // 2 passes 0.
    auto split = [](uint32_t count, float scale, uint32_t cells) {
        std::vector<Share> shares;
        double bound = scale - 1.0;
        uint32_t cell = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i < bound) {
                // A cell number past the last one is held at the spare cell, which does not reach
                // the finished picture.
                shares.push_back({std::min(cell, cells), -1});
            } else {
                // A pixel that lies exactly on the bound passes 0 and still counts as split; only
                // -1 means whole. The cell number moves on here and nowhere else.
                shares.push_back({std::min(cell, cells), int64_t((i - bound) * 1000)});
                bound += scale;
                ++cell;
            }
        }
        return shares;
    };
    const std::vector<Share> columns = split(w, xs, newWidth), rows = split(h, ys, newHeight);
    // The spare column and row take what the last pixels pass beyond the edge, so add needs no
    // special case. 64 bits are needed for large blocks.
    std::vector<int64_t> sums(size_t(newWidth + 1) * (newHeight + 1) * 3, 0);
    auto add = [&](uint32_t cx, uint32_t cy, int k, int64_t value) {
        // The cell after the spare one would lie outside the grid, or in the next row, so it is
        // pulled back.
        cx = std::min(cx, newWidth);
        cy = std::min(cy, newHeight);
        sums[(size_t(cy) * (newWidth + 1) + cx) * 3 + k] += value;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const int64_t c = pixelAt(source, x, y)[k];
                const Share sx = columns[x], sy = rows[y];
                // A whole pixel weighs 1000. One split in a single direction divides those 1000
                // between two cells without loss.
                if (sx.passed < 0 && sy.passed < 0) {
                    add(sx.cell, sy.cell, k, 1000 * c);
                } else if (sy.passed < 0) {
                    add(sx.cell, sy.cell, k, (1000 - sx.passed) * c);
                    add(sx.cell + 1, sy.cell, k, sx.passed * c);
                } else if (sx.passed < 0) {
                    add(sx.cell, sy.cell, k, (1000 - sy.passed) * c);
                    add(sx.cell, sy.cell + 1, k, sy.passed * c);
                } else {
                    // A corner pixel goes to four cells, and each share is cut to whole
                    // thousandths on its own. With c = 1 and 333 passed both ways the shares are
                    // 444, 222, 222 and 110, in all 998 instead of 1000. Dividing only after
                    // summing would give other totals.
                    add(sx.cell, sy.cell, k, c * (1000 - sx.passed) * (1000 - sy.passed) / 1000);
                    add(sx.cell + 1, sy.cell, k, c * sx.passed * (1000 - sy.passed) / 1000);
                    add(sx.cell, sy.cell + 1, k, c * (1000 - sx.passed) * sy.passed / 1000);
                    add(sx.cell + 1, sy.cell + 1, k, c * sx.passed * sy.passed / 1000);
                }
            }
    // Only the real cells are read; the row stride still includes the spare column.
    return makeRgbPicture(newWidth, newHeight, [&](uint32_t x, uint32_t y) {
        Rgb out{};
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t(sums[(size_t(y) * (newWidth + 1) + x) * 3 + k] / d);
        return out;
    });
}

TEST(Resample, AreaAveragingFollowsItsRule) {
    // 200 x 140 to 100 x 100 has the divisor 2799, not 2800: the float factor
    // 1.4 is 1.39999998. The others split pixels both ways with odd weights.
    const SizeChange sizes[] = {{200, 140, 100, 100}, {97, 61, 13, 7},  {8, 8, 3, 3},
                                {300, 200, 299, 199}, {1000, 3, 7, 2},  {640, 480, 240, 160},
                                {55, 47, 10, 9},      {3, 2, 2, 1}};
    for (const SizeChange& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << s.newWidth << "x"
                                        << s.newHeight);
        const Picture source = randomPicture(s.width, s.height, s.width + s.newHeight);
        const Picture expected = referenceArea(source, s.newWidth, s.newHeight);
        // 6 is another number that must act as method 0.
        for (int method : {0, 6}) {
            Picture picture = source;
            ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, method));
            for (uint32_t y = 0; y < s.newHeight; ++y)
                for (uint32_t x = 0; x < s.newWidth; ++x)
                    ASSERT_EQ(pixelAt(picture, x, y), pixelAt(expected, x, y))
                        << "method " << method << " at " << x << ", " << y;
        }
    }
}

// The area pass adds the rows that lie wholly in one destination row as plain
// column sums (16-bit, weighed in at most every 257 rows) and weighs them in
// afterwards. That must give the rule's sums exactly: runs of rows far longer
// than 257 at full white (where 16 bits would overflow first), runs just
// around it, a split row first and last, and many arbitrary sizes.
TEST(Resample, AreaAveragingOfLongRowRunsAndManySizesFollowsItsRule) {
    // 257 rows of 255 add up to 65535, the largest 16-bit value, and one more row makes 65790. The
    // heights 257, 258, 514 and 515 lie around that limit; 1030 and 3000 need several rounds of
    // weighing in.
    std::vector<SizeChange> sizes = {{9, 3000, 4, 2},  {5, 1030, 2, 4},   {6, 514, 5, 2},
                                     {7, 515, 3, 2},   {4, 258, 3, 1},    {4, 257, 3, 1},
                                     {11, 771, 10, 3}, {640, 480, 240, 160}, {3, 2, 2, 1}};
    std::mt19937 random(8);
    for (int i = 0; i < 40; ++i) {
        // Sides run from 2 to 91 and the new ones from 1 to one less than the old. Both sides
        // therefore always shrink, which area averaging needs, and the modulo is never taken by 0.
        const uint32_t w = 2 + random() % 90, h = 2 + random() % 90;
        sizes.push_back({w, h, 1 + uint32_t(random() % (w - 1)), 1 + uint32_t(random() % (h - 1))});
    }
    for (const SizeChange& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << s.newWidth << "x"
                                        << s.newHeight);
        // Full white drives the sums to their maximum but cannot show a pixel added to the wrong
        // column; the random picture can.
        for (const Picture& source : {makeUniformPicture(s.width, s.height, 255),
                                      randomPicture(s.width, s.height, s.width * 7 + s.height)}) {
            const Picture expected = referenceArea(source, s.newWidth, s.newHeight);
            Picture picture = source;
            ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, 0));
            expectSamePicture(picture, expected);
        }
    }
}

// Only the height grows: no area averaging, and with xs = 1 each column is
// copied from its own source column; the rows interpolate.
TEST(Resample, WidthKeptHeightGrownCopiesColumnsAndInterpolatesRows) {
    Picture picture = makeRgbPicture(240, 100, [](uint32_t x, uint32_t y) {
        return Rgb{uint8_t(x), uint8_t(2 * y), 0};
    });
    ASSERT_TRUE(picture.Resample(240, 160, 0));
    for (uint32_t y = 0; y < 160; ++y) {
        // ys = 0.625 exactly, so the blend is exact too.
        const double fy = y * 0.625;
        const uint32_t iy = uint32_t(fy), iy1 = std::min(iy + 1, 99u);
        const double dy = fy - iy;
        // Row 1 lies at 0.625, between 0 and 2, and gives 1.25, cut to 1. The last row lies at
        // 99.375, where both neighbours are row 99, and gives 198.
        const uint8_t g = uint8_t(2 * iy * (1 - dy) + 2 * iy1 * dy);
        for (uint32_t x = 0; x < 240; ++x)
            ASSERT_EQ(pixelAt(picture, x, y), (Rgb{uint8_t(x), g, 0})) << x << ", " << y;
    }
}

// 100 x 50 to 240 x 128 enlarges, so it interpolates: a sharp edge becomes a ramp.
TEST(Resample, EnlargingInterpolatesAnEdge) {
    Picture picture = makeRgbPicture(100, 50, [](uint32_t x, uint32_t) {
        return x < 50 ? Rgb{0, 0, 0} : Rgb{240, 240, 240};
    });
    ASSERT_TRUE(picture.Resample(240, 128, 0));
    std::set<uint8_t> values;
    for (uint32_t x = 0; x < 240; ++x) values.insert(pixelAt(picture, x, 64)[0]);
    // Columns 118 and 119 map to about 49.17 and 49.58, between the last black and the first grey
    // column, and come out near 40 and 140. A plain copy would leave only 0 and 240.
    EXPECT_GT(values.size(), 2u) << "no intermediate values: not interpolated";
    EXPECT_EQ(pixelAt(picture, 0, 0)[0], 0);
    EXPECT_EQ(pixelAt(picture, 239, 127)[0], 240);
}

// A panorama fitted to the screen: one destination pixel gathers 20 000
// source pixels at 255 000 each, far beyond 32 bits.
TEST(Resample, AreaSumsOfAHardShrinkDoNotOverflow) {
    Picture picture = makeUniformPicture(20000, 200, 255);
    // Each cell covers 200 x 100 pixels. 20000 * 255000 is 5100000000, while an unsigned 32-bit
    // sum ends at 4294967295.
    ASSERT_TRUE(picture.Resample(100, 2, 0));
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 100; ++x) ASSERT_GE(pixelAt(picture, x, y)[0], 254) << x;
}

// Constant pictures stay constant, give or take the one level that
// truncation may take off; borders do not go dark.
TEST(Resample, ConstantPictureStaysConstantUnderEveryMethod) {
    const SizeChange sizes[] = {{640, 480, 240, 160}, {97, 61, 13, 7},  {1000, 3, 7, 2},
                                {5, 5, 3, 4},         {7, 5, 23, 19},   {50, 10, 20, 30},
                                {100, 50, 240, 128},  {1, 1, 16, 16},   {300, 200, 299, 199},
                                {240, 160, 1, 1}};
    for (const SizeChange& s : sizes)
        for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(255)})
            for (int method : {0, 1, 2, 9}) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to "
                                                << s.newWidth << "x" << s.newHeight << " value "
                                                << int(value) << " method " << method);
                Picture picture = makeUniformPicture(s.width, s.height, value);
                ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, method));
                const std::vector<uint8_t>& pixels = picture.raster().pixels;
                ASSERT_EQ(pixels.size(), size_t(s.newWidth) * s.newHeight * 3);
                // Point sampling copies values, so it may lose nothing. For 0 there is no lower
                // level, and 0 - 1 would wrap to 255 and let white pixels pass.
                const uint8_t lowest = method == 1 || value == 0 ? value : uint8_t(value - 1);
                for (size_t i = 0; i < pixels.size(); ++i)
                    ASSERT_TRUE(pixels[i] == value || pixels[i] == lowest)
                        << "byte " << i << " is " << int(pixels[i]);
            }
}

// Alpha takes the point rule whatever the method.
TEST(Resample, AlphaIsPointSampledUnderEveryMethod) {
    const SizeChange sizes[] = {{200, 120, 80, 48}, {20, 12, 50, 30}};
    for (const SizeChange& s : sizes)
        for (int method : {0, 1, 2, 4}) {
            SCOPED_TRACE(method);
            // Copies the raster out of the temporary picture, which is gone after this statement.
            RasterImage image = randomPicture(s.width, s.height, 7).raster();
            image.alpha.resize(size_t(s.width) * s.height);
            // Rows are stored from the top while the rule counts y from the bottom, hence the
            // flipped row in the value. The values wrap at 256 on both sides of the comparison.
            for (uint32_t row = 0; row < s.height; ++row)
                for (uint32_t x = 0; x < s.width; ++x)
                    image.alpha[size_t(row) * s.width + x] = uint8_t(x * 3 + (s.height - 1 - row) * 7);
            Picture picture;
            picture.assign(image, 4);
            ASSERT_TRUE(picture.Resample(s.newWidth, s.newHeight, method));
            const RasterImage& out = picture.raster();
            ASSERT_EQ(out.alpha.size(), size_t(s.newWidth) * s.newHeight);
            // The float factors (2.5, and 0.4 rounded up) give plain floor(x * W / W').
            for (uint32_t y = 0; y < s.newHeight; ++y)
                for (uint32_t x = 0; x < s.newWidth; ++x) {
                    // Multiplying before dividing keeps whole results exact: 5 * 20 / 50 is 2. A
                    // factor slightly below 0.4 would give 1 there.
                    const uint32_t sx = uint32_t(x * double(s.width) / s.newWidth);
                    const uint32_t sy = uint32_t(y * double(s.height) / s.newHeight);
                    ASSERT_EQ(out.alpha[size_t(s.newHeight - 1 - y) * s.newWidth + x],
                              uint8_t(sx * 3 + sy * 7))
                        << x << ", " << y;
                }
        }
}

// Indices are sampled, never blended, whatever the method: the palette stays
// meaningful and the depth stays.
TEST(Resample, IndexedPicturesArePointSampledAndKeepTheirPalette) {
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(allocateRaster(image, 12, 8, 4, false, error));
        for (size_t i = 0; i < image.palette.size(); ++i)
            image.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)};
        // A checkerboard of the first and last index: blending would produce indices in between,
        // whose palette colours have nothing to do with the picture.
        for (uint32_t row = 0; row < 8; ++row)
            for (uint32_t x = 0; x < 12; ++x) image.pixels[row * 12 + x] = uint8_t((x + row) % 2 ? 15 : 0);
        Picture picture;
        picture.assign(image, 1);
        // One size shrinks and the other grows both sides, so method 0 is tried where it would
        // average and where it would interpolate.
        for (auto [w, h] : {std::pair{6, 4}, std::pair{30, 20}}) {
            Picture copy = picture;
            ASSERT_TRUE(copy.Resample(w, h, method));
            const RasterImage& out = copy.raster();
            EXPECT_EQ(out.bpp, 4u);
            EXPECT_TRUE(out.palette == image.palette);
            for (uint32_t y = 0; y < uint32_t(h); ++y)
                for (uint32_t x = 0; x < uint32_t(w); ++x) {
                    const uint32_t sx = uint32_t(x * (12.0 / w)), sy = uint32_t(y * (8.0 / h));
                    // Both rasters are stored from the top, so the destination row and the source
                    // row are flipped separately.
                    ASSERT_EQ(out.pixels[(h - 1 - y) * w + x], image.pixels[(7 - sy) * 12 + sx])
                        << x << ", " << y;
                }
        }
    }
}

TEST(Resample, SameSizeLeavesThePictureAlone) {
    for (int method : {0, 1, 2}) {
        Picture picture = randomPicture(33, 21, 3);
        picture.SetJpegQuality(40);
        const Picture before = picture;
        // An equal size has to succeed without any filtering. The B-spline would blur even at
        // scale 1, since a pixel has only 4/9 of the weight in its own result.
        EXPECT_TRUE(picture.Resample(33, 21, method));
        expectSamePicture(picture, before);
    }
}

TEST(Resample, KeepsResolutionQualityAndFormat) {
    RasterImage image = randomPicture(40, 30, 5).raster();
    image.xDpi = 300;
    image.yDpi = 150;
    Picture picture;
    picture.assign(image, 3);
    picture.SetJpegQuality(42);
    for (int method : {0, 1, 2}) {
        // The width differs in each round, 20, 21 and then 22. With a fixed size the second and
        // third calls would find the picture already that large and test nothing.
        ASSERT_TRUE(picture.Resample(20 + method, 10, method));
        EXPECT_EQ(picture.raster().xDpi, 300u);
        EXPECT_EQ(picture.raster().yDpi, 150u);
        EXPECT_EQ(picture.GetJpegQuality(), 42);
        EXPECT_EQ(picture.GetType(), 3);
    }
}

TEST(Resample, RefusalsLeaveThePictureByteForByte) {
    struct Case {
        // Signed, so that negative sizes reach Resample as a caller might pass them.
        long width, height;
    } cases[] = {{0, 5}, {5, 0}, {0, 0}, {-1, 5}, {5, -240}, {200000, 200000}, {100000001, 1}};
    RasterImage image = randomPicture(9, 7, 11).raster();
    // One byte for each of the 9 x 7 pixels, so that the comparison covers the alpha as well.
    image.alpha.assign(63, 9);
    image.xDpi = 72;
    Picture picture;
    picture.assign(image, 4);
    picture.SetJpegQuality(33);
    // Taken after the quality is set. The same picture then goes through every refusal, so a
    // change made by any of them would show.
    const Picture before = picture;
    for (const Case& c : cases)
        for (int method : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " method " << method);
            EXPECT_FALSE(picture.Resample(c.width, c.height, method));
            expectSamePicture(picture, before);
        }
    // A picture that holds nothing refuses even a valid size and stays empty.
    Picture invalid;
    EXPECT_FALSE(invalid.Resample(240, 160, 0));
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetWidth(), 0u);
    EXPECT_EQ(invalid.GetBpp(), 0u);
}

}  // namespace
}  // namespace picarta
