/*
 * Builds whole cartridge images in memory and checks them byte by byte against the layout: the
 * viewer program from offset 0, zeros up to 0x8000, a 4096-byte table there, and the picture
 * streams back to back from 0x9000. Every stream length goes into a PictureTable first, because
 * the table is written ahead of the streams. A CartridgeWriter then takes the head, the bytes of
 * each stream and an end call per stream, in table order. Table words count from 0x8000, not from
 * the start of the file, so the first one is 0x1000. Later tests push the limits and the order of
 * calls until they are refused.
 */
#include "picture_table.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "file_system.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::wordAt;

// Collects what is written, optionally refusing once `limit` bytes are in.
class MemoryFile final : public WritableFile {
public:
    // A write that would pass the limit is refused whole, before anything is appended, so `bytes_`
    // holds complete writes only. Reaching the limit exactly is still accepted.
    bool write(std::span<const uint8_t> bytes, std::string& error) override {
        if (bytes_.size() + bytes.size() > limit_) {
            error = "No space left on device";
            return false;
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool close(std::string&) override { return true; }
    std::vector<uint8_t> bytes_;
    size_t limit_ = SIZE_MAX;
};

// The `i >> 8` term matters: `i * 7` alone repeats every 256 bytes, and data shifted by a multiple
// of 256 would still compare equal. From two bytes up the result starts with FF D8, the JPEG start
// marker.
std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
    if (length >= 2) {
        bytes[0] = 0xFF;
        bytes[1] = 0xD8;
    }
    return bytes;
}

// Lays out and writes a whole image; the streams go in chunks of `chunk`.
std::vector<uint8_t> buildImage(const std::vector<uint8_t>& viewer,
                                const std::vector<std::vector<uint8_t>>& streams,
                                PictureTable& table, size_t chunk = 1000) {
    std::string error;
    // All lengths are registered before the writer sees the head, since the offsets and the count
    // in the table depend on every one of them.
    for (const auto& stream : streams) EXPECT_TRUE(table.addStream(stream.size(), error)) << error;
    MemoryFile out;
    CartridgeWriter writer(out, table);
    EXPECT_TRUE(writer.writeHead(viewer, error)) << error;
    for (const auto& stream : streams) {
        // The last piece is whatever is left: 12345 bytes in chunks of 1000 end with one of 345.
        // An empty stream would make no write call at all, only the end call.
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            EXPECT_TRUE(writer.writeStreamBytes(std::span(stream).subspan(at, n), error)) << error;
        }
        EXPECT_TRUE(writer.endStream(error)) << error;
    }
    EXPECT_TRUE(writer.complete());
    return out.bytes_;
}

TEST(CartridgeImage, WorkedExampleByteForByte) {
    std::vector<uint8_t> viewer = pattern(12000, 3);
    std::vector<std::vector<uint8_t>> streams = {pattern(5000, 1), pattern(12345, 2),
                                                 pattern(777, 5)};
    PictureTable table;
    std::vector<uint8_t> image = buildImage(viewer, streams, table);

    // 0x9000 + 5000 + 12345 + 777 = 54986: nothing is padded between or after the streams.
    ASSERT_EQ(image.size(), 54986u);
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 0x2EE0, image.begin() + 0x8000,
                            [](uint8_t b) { return b == 0; }));
    // Three little-endian words: 0x1000, then 0x1000 + 5000 = 0x2388, then 0x2388 + 12345 =
    // 0x53C1.
    std::vector<uint8_t> head(image.begin() + 0x8000, image.begin() + 0x800C);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00, 0x88, 0x23, 0x00, 0x00, 0xC1,
                                          0x53, 0x00, 0x00}));
    for (size_t k = 3; k < 1023; ++k) EXPECT_EQ(wordAt(image, 0x8000 + 4 * k), 0u) << k;
    // Word 1023, the last of the table, sits at 0x8000 + 4 * 1023 = 0x8FFC and holds the number of
    // pictures.
    std::vector<uint8_t> tail(image.begin() + 0x8FFC, image.begin() + 0x9000);
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00}));
    // The table words plus 0x8000, for example 0x2388 + 0x8000 = 0xA388.
    size_t starts[] = {0x9000, 0xA388, 0xD3C1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table.streamFileOffset(uint32_t(i)), starts[i]);
        EXPECT_TRUE(
            std::equal(streams[i].begin(), streams[i].end(), image.begin() + long(starts[i])))
            << i;
    }
    // The table stores no lengths. That of the last stream follows only from where the image ends,
    // so the file must stop right after it.
    EXPECT_EQ(image.size() - 0x8000 - 0x53C1, 777u);
    EXPECT_EQ(table.endOffset() + 0x8000, image.size());
}

