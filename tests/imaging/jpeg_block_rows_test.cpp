// The inverse DCT the own rows use against its plain rule: the same samples,
// and the same refusals, for blocks of every kind. (That the rows are
// libjpeg's is checked against libjpeg itself in jpeg_threaded_decode_test.)

#include "jpeg_block_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace picarta {
namespace {

struct BlockKind {
    const char* name;
    int lastRow, lastColumn;  // coefficients beyond these stay zero
    int magnitude;            // of the AC coefficients, at most
    int dc;
    uint16_t quantizer;       // every entry; the DC's is 1 + quantizer / 4
    bool refused;             // by both, whatever the draw
};

const BlockKind BLOCK_KINDS[] = {
    {"dc_only", 0, 0, 0, 300, 16, false},
    {"dc_only_bright", 0, 0, 0, 1016, 1, false},
    {"first_row_and_column", 1, 1, 40, -200, 12, false},
    {"top_left_quarter", 3, 3, 30, 50, 10, false},
    {"dense_photo_like", 7, 7, 12, -80, 6, false},
    {"dense_at_unit_quantizers", 7, 7, 60, 0, 1, false},
    // Dequantized coefficients past 8191: outside the agreed range.
    {"products_too_large", 7, 7, 1000, 0, 200, true},
    {"dc_too_large", 0, 0, 0, 2000, 16, true},
};

void PrintTo(const BlockKind& kind, std::ostream* os) { *os << kind.name; }

class InverseDct : public ::testing::TestWithParam<BlockKind> {};

TEST_P(InverseDct, VectorCodeIsThePlainRule) {
    const BlockKind& kind = GetParam();
    uint32_t noise = 2463534242u;
    auto draw = [&](int magnitude) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return magnitude == 0 ? 0 : int(noise % uint32_t(2 * magnitude + 1)) - magnitude;
    };
    uint16_t quantizers[COEFFICIENTS];
    for (uint16_t& q : quantizers) q = kind.quantizer;
    quantizers[0] = uint16_t(1 + kind.quantizer / 4);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        JBLOCK block = {};
        for (int u = 0; u <= kind.lastRow; ++u)
            for (int v = 0; v <= kind.lastColumn; ++v)
                if (u + v > 0) block[u * DCTSIZE + v] = JCOEF(draw(kind.magnitude));
        // Some blocks with most coefficients zero, as most real ones are.
        if (round % 3 == 0)
            for (int k = 10; k < COEFFICIENTS; ++k) block[k] = 0;
        const JCOEF dc = JCOEF(kind.dc + draw(kind.dc == 0 ? 0 : 20));
        uint8_t plain[DCTSIZE * 10], vector[DCTSIZE * 10];
        std::memset(plain, 0xAA, sizeof plain);
        std::memset(vector, 0xAA, sizeof vector);
        // A stride wider than the block: nothing beyond its 8 columns changes.
        const bool plainTaken = inverseDctPlain(block, dc, quantizers, plain, 10);
        const bool vectorTaken = inverseDct(block, dc, quantizers, vector, 10);
        ASSERT_EQ(plainTaken, vectorTaken) << "round " << round;
        if (kind.refused) {
            EXPECT_FALSE(plainTaken) << "round " << round;
            continue;
        }
        if (!plainTaken) continue;
        ++accepted;
        for (int x = 0; x < DCTSIZE; ++x) {
            ASSERT_EQ(std::memcmp(plain + x * 10, vector + x * 10, DCTSIZE), 0) << "round " << round << ", row " << x;
            EXPECT_EQ(vector[x * 10 + 8], 0xAA);
            EXPECT_EQ(vector[x * 10 + 9], 0xAA);
        }
    }
    if (!kind.refused) {
        EXPECT_GT(accepted, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, InverseDct, ::testing::ValuesIn(BLOCK_KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat block gives its one value everywhere, the mean of the samples it
// was made from (DC = 8 x (mean - 128) at unit quantizer).
TEST(InverseDct, FlatBlockIsItsMean) {
    const JBLOCK block = {};
    uint16_t quantizers[COEFFICIENTS];
    for (uint16_t& q : quantizers) q = 1;
    for (int mean : {0, 1, 77, 128, 200, 255}) {
        uint8_t out[COEFFICIENTS];
        ASSERT_TRUE(inverseDct(block, JCOEF(8 * (mean - 128)), quantizers, out, DCTSIZE));
        for (uint8_t sample : out) {
            ASSERT_EQ(sample, mean);
        }
    }
}

}  // namespace
}  // namespace picarta

namespace picarta {
namespace {

// The vector filters and colour conversion against their plain rules, on
// rows of every width from 1 to 40 (the vector loops' tails and their
// first and last samples) and a long one, with random and extreme values.
TEST(BlockRowSteps, VectorCodeIsThePlainRule) {
    uint32_t noise = 88172645u;
    auto next = [&]() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return uint8_t(noise >> 24);
    };
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
    widths.push_back(333);
    for (uint32_t width : widths) {
        for (int fill = 0; fill < 3; ++fill) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", fill " << fill);
            std::vector<uint8_t> a(width), b(width), c(width * 2), d(width * 2), e(width * 2);
            for (uint32_t i = 0; i < width; ++i) {
                a[i] = fill == 0 ? next() : fill == 1 ? 0 : 255;
                b[i] = fill == 2 ? 0 : next();
            }
            for (uint32_t i = 0; i < width * 2; ++i) {
                c[i] = next();
                d[i] = fill == 1 ? 255 : next();
                e[i] = fill == 1 ? 0 : next();
            }
            std::vector<uint8_t> plain(width * 2 + 16, 0x55), vector(width * 2 + 16, 0x55);
            block_rows::widenPlain(a.data(), width, plain.data());
            block_rows::widen(a.data(), width, vector.data());
            ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + width * 2, vector.begin()));
            block_rows::widenTwoRowsPlain(a.data(), b.data(), width, plain.data());
            block_rows::widenTwoRows(a.data(), b.data(), width, vector.data());
            ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + width * 2, vector.begin()));
            std::vector<uint8_t> rgbPlain(width * 6, 0x55), rgbVector(width * 6, 0x55);
            block_rows::colourPlain(c.data(), d.data(), e.data(), width * 2, rgbPlain.data());
            block_rows::colour(c.data(), d.data(), e.data(), width * 2, rgbVector.data());
            ASSERT_EQ(rgbPlain, rgbVector);
        }
    }
}

}  // namespace
}  // namespace picarta
