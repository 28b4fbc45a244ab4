// Both estimates a batch weighs a file by, from one read of its first bytes.

#include "decode_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "own_decoder_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

// A flat picture, every sample 90 at three samples a pixel. The size_t cast keeps the product from
// being worked out in 32 bits.
std::vector<uint8_t> jpeg(uint32_t width, uint32_t height, bool progressive) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.progressive = progressive;
    layout.samples.assign(size_t(width) * height * 3, 90);
    return test::encodeJpeg(layout);
}

// `bytes` with `count` APP15 segments of 60000 bytes right after SOI.
std::vector<uint8_t> withMetadataFirst(std::vector<uint8_t> bytes, int count) {
    std::vector<uint8_t> segments;
    for (int i = 0; i < count; ++i) {
        // FF EF is the APP15 marker. The length after it counts its own two bytes as well as the
        // payload, so 60000 bytes are declared as 0xEA62, or 60002.
        segments.insert(segments.end(), {0xFF, 0xEF, 0xEA, 0x62});
        segments.insert(segments.end(), 60000, 0x55);
    }
    // Offset 2 is just past the two SOI bytes, which must stay first. Each segment takes 60004
    // bytes, so four push the frame header back by 240016 and six by 360024.
    bytes.insert(bytes.begin() + 2, segments.begin(), segments.end());
    return bytes;
}

// A TIFF whose directory lies after 100000 bytes of strip data: the memory
// estimate reads further than the time estimate, which stops at the start.
std::vector<uint8_t> tiffWithDirectoryLast() {
    test::Bytes tiff;
    tiff.u8('I').u8('I').u16(42).u32(8 + 100000);
    // The size includes the 8 header bytes already written, so the directory starts at 100008, the
    // offset the header gives. Change both together.
    tiff.data.resize(8 + 100000, 0);
    tiff.u16(2);
    // Tags 256 and 257 are width and height, each a single LONG (type 4). The zero after them ends
    // the chain of directories.
    tiff.u16(256).u16(4).u32(1).u32(3000);
    tiff.u16(257).u16(4).u32(1).u32(2000);
    tiff.u32(0);
    return tiff.data;
}

TEST(DecodeEstimate, BothEstimatesFromOneReadOfEachByte) {
    const std::string text = "not a picture at all\n";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a sequential JPEG", jpeg(96, 64, false)},
        {"a progressive JPEG", jpeg(96, 64, true)},
        {"a JPEG whose frame follows 240 KB of metadata", withMetadataFirst(jpeg(96, 64, false), 4)},
        {"a JPEG whose frame lies past what is looked at", withMetadataFirst(jpeg(96, 64, false), 6)},
        {"a TIFF whose directory comes last", tiffWithDirectoryLast()},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t workRead = 0, memoryRead = 0, bothRead = 0;
        // Each call gets its own counter, so the three byte counts can be compared below.
        const uintmax_t work = estimatedDecodeWork(test::readerOf(c.bytes, workRead), c.bytes.size());
        const DecodeMemory memory =
            estimatedDecodeMemory(test::readerOf(c.bytes, memoryRead), c.bytes.size());
        const DecodeEstimate both = estimatedDecode(test::readerOf(c.bytes, bothRead), c.bytes.size());
        EXPECT_EQ(both.work, work);
        EXPECT_EQ(both.memory.format, memory.format);
        EXPECT_EQ(both.memory.width, memory.width);
        EXPECT_EQ(both.memory.height, memory.height);
        EXPECT_EQ(both.memory.streamable, memory.streamable);
        EXPECT_EQ(both.memory.fileBytes, memory.fileBytes);
        EXPECT_EQ(both.memory.bytes, memory.bytes);
        // The larger count, not the sum: bytes that both estimates need are read once.
        EXPECT_EQ(bothRead, std::max(workRead, memoryRead));
    }
}

TEST(DecodeEstimate, AFileByNameAndOneThatIsNotThere) {
    test::ScratchDir dir;
    const std::vector<uint8_t> picture = jpeg(96, 64, true);
    test::writeFile(dir.file("p.jpg"), picture);
    size_t given = 0;
    const DecodeEstimate expected = estimatedDecode(test::readerOf(picture, given), picture.size());
    const DecodeEstimate byName = estimatedDecode(dir.file("p.jpg"));
    // Without this, the equality below would also hold if both estimates were zero.
    EXPECT_GT(byName.work, 0u);
    EXPECT_EQ(byName.work, expected.work);
    EXPECT_EQ(byName.memory.bytes, expected.memory.bytes);
    EXPECT_EQ(byName.memory.width, 96u);
    // A file that can't be opened yields zeros for both estimates; an exception here would fail
    // the test.
    const DecodeEstimate missing = estimatedDecode(dir.file("missing.jpg"));
    EXPECT_EQ(missing.work, 0u);
    EXPECT_EQ(missing.memory.bytes, 0u);
}

}  // namespace
}  // namespace picarta
