// The estimated decoding time a batch weighs its pictures by: from a JPEG's
// frame header where there is one, else from the file's length.

#include "decode_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image_fixtures.h"

namespace picarta {
namespace {

// The estimate from bytes in memory; `read` gets how many were read.
uintmax_t workOf(const std::vector<uint8_t>& bytes, size_t* read = nullptr) {
    size_t given = 0;
    const uintmax_t work = estimatedDecodeWork(test::readerOf(bytes, given), bytes.size());
    if (read) *read = given;
    return work;
}

std::vector<uint8_t> jpeg(uint32_t width, uint32_t height, bool progressive, int lumaH = 1,
                          int lumaV = 1, std::vector<uint8_t> exif = {}, bool flat = false) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.progressive = progressive;
    layout.lumaH = lumaH;
    layout.lumaV = lumaV;
    layout.exifApp1 = std::move(exif);
    layout.samples = flat ? std::vector<uint8_t>(size_t(width) * height * 3, 128)
                          : test::gradientPicture(width, height).pixels;
    return test::encodeJpeg(layout);
}

// `count` APP15 segments of `payload` bytes each, put right after SOI.
std::vector<uint8_t> withSegmentsFirst(std::vector<uint8_t> bytes, int count, size_t payload) {
    std::vector<uint8_t> segments;
    for (int i = 0; i < count; ++i) {
        segments.insert(segments.end(), {0xFF, 0xEF, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)});
        segments.insert(segments.end(), payload, 0x55);
    }
    bytes.insert(bytes.begin() + 2, segments.begin(), segments.end());
    return bytes;
}

// Bytes that are no picture at all, of that length.
std::vector<uint8_t> filler(size_t length) { return std::vector<uint8_t>(length, 0x42); }

TEST(DecodeWork, AJpegIsWeighedByItsFrame) {
    const std::vector<uint8_t> sequential = jpeg(96, 64, false), progressive = jpeg(96, 64, true);
    EXPECT_GT(workOf(progressive), workOf(sequential)) << "progressive costs more than sequential";
    EXPECT_LT(workOf(jpeg(96, 64, false, 2, 2)), workOf(sequential)) << "colour halved both ways";
    // What a length alone cannot tell: a large picture of few bytes (one
    // colour) outweighs a small one made long by its metadata.
    const std::vector<uint8_t> large = jpeg(1600, 1200, true, 1, 1, {}, true);
    const std::vector<uint8_t> small = jpeg(64, 48, true, 1, 1, std::vector<uint8_t>(60000, 7));
    ASSERT_LT(large.size(), small.size());
    EXPECT_GT(workOf(large), workOf(small));
    // Only as far as the frame header is read.
    size_t read = 0;
    workOf(large, &read);
    EXPECT_LT(read, size_t(1000));
}

TEST(DecodeWork, AnythingElseIsWeighedByItsLength) {
    const std::vector<uint8_t> picture = jpeg(96, 64, true);
    const uint8_t progressiveFrame[] = {0xFF, 0xC2};
    const size_t frame = size_t(std::search(picture.begin(), picture.end(), std::begin(progressiveFrame),
                                            std::end(progressiveFrame)) -
                                picture.begin());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a JPEG", filler(5000)},
        {"an empty file", {}},
        {"cut inside the frame header", std::vector<uint8_t>(picture.begin(), picture.begin() + long(frame) + 8)},
        {"cut before its first segment ends", std::vector<uint8_t>(picture.begin(), picture.begin() + 10)},
        {"the frame past 256 KiB", withSegmentsFirst(picture, 5, 60000)},
    };
    ASSERT_LT(frame + 8, picture.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workOf(c.bytes), workOf(filler(c.bytes.size())));
    }
    EXPECT_EQ(workOf(filler(10000)), 2 * workOf(filler(5000)));
    // Four segments of metadata still leave the frame within reach.
    const std::vector<uint8_t> four = withSegmentsFirst(picture, 4, 60000);
    EXPECT_NE(workOf(four), workOf(filler(four.size())));
}

}  // namespace
}  // namespace picarta
