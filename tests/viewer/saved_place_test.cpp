// The record of the viewer's place in the cartridge's SRAM.
#include <gtest/gtest.h>

#include <vector>

#include "picture_table.h"
#include "saved_place.h"

namespace {

struct Sram {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32768, 0xFF);  // as it leaves the factory
    volatile uint8_t* data() { return bytes.data(); }
};

// Index 1022 is the last one valid for a count of 1023. The place read into starts at 99, a value
// no case writes, so a field left unset shows up.
TEST(SavedPlace, ReadsBackWhatWasWritten) {
    const SavedPlace places[] = {{0, 0}, {5, 0}, {5, 1}, {1022, 1}, {300, 0}};
    for (const SavedPlace& written : places) {
        Sram sram;
        savedPlaceWrite(sram.data(), 0x12345678u, &written);
        SavedPlace read{99, 99};
        ASSERT_TRUE(savedPlaceRead(sram.data(), 0x12345678u, 1023, &read)) << written.index;
        EXPECT_EQ(read.index, written.index);
        EXPECT_EQ(read.slideshow, written.slideshow);
        // Everything after the record must keep its initial 0xFF.
        for (size_t i = SAVED_PLACE_BYTES; i < sram.bytes.size(); ++i)
            ASSERT_EQ(sram.bytes[i], 0xFF) << "only the record is written";
    }
}

// Each case spoils one condition for accepting a record. The written index is 5, so a count of 5
// (indices 0 to 4) must refuse it.
TEST(SavedPlace, TakesNoOtherRecordForItsOwn) {
    Sram written;
    const SavedPlace place{5, 1};
    savedPlaceWrite(written.data(), 0xCAFEF00Du, &place);
    struct Case {
        const char* name;
        std::vector<uint8_t> sram;
        uint32_t tableChecksum, count;
    } cases[] = {
        {"fresh SRAM", Sram{}.bytes, 0xCAFEF00Du, 8},
        {"all zero", std::vector<uint8_t>(32768, 0), 0xCAFEF00Du, 8},
        {"another cartridge's", written.bytes, 0xCAFEF00Eu, 8},
        {"a picture past the last", written.bytes, 0xCAFEF00Du, 5},
    };
    for (Case& c : cases) {
        SavedPlace read;
        EXPECT_FALSE(savedPlaceRead(c.sram.data(), c.tableChecksum, c.count, &read)) << c.name;
    }
    // any one byte of the record changed, as a write cut short leaves it
    for (size_t i = 0; i < SAVED_PLACE_BYTES; ++i) {
        std::vector<uint8_t> bytes = written.bytes;
        // A fresh copy each round keeps it to one flipped bit. The checksum matches and index 5 is
        // below 8, so only the damage can cause the refusal.
        bytes[i] ^= 0x01;
        SavedPlace read;
        EXPECT_FALSE(savedPlaceRead(bytes.data(), 0xCAFEF00Du, 8, &read)) << "byte " << i;
    }
}

// Changes the first byte, the start of the second word and the last byte of the count word, so a
// checksum that skips either end of the table fails.
TEST(SavedPlace, TheTableChecksumTellsTablesApart) {
    std::vector<uint8_t> table(4 * PICTURE_TABLE_WORDS, 0);
    const uint32_t empty = savedPlaceTableChecksum(table.data());
    for (size_t at : {size_t(0), size_t(4), size_t(4095)}) {
        std::vector<uint8_t> other = table;
        other[at] = 1;
        EXPECT_NE(savedPlaceTableChecksum(other.data()), empty) << at;
    }
}

}  // namespace