TEST(CartridgeImage, ViewerFillsUpToTheTable) {
    struct Case {
        size_t viewerLength;
    } cases[] = {{0}, {1}, {0x7FFF}, {0x8000}};
    std::vector<uint8_t> stream = pattern(321, 9);
    for (const Case& c : cases) {
        std::vector<uint8_t> viewer = pattern(c.viewerLength, 4);
        PictureTable table;
        std::vector<uint8_t> image = buildImage(viewer, {stream}, table);
        // The viewer length has no part in the size: its region is filled up to 0x8000 in each
        // case, even with an empty viewer.
        ASSERT_EQ(image.size(), 0x9000u + 321) << c.viewerLength;
        EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), image.begin()));
        // The number of zeros equals the width of the gap, so each byte in it is zero. For a
        // viewer of 0x8000 bytes the gap is empty and the count is 0.
        EXPECT_EQ(
            size_t(std::count(image.begin() + long(c.viewerLength), image.begin() + 0x8000, 0)),
            0x8000 - c.viewerLength);
        // One picture: word 0 = 0x1000, word 1023 = 1, all others 0.
        EXPECT_EQ(wordAt(image, 0x8000), 0x1000u);
        EXPECT_EQ(wordAt(image, 0x8FFC), 1u);
        for (size_t k = 1; k < 1023; ++k) ASSERT_EQ(wordAt(image, 0x8000 + 4 * k), 0u) << k;
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), image.begin() + 0x9000));
    }
}

TEST(CartridgeImage, ViewerLongerThanItsRegionIsRefused) {
    PictureTable table;
    std::string error;
    ASSERT_TRUE(table.addStream(10, error));
    MemoryFile out;
    CartridgeWriter writer(out, table);
    // One byte over the region. The length is checked before the first write, which is why the
    // output is still empty below.
    std::vector<uint8_t> viewer(0x8001);
    EXPECT_FALSE(writer.writeHead(viewer, error));
    EXPECT_EQ(error,
              "the viewer program is 32769 bytes long, more than the 32768 bytes that fit "
              "ahead of the picture table");
    EXPECT_TRUE(out.bytes_.empty());
    EXPECT_FALSE(writer.complete());
}

TEST(CartridgeImage, NineHundredNinetyNinePicturesOfOddLengths) {
    std::vector<std::vector<uint8_t>> streams;
    // Lengths run 3, 4, 5, 6, 7 and start again. With chunks of two bytes, the odd ones end in a
    // piece of a single byte.
    for (size_t i = 0; i < 999; ++i) streams.push_back(pattern(3 + i % 5, uint8_t(i)));
    PictureTable table;
    std::vector<uint8_t> image = buildImage({}, streams, table, 2);
    uint32_t expected = 0x1000;
    for (size_t i = 0; i < 999; ++i) {
        ASSERT_EQ(wordAt(image, 0x8000 + 4 * i), expected) << i;
        ASSERT_TRUE(
            std::equal(streams[i].begin(), streams[i].end(), image.begin() + 0x8000 + expected));
        expected += uint32_t(streams[i].size());
    }
    EXPECT_EQ(wordAt(image, 0x8000 + 4), 0x1003u);  // odd offsets are not realigned
    // With 999 pictures, 24 words stay unused between the last offset and the count.
    for (size_t k = 999; k < 1023; ++k) EXPECT_EQ(wordAt(image, 0x8000 + 4 * k), 0u) << k;
    std::vector<uint8_t> count(image.begin() + 0x8FFC, image.begin() + 0x9000);
    // 999 is 0x3E7, stored low byte first.
    EXPECT_EQ(count, (std::vector<uint8_t>{0xE7, 0x03, 0x00, 0x00}));
    EXPECT_EQ(image.size(), 0x8000u + expected);
}

