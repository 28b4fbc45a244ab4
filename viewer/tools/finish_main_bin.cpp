// Turns the raw ARM image into main.bin: writes the header's complement check
// byte and refuses an image that does not fit the cartridge layout.
//   finish_main_bin RAW OUTPUT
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

uint8_t headerCheck(const std::vector<uint8_t>& image) {
    unsigned sum = 0;
    for (size_t i = CHECK_FIRST; i <= CHECK_LAST; ++i) sum += image[i];
    return uint8_t(-(sum + 0x19));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: finish_main_bin RAW OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (image.size() < HEADER_BYTES || image[3] != 0xEA) {
        std::fprintf(stderr, "%s: no cartridge header (an ARM branch at offset 0)\n", argv[1]);
        return 1;
    }
    if (image.size() > MAX_MAIN_BIN_BYTES) {
        std::fprintf(stderr, "%s: %zu bytes, main.bin may have at most %zu\n", argv[1],
                     image.size(), MAX_MAIN_BIN_BYTES);
        return 1;
    }
    image[CHECK_BYTE] = headerCheck(image);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    std::printf("main.bin: %zu bytes\n", image.size());
    return 0;
}
