#pragma once
// A bounds-checked little-endian reader over a byte span, for the decoders
// written here. A read past the end yields 0 and marks the reader failed, so
// a header can be read field by field and checked once with ok().

#include <cstddef>
#include <cstdint>
#include <span>

namespace picarta {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, size_t position = 0)
        : data_(data), position_(position) {
        if (position_ > data_.size()) failed_ = true;
    }

    bool ok() const { return !failed_; }
    size_t position() const { return position_; }
    size_t remaining() const { return failed_ ? 0 : data_.size() - position_; }
    bool atEnd() const { return remaining() == 0; }

    uint8_t u8() {
        if (!have(1)) return 0;
        return data_[position_++];
    }
    uint16_t u16() {
        if (!have(2)) return 0;
        uint16_t v = uint16_t(data_[position_] | (data_[position_ + 1] << 8));
        position_ += 2;
        return v;
    }
    uint32_t u32() {
        if (!have(4)) return 0;
        uint32_t v = uint32_t(data_[position_]) | uint32_t(data_[position_ + 1]) << 8 |
                     uint32_t(data_[position_ + 2]) << 16 | uint32_t(data_[position_ + 3]) << 24;
        position_ += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }

    // The next `count` bytes, or an empty span (and failure) when fewer remain.
    std::span<const uint8_t> bytes(size_t count) {
        if (!have(count)) return {};
        std::span<const uint8_t> out = data_.subspan(position_, count);
        position_ += count;
        return out;
    }
    void skip(size_t count) {
        if (have(count)) position_ += count;
    }
    void seek(size_t position) {
        if (failed_ || position > data_.size()) {
            failed_ = true;
            return;
        }
        position_ = position;
    }

private:
    bool have(size_t count) {
        if (failed_ || count > data_.size() - position_) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> data_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Widens a channel of `bits` bits (1..8) to 8 bits by repeating its bit
// pattern, so the largest value becomes 255 and 0 stays 0.
inline uint8_t widenChannel(uint32_t value, unsigned bits) {
    if (bits == 0) return 0;
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    uint32_t out = 0;
    int shift = 8 - int(bits);
    while (shift > -int(bits)) {
        out |= shift >= 0 ? value << shift : value >> -shift;
        shift -= int(bits);
    }
    return uint8_t(out);
}

}  // namespace picarta
