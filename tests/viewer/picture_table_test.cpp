// The viewer's reading of the PictureTable.
#include <gtest/gtest.h>

#include <vector>

#include "picture_table.h"

namespace {

struct Table {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096, 0);
    // Writes a 32-bit word little-endian at a word index, not a byte offset.
    void set(size_t word, uint32_t value) {
        for (int b = 0; b < 4; ++b) bytes[4 * word + size_t(b)] = uint8_t(value >> (8 * b));
    }
    static Table of(const std::vector<uint32_t>& offsets) {
        Table t;
        for (size_t i = 0; i < offsets.size(); ++i) t.set(i, offsets[i]);
        // The count sits in the last word, byte 4092, after up to 1023 offsets in words 0 to 1022.
        t.set(1023, uint32_t(offsets.size()));
        return t;
    }
};

constexpr uint32_t SPACE = 0x01FF8000;  // from the table to the end of 32 MiB

TEST(PictureTable, CountsAValidTable) {
    // The third offset is odd, so stream starts need no alignment.
    Table t = Table::of({0x1000, 0x2388, 0x53C1});
    EXPECT_EQ(pictureCount(t.bytes.data(), SPACE), 3u);
    const uint8_t* data;
    uint32_t size;
    pictureStream(t.bytes.data(), SPACE, 3, 0, &data, &size);
    // The buffer ends at 0x1000, so this pointer is only compared, never read through.
    EXPECT_EQ(data, t.bytes.data() + 0x1000);
    EXPECT_EQ(size, 0x1388u);
    pictureStream(t.bytes.data(), SPACE, 3, 1, &data, &size);
    EXPECT_EQ(size, 0x53C1u - 0x2388u);
}

// What the handheld reads past a cartridge image.
enum class PastTheImage { OPEN_BUS, ZEROS, ERASED, NOTHING_OF_THE_KIND };

// The bytes of a cartridge seen from its table, `table` then the image up
// to `imageBytes`, then what the bus gives past the image.
std::vector<uint8_t> seenByTheHandheld(std::vector<uint8_t> image, size_t imageBytes,
                                       PastTheImage past) {
    image.resize(imageBytes);
    const size_t total = 0x2000 + PICTURE_LAST_STREAM_MAX + 0x100;
    for (size_t at = imageBytes; at < total; ++at) {
        const uint32_t half = ((PICTURE_TABLE_ADDRESS + (at & ~size_t(1))) >> 1) & 0xFFFF;
        switch (past) {
            case PastTheImage::OPEN_BUS: image.push_back(uint8_t(half >> (8 * (at & 1)))); break;
            case PastTheImage::ZEROS: image.push_back(0); break;
            case PastTheImage::ERASED: image.push_back(0xFF); break;
            case PastTheImage::NOTHING_OF_THE_KIND: image.push_back(0x5A); break;
        }
    }
    return image;
}

// A table of two streams, the last one at 0x2000 with JPEG headers (an APP1
// segment holding 2 KiB of zeros, a scan header from 0x2810 on) and scan
// data of 0x5A bytes up to 0x3000.
std::vector<uint8_t> twoStreams() {
    std::vector<uint8_t> image = Table::of({0x1000, 0x2000}).bytes;
    image.resize(0x3000, 0x5A);
    const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x08, 0x0A};  // APP1 of 2058 bytes
    std::copy(std::begin(start), std::end(start), image.begin() + 0x2000);
    std::fill(image.begin() + 0x2006, image.begin() + 0x2806, 0);
    const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
    std::copy(std::begin(scan), std::end(scan), image.begin() + 0x2810);
    return image;
}

