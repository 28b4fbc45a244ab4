/*
 * Lays out the picture table and writes the image around it in one forward pass. Stream lengths
 * are recorded first, each fixing the offset of the next stream; the writer then emits the head
 * and holds the streams to those lengths. The table must therefore be complete before writeHead,
 * and each stream, even an empty one, needs its endStream before the next can begin.
 */
#include "picture_table.h"

#include <algorithm>
#include <limits>

#include "file_system.h"

namespace picarta {

// Streams of 100 and 50 bytes get the words 4096 and 4196 and leave the running offset at 4246. A
// refused stream changes nothing.
bool PictureTable::addStream(uint64_t length, std::string& error) {
    if (count_ >= TABLE_MAX_STREAMS) {
        error =
            "the picture table holds at most " + std::to_string(TABLE_MAX_STREAMS) + " pictures";
        return false;
    }
    // Only the start has to fit in 32 bits. The running offset is 64 bits wide, so the last stream
    // may end beyond that range without wrapping.
    if (runningOffset_ > std::numeric_limits<uint32_t>::max()) {
        error = "picture " + std::to_string(count_ + 1) +
                " would start past the 4 GiB that the picture table can address";
        return false;
    }
    words_[count_++] = uint32_t(runningOffset_);
    runningOffset_ += length;
    return true;
}

std::array<uint8_t, TABLE_BYTES> PictureTable::bytes() const {
    // The count goes into a copy; `words_` itself holds offsets only.
    std::array<uint32_t, TABLE_WORDS> words = words_;
    words[TABLE_WORDS - 1] = count_;
    std::array<uint8_t, TABLE_BYTES> bytes{};
    for (uint32_t k = 0; k < TABLE_WORDS; ++k) {
        // Shifting gives the same byte order on any host: 0x1000 becomes 00 10 00 00.
        for (uint32_t b = 0; b < 4; ++b) bytes[4 * k + b] = uint8_t(words[k] >> (8 * b));
    }
    return bytes;
}

// A stream ends where the next begins, and the last one at `imageBytes`. With streams of 100 and
// 50 bytes the ends are 36964 and 37014, so a limit of 37000 gives 1; an end equal to the limit
// still fits.
uint32_t firstStreamBeyond(const PictureTable& table, uint64_t imageBytes, uint64_t addressable) {
    for (uint32_t i = 0; i < table.count(); ++i) {
        uint64_t end = i + 1 < table.count() ? table.streamFileOffset(i + 1) : imageBytes;
        if (end > addressable) return i;
    }
    return table.count();
}

// Needs `stream_` below the table's count, which the callers check first. The last stream has no
// following word, so its end is the running offset.
uint64_t CartridgeWriter::expectedLength() const {
    if (stream_ + 1 < table_.count())
        return uint64_t(table_.word(stream_ + 1)) - table_.word(stream_);
    return table_.endOffset() - table_.word(stream_);
}

bool CartridgeWriter::write(std::span<const uint8_t> bytes, std::string& error) {
    std::string reason;
    if (out_.write(bytes, reason)) return true;
    error = "could not be written (" + reason + ")";
    return false;
}

bool CartridgeWriter::writeHead(std::span<const uint8_t> viewer, std::string& error) {
    if (headWritten_) {
        error = "the head of the image is written already";
        return false;
    }
    if (viewer.size() > VIEWER_MAX_BYTES) {
        error = "the viewer program is " + std::to_string(viewer.size()) +
                " bytes long, more than the " + std::to_string(VIEWER_MAX_BYTES) +
                " bytes that fit ahead of the picture table";
        return false;
    }
    // Static, so the 32 KiB of zeros take no stack space. A viewer of 0x7F00 bytes is followed by
    // 0x100 of them, which puts the table at 0x8000.
    static const std::array<uint8_t, VIEWER_MAX_BYTES> zeros{};
    std::array<uint8_t, TABLE_BYTES> table = table_.bytes();
    if (!write(viewer, error) ||
        !write(std::span(zeros).first(VIEWER_MAX_BYTES - viewer.size()), error) ||
        !write(table, error))
        return false;
    headWritten_ = true;
    return true;
}

bool CartridgeWriter::writeStreamBytes(std::span<const uint8_t> bytes, std::string& error) {
    if (!headWritten_ || stream_ >= table_.count()) {
        error = "no picture stream is due";
        return false;
    }
    // `streamWritten_` never exceeds the expected length, so the subtraction cannot wrap. An
    // oversized chunk is refused before any of it is written.
    if (bytes.size() > expectedLength() - streamWritten_) {
        error = "picture stream " + std::to_string(stream_ + 1) + " is longer than the " +
                std::to_string(expectedLength()) + " bytes it was laid out with";
        return false;
    }
    if (!write(bytes, error)) return false;
    streamWritten_ += bytes.size();
    return true;
}

bool CartridgeWriter::endStream(std::string& error) {
    if (!headWritten_ || stream_ >= table_.count()) {
        error = "no picture stream is due";
        return false;
    }
    if (streamWritten_ != expectedLength()) {
        error = "picture stream " + std::to_string(stream_ + 1) + " has " +
                std::to_string(streamWritten_) + " bytes instead of the " +
                std::to_string(expectedLength()) + " it was laid out with";
        return false;
    }
    ++stream_;
    streamWritten_ = 0;
    return true;
}

}  // namespace picarta
