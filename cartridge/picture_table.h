#pragma once
// The layout of a cartridge image:
//   offset 0       the viewer program (main.bin), at most 0x8000 bytes
//   up to 0x8000   zero bytes
//   0x8000         the PictureTable: 1024 little-endian 32-bit words
//   0x9000         the JPEG streams, back to back, in list order
// Word i (i < count) is the offset of stream i counted from the table's first
// byte, so word 0 is always 0x1000; word 1023 is the count. Stream lengths
// are not stored: the last stream runs to the end of the file.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace picarta {

inline constexpr uint32_t VIEWER_MAX_BYTES = 0x8000;
inline constexpr uint32_t TABLE_FILE_OFFSET = 0x8000;
inline constexpr uint32_t TABLE_WORDS = 1024;
inline constexpr uint32_t TABLE_BYTES = TABLE_WORDS * 4;
inline constexpr uint32_t FIRST_STREAM_OFFSET = TABLE_BYTES;  // from the table's start
// Word 1023 holds the count, so at most 1023 offsets fit.
inline constexpr uint32_t TABLE_MAX_STREAMS = TABLE_WORDS - 1;

class PictureTable {
public:
    // Records the next stream, of `length` bytes, at the running offset.
    // Refuses (false, `error` set) a stream that would start past the 32-bit
    // offset range, and a 1024th stream.
    bool addStream(uint64_t length, std::string& error);

    uint32_t count() const { return count_; }
    uint32_t word(uint32_t index) const { return words_.at(index); }
    // Where stream `index` (< count()) begins in the image file.
    uint64_t streamFileOffset(uint32_t index) const {
        return uint64_t(TABLE_FILE_OFFSET) + words_.at(index);
    }
    // Table offset just past the last stream recorded: the image's length
    // less 0x8000.
    uint64_t endOffset() const { return runningOffset_; }
    // The 4096 table bytes, each word least significant byte first, with the
    // count in word 1023.
    std::array<uint8_t, TABLE_BYTES> bytes() const;

private:
    std::array<uint32_t, TABLE_WORDS> words_{};
    uint32_t count_ = 0;
    uint64_t runningOffset_ = FIRST_STREAM_OFFSET;
};

// The handheld maps the cartridge at one 32 MiB window; a stream that ends
// past it cannot be read there.
inline constexpr uint64_t HANDHELD_ADDRESSABLE_BYTES = 32ull << 20;

// The index of the first stream of an image of `imageBytes` bytes laid out by
// `table` that does not end within the first `addressable` bytes, or
// table.count() when all of them do.
uint32_t firstStreamBeyond(const PictureTable& table, uint64_t imageBytes,
                           uint64_t addressable = HANDHELD_ADDRESSABLE_BYTES);

class WritableFile;

// Writes a cartridge image in one sequential pass, with no seeking: the
// viewer program, the zero fill, the table, then each stream in table order,
// holding every stream to the length the table recorded for it.
// `error` holds the reason alone.
class CartridgeWriter {
public:
    CartridgeWriter(WritableFile& out, const PictureTable& table) : out_(out), table_(table) {}
    // Refuses a viewer program longer than VIEWER_MAX_BYTES.
    bool writeHead(std::span<const uint8_t> viewer, std::string& error);
    // Appends bytes of the current stream; a stream may come in chunks.
    bool writeStreamBytes(std::span<const uint8_t> bytes, std::string& error);
    // Ends the current stream; its length must be the table's.
    bool endStream(std::string& error);
    // True once the head and every stream of the table are written.
    bool complete() const { return headWritten_ && stream_ == table_.count(); }

private:
    uint64_t expectedLength() const;
    bool write(std::span<const uint8_t> bytes, std::string& error);

    WritableFile& out_;
    const PictureTable& table_;
    bool headWritten_ = false;
    uint32_t stream_ = 0;
    uint64_t streamWritten_ = 0;
};

}  // namespace picarta