TEST(PictureTable, LastStreamEndsWithTheImage) {
    struct Case {
        const char* name;
        uint32_t imageBytes;  // from the table's start
        PastTheImage past;
        uint32_t expectedSize;  // of the last stream
        uint32_t from = 0, to = 0;  // [from, to) of the image set to `value`
        uint8_t value = 0;
    } cases[] = {
        {"open bus after an even end", 0x3000, PastTheImage::OPEN_BUS, 0x1000},
        {"open bus after an odd end", 0x2F01, PastTheImage::OPEN_BUS, 0xF02},
        {"zeros", 0x3000, PastTheImage::ZEROS, 0x1000},
        {"erased flash", 0x3000, PastTheImage::ERASED, 0x1000},
        {"an end marker, then erased flash", 0x3000, PastTheImage::ERASED, 0x1000, 0x2FFE, 0x2FFF,
         0xFF},
        {"zero bytes ending the scan data, then zeros", 0x3000, PastTheImage::ZEROS, 0xF00, 0x2F00,
         0x3000, 0},
        {"fewer zero bytes in the scan data than a run", 0x3000, PastTheImage::ZEROS, 0x1000,
         0x2900, 0x2CF0, 0},
        {"fewer 0xFF bytes in the scan data than a run", 0x3000, PastTheImage::ERASED, 0x1000,
         0x2A00, 0x2A1C, 0xFF},
        {"the image cut inside its scan header", 0x2814, PastTheImage::OPEN_BUS, 0x814},
        {"the image cut inside a header segment", 0x2400, PastTheImage::OPEN_BUS, 0x400},
        {"nothing that marks the end", 0x3000, PastTheImage::NOTHING_OF_THE_KIND,
         PICTURE_LAST_STREAM_MAX},
        {"an empty last stream", 0x2000, PastTheImage::OPEN_BUS, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = twoStreams();
        std::fill(image.begin() + c.from, image.begin() + c.to, c.value);
        const std::vector<uint8_t> bytes = seenByTheHandheld(image, c.imageBytes, c.past);
        const uint8_t* data;
        uint32_t size;
        pictureStream(bytes.data(), uint32_t(bytes.size()), 2, 1, &data, &size);
        EXPECT_EQ(data, bytes.data() + 0x2000) << c.name;
        EXPECT_EQ(size, c.expectedSize) << c.name;
        pictureStream(bytes.data(), uint32_t(bytes.size()), 2, 0, &data, &size);
        EXPECT_EQ(size, 0x1000u) << c.name << ": other streams end where the next begins";
    }
}

// Cut inside a header segment that holds a run of zeros, with zeros past
// the image, the stream may end at the run already: it is cut short
// either way, and never longer than the image.
TEST(PictureTable, LastStreamCutInsideAHeaderSegmentEndsNoLaterThanTheImage) {
    const std::vector<uint8_t> bytes = seenByTheHandheld(twoStreams(), 0x2900, PastTheImage::ZEROS);
    const uint8_t* data;
    uint32_t size;
    pictureStream(bytes.data(), uint32_t(bytes.size()), 2, 1, &data, &size);
    EXPECT_LE(size, 0x900u);
    EXPECT_GE(size, 6u) << "the stream's start is kept";
}

TEST(PictureTable, LastStreamIsBounded) {
    const std::vector<uint8_t> bytes =
        seenByTheHandheld(twoStreams(), 0x3000, PastTheImage::NOTHING_OF_THE_KIND);
    const uint8_t* data;
    uint32_t size;
    pictureStream(bytes.data(), uint32_t(bytes.size()), 2, 1, &data, &size);
    EXPECT_EQ(size, PICTURE_LAST_STREAM_MAX);
    pictureStream(bytes.data(), 0x2100, 2, 1, &data, &size);
    EXPECT_EQ(size, 0x100u) << "never past the address space";
}

TEST(PictureTable, RefusesDamagedTables) {
    struct Case {
        const char* name;
        Table table;
    } cases[] = {
        {"all zero", Table{}},
        {"count 0", Table::of({})},
        {"first offset not 0x1000", Table::of({0x1004, 0x2000})},
        {"offsets equal", Table::of({0x1000, 0x1000})},
        {"offsets falling", Table::of({0x1000, 0x3000, 0x2000})},
        {"last start past the space", Table::of({0x1000, SPACE})},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureCount(c.table.bytes.data(), SPACE), 0u) << c.name;
    Table tooMany = Table::of({0x1000});
    // A count of 1024 would take in the count word itself as an offset.
    tooMany.set(1023, 1024);
    EXPECT_EQ(pictureCount(tooMany.bytes.data(), SPACE), 0u);
}

TEST(PictureTable, AcceptsTheLargestCount) {
    std::vector<uint32_t> offsets;
    // The last start is 0x1000 + 16 * 1022 = 0x4FE0, well inside SPACE, so only the count is at
    // its limit.
    for (uint32_t i = 0; i < 1023; ++i) offsets.push_back(0x1000 + 16 * i);
    Table t = Table::of(offsets);
    EXPECT_EQ(pictureCount(t.bytes.data(), SPACE), 1023u);
}

}  // namespace
