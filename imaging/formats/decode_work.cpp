#include "decode_work.h"

#include <algorithm>
#include <array>
#include <vector>

namespace picarta {

namespace {

// Measured on one core on photographs of 1.4 to 20 megapixels, decode and
// conversion together: per sample of every component and per byte of the
// file (the entropy decoding).
constexpr uintmax_t PROGRESSIVE_NS_PER_SAMPLE = 6;
constexpr uintmax_t PROGRESSIVE_NS_PER_BYTE = 43;
constexpr uintmax_t SEQUENTIAL_NS_PER_SAMPLE = 2;
constexpr uintmax_t SEQUENTIAL_NS_PER_BYTE = 15;
// Any other file: its length.
constexpr uintmax_t OTHER_NS_PER_BYTE = 20;

// Past this many bytes the frame header is not looked for.
constexpr uintmax_t HEAD_LIMIT = 256 * 1024;

// Reads exactly `buffer.size()` bytes, counting them into `consumed`.
bool readExactly(const ReadNext& read, std::span<uint8_t> buffer, uintmax_t& consumed) {
    size_t have = 0;
    while (have < buffer.size()) {
        const size_t got = read(buffer.subspan(have));
        if (got == 0) return false;
        have += got;
    }
    consumed += buffer.size();
    return true;
}

bool skip(const ReadNext& read, uintmax_t count, uintmax_t& consumed) {
    std::array<uint8_t, 4096> scratch;
    while (count > 0) {
        const size_t part = size_t(std::min<uintmax_t>(count, scratch.size()));
        if (!readExactly(read, std::span(scratch.data(), part), consumed)) return false;
        count -= part;
    }
    return true;
}

unsigned be16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

// Samples in every component of a frame header's payload (precision,
// height, width, components, then three bytes per component); 0 when it
// makes no sense.
uintmax_t frameSamples(std::span<const uint8_t> frame) {
    if (frame.size() < 6) return 0;
    const uintmax_t height = be16(&frame[1]), width = be16(&frame[3]);
    const size_t components = frame[5];
    if (components == 0 || frame.size() < 6 + 3 * components) return 0;
    unsigned hMax = 1, vMax = 1;
    for (size_t c = 0; c < components; ++c) {
        hMax = std::max(hMax, unsigned(frame[7 + 3 * c] >> 4));
        vMax = std::max(vMax, unsigned(frame[7 + 3 * c] & 15));
    }
    uintmax_t samples = 0;
    for (size_t c = 0; c < components; ++c) {
        const unsigned h = std::max(1u, unsigned(frame[7 + 3 * c] >> 4));
        const unsigned v = std::max(1u, unsigned(frame[7 + 3 * c] & 15));
        samples += (width * h + hMax - 1) / hMax * ((height * v + vMax - 1) / vMax);
    }
    return samples;
}

}  // namespace

uintmax_t estimatedDecodeWork(const ReadNext& read, uintmax_t length) {
    const uintmax_t byLength = length * OTHER_NS_PER_BYTE;
    uintmax_t consumed = 0;
    std::array<uint8_t, 4> marker;
    if (!readExactly(read, std::span(marker.data(), 2), consumed) || marker[0] != 0xFF ||
        marker[1] != 0xD8)
        return byLength;
    while (consumed < HEAD_LIMIT) {
        if (!readExactly(read, std::span(marker.data(), 4), consumed) || marker[0] != 0xFF)
            return byLength;
        const unsigned code = marker[1];
        const unsigned segment = be16(&marker[2]);
        if (segment < 2 || code == 0xD9 || code == 0xDA) return byLength;
        const bool sequential = code == 0xC0 || code == 0xC1;
        const bool progressive = code == 0xC2;
        if (!sequential && !progressive) {
            if (!skip(read, segment - 2, consumed)) return byLength;
            continue;
        }
        std::vector<uint8_t> frame(segment - 2);
        if (!readExactly(read, frame, consumed)) return byLength;
        const uintmax_t samples = frameSamples(frame);
        if (samples == 0) return byLength;
        return progressive ? samples * PROGRESSIVE_NS_PER_SAMPLE + length * PROGRESSIVE_NS_PER_BYTE
                           : samples * SEQUENTIAL_NS_PER_SAMPLE + length * SEQUENTIAL_NS_PER_BYTE;
    }
    return byLength;
}

}  // namespace picarta
