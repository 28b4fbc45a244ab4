// Turns the linked viewer into main.bin: the ROM part as it is, then the
// IWRAM part (hot ARM code and its tables) compressed in the BIOS's LZ77
// format, which the start-up code expands into IWRAM with the BIOS's own
// decompressor (so it costs no code of ours). Writes the header's
// complement check byte and refuses an image that does not fit the
// cartridge layout.
//   finish_main_bin ROM_PART IWRAM_PART OUTPUT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t MAX_MAIN_BIN_BYTES = 0x8000;
constexpr size_t HEADER_BYTES = 0xC0;
constexpr size_t CHECK_FIRST = 0xA0;
constexpr size_t CHECK_LAST = 0xBC;
constexpr size_t CHECK_BYTE = 0xBD;

// The BIOS's LZ77: a copy takes 3 to 18 bytes from 1 to 4096 bytes back.
constexpr size_t MIN_COPY = 3, MAX_COPY = 18, WINDOW = 4096;

uint8_t headerCheck(const std::vector<uint8_t>& image) {
    unsigned sum = 0;
    for (size_t i = CHECK_FIRST; i <= CHECK_LAST; ++i) sum += image[i];
    return uint8_t(-(sum + 0x19));
}

bool readAll(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The longest copy for position `at` and its distance back.
void longestCopy(const std::vector<uint8_t>& data, size_t at, size_t& length, size_t& distance) {
    length = 0;
    distance = 0;
    const size_t limit = std::min(MAX_COPY, data.size() - at);
    for (size_t back = 1; back <= std::min(WINDOW, at); ++back) {
        size_t n = 0;
        // Copies may overlap what they write, byte by byte, as the BIOS does.
        while (n < limit && data[at - back + n] == data[at + n]) ++n;
        if (n > length) {
            length = n;
            distance = back;
        }
    }
}

// Header word (type 1, expanded size), then groups of eight items behind a
// flag byte (most significant bit first; set: a copy of two bytes, the
// length less 3 and the distance less 1 in 4 + 12 bits). The items are
// chosen for the fewest bits: a literal costs 9, a copy 17.
std::vector<uint8_t> compressLz77(const std::vector<uint8_t>& data) {
    const size_t n = data.size();
    std::vector<size_t> lengths(n), distances(n);
    for (size_t i = 0; i < n; ++i) longestCopy(data, i, lengths[i], distances[i]);
    std::vector<size_t> bits(n + 1, 0), step(n + 1, 1);
    for (size_t i = n; i-- > 0;) {
        bits[i] = 9 + bits[i + 1];
        step[i] = 1;
        for (size_t length = MIN_COPY; length <= lengths[i]; ++length) {
            if (17 + bits[i + length] < bits[i]) {
                bits[i] = 17 + bits[i + length];
                step[i] = length;
            }
        }
    }
    std::vector<uint8_t> out = {0x10, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
    size_t flagAt = 0;
    int items = 8;
    for (size_t i = 0; i < n; i += step[i]) {
        if (items == 8) {
            flagAt = out.size();
            out.push_back(0);
            items = 0;
        }
        if (step[i] == 1) {
            out.push_back(data[i]);
        } else {
            out[flagAt] |= uint8_t(0x80 >> items);
            const size_t back = distances[i] - 1;
            out.push_back(uint8_t((step[i] - MIN_COPY) << 4 | back >> 8));
            out.push_back(uint8_t(back));
        }
        ++items;
    }
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
}

// The BIOS's expansion, to check the compressed part before it is written.
bool expandLz77(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
    if (packed.size() < 4 || packed[0] != 0x10) return false;
    const size_t size = packed[1] | size_t(packed[2]) << 8 | size_t(packed[3]) << 16;
    out.clear();
    size_t at = 4;
    while (out.size() < size) {
        if (at >= packed.size()) return false;
        const uint8_t flags = packed[at++];
        for (int item = 0; item < 8 && out.size() < size; ++item) {
            if (!(flags & (0x80 >> item))) {
                if (at >= packed.size()) return false;
                out.push_back(packed[at++]);
                continue;
            }
            if (at + 1 >= packed.size()) return false;
            const size_t length = (packed[at] >> 4) + MIN_COPY;
            const size_t back = (size_t(packed[at] & 15) << 8 | packed[at + 1]) + 1;
            at += 2;
            if (back > out.size()) return false;
            for (size_t k = 0; k < length && out.size() < size; ++k) out.push_back(out[out.size() - back]);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: finish_main_bin ROM_PART IWRAM_PART OUTPUT\n");
        return 2;
    }
    std::vector<uint8_t> image, iwram;
    if (!readAll(argv[1], image)) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        return 1;
    }
    if (!readAll(argv[2], iwram)) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[2]);
        return 1;
    }
    if (image.size() < HEADER_BYTES || image[3] != 0xEA) {
        std::fprintf(stderr, "%s: no cartridge header (an ARM branch at offset 0)\n", argv[1]);
        return 1;
    }
    // The start-up code finds the compressed part where the linker put the
    // IWRAM part's load address: right after the ROM part, word aligned.
    if (image.size() % 4 != 0 || iwram.size() % 4 != 0 || iwram.size() >= (size_t(1) << 24)) {
        std::fprintf(stderr, "%s, %s: parts not in whole words\n", argv[1], argv[2]);
        return 1;
    }
    const std::vector<uint8_t> packed = compressLz77(iwram);
    std::vector<uint8_t> expanded;
    if (!expandLz77(packed, expanded) || expanded != iwram) {
        std::fprintf(stderr, "%s: the compressed IWRAM part does not expand to itself\n", argv[2]);
        return 1;
    }
    image.insert(image.end(), packed.begin(), packed.end());
    if (image.size() > MAX_MAIN_BIN_BYTES) {
        std::fprintf(stderr, "%s: %zu bytes, main.bin may have at most %zu\n", argv[3],
                     image.size(), MAX_MAIN_BIN_BYTES);
        return 1;
    }
    image[CHECK_BYTE] = headerCheck(image);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    std::printf("main.bin: %zu bytes (IWRAM part %zu bytes, %zu compressed)\n", image.size(),
                iwram.size(), packed.size());
    return 0;
}