TEST(PictureTableLimits, OffsetsNeverWrapAndTheCountKeepsItsWord) {
    std::string error;
    PictureTable table;
    // Ends exactly at the last 32-bit offset: the next stream still fits.
    ASSERT_TRUE(table.addStream(0xFFFFFFFFull - 0x1000, error));
    ASSERT_TRUE(table.addStream(1, error));
    EXPECT_EQ(table.word(1), 0xFFFFFFFFu);
    // The second stream starts at 0xFFFFFFFF and is one byte long, so a third would start at
    // 0x100000000, which no longer fits a word. The refusal leaves the two earlier entries as they
    // were.
    EXPECT_FALSE(table.addStream(1, error));
    EXPECT_EQ(error, "picture 3 would start past the 4 GiB that the picture table can address");
    EXPECT_EQ(table.count(), 2u);

    PictureTable full;
    // The streams use words 0 to 1022. One more would need word 1023, which belongs to the count.
    for (uint32_t i = 0; i < TABLE_MAX_STREAMS; ++i) ASSERT_TRUE(full.addStream(1, error));
    EXPECT_FALSE(full.addStream(1, error));
    EXPECT_EQ(error, "the picture table holds at most 1023 pictures");
    std::array<uint8_t, TABLE_BYTES> bytes = full.bytes();
    EXPECT_EQ(bytes[4092], 0xFF);
    EXPECT_EQ(bytes[4093], 0x03);  // 1023 in word 1023, not an offset
}

TEST(CartridgeWriterChecks, StreamsMustMatchTheirLayout) {
    std::string error;
    PictureTable table;
    ASSERT_TRUE(table.addStream(4, error));
    ASSERT_TRUE(table.addStream(2, error));
    std::vector<uint8_t> four = pattern(4, 0), five = pattern(5, 0), one = pattern(1, 0);

    MemoryFile out;
    CartridgeWriter writer(out, table);
    EXPECT_FALSE(writer.writeStreamBytes(four, error)) << "stream before the head";
    ASSERT_TRUE(writer.writeHead({}, error));
    // Five bytes for a stream of four are refused whole. The four bytes accepted next show that
    // the refused call used up none of the stream's length.
    EXPECT_FALSE(writer.writeStreamBytes(five, error));
    EXPECT_EQ(error, "picture stream 1 is longer than the 4 bytes it was laid out with");
    ASSERT_TRUE(writer.writeStreamBytes(four, error));
    ASSERT_TRUE(writer.endStream(error));
    ASSERT_TRUE(writer.writeStreamBytes(one, error));
    // Ending a short stream fails but leaves it open, so the missing byte can still follow and the
    // stream be ended properly.
    EXPECT_FALSE(writer.endStream(error));
    EXPECT_EQ(error, "picture stream 2 has 1 bytes instead of the 2 it was laid out with");
    EXPECT_FALSE(writer.complete());
    ASSERT_TRUE(writer.writeStreamBytes(one, error));
    ASSERT_TRUE(writer.endStream(error));
    EXPECT_TRUE(writer.complete());
    // Both laid-out streams are finished, so there is none left for another byte to belong to.
    EXPECT_FALSE(writer.writeStreamBytes(one, error));

    MemoryFile fullDisk;
    // Room for the viewer region but not for the 0x1000 bytes of table after it, so the head
    // cannot be completed. The writer puts the file's own reason in brackets.
    fullDisk.limit_ = 0x8000;
    CartridgeWriter failing(fullDisk, table);
    EXPECT_FALSE(failing.writeHead({}, error));
    EXPECT_EQ(error, "could not be written (No space left on device)");
}

}  // namespace
}  // namespace picarta

namespace picarta {
namespace {

TEST(PictureTableReach, FirstStreamEndingPastTheAddressableBytes) {
    std::string error;
    PictureTable table;
    // Streams at file offsets 0x9000, 0x9064 and 0x90C8, the image ending at 0x912C.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.addStream(100, error));
    uint64_t imageBytes = 0x9000 + 300;
    struct Case {
        uint64_t addressable;
        uint32_t first;
    } cases[] = {
        {imageBytes, 3}, {imageBytes - 1, 2}, {0x90C8, 2}, {0x90C7, 1}, {0x9064, 1}, {0x9063, 0},
    };
    // A stream counts as reachable when its end is no greater than the limit. At 0x9064 the first
    // one just fits and the answer is 1; at 0x9063 it does not and the answer is 0. When all fit,
    // the answer is the number of streams.
    for (const Case& c : cases)
        EXPECT_EQ(firstStreamBeyond(table, imageBytes, c.addressable), c.first) << c.addressable;
    // Without streams the answer is 0, even though the image is longer than the limit.
    EXPECT_EQ(firstStreamBeyond(PictureTable{}, 0x9000, 0x100), 0u);
}

}  // namespace
}  // namespace picarta
