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

// The last stream has no following offset to end it, so its size is the fixed maximum or whatever
// space remains: 0x2100 - 0x2000 = 0x100.
TEST(PictureTable, LastStreamIsBounded) {
    Table t = Table::of({0x1000, 0x2000});
    const uint8_t* data;
    uint32_t size;
    pictureStream(t.bytes.data(), SPACE, 2, 1, &data, &size);
    EXPECT_EQ(size, PICTURE_LAST_STREAM_MAX);
    pictureStream(t.bytes.data(), 0x2100, 2, 1, &data, &size);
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
