#include "handheld_view.h"

#include <string>

#include "handheld_screen.h"
#include "picture_file.h"
#include "screen_jpeg.h"

namespace picarta {

namespace {

// The cartridge image the viewer reads: the program's 32 KiB, then the
// PictureTable of 1024 words (offsets from its start, the count last).
constexpr size_t TABLE_OFFSET = 0x8000;
constexpr size_t TABLE_WORDS = 1024;
constexpr uint32_t FIRST_STREAM_OFFSET = 4 * TABLE_WORDS;

void putWord(std::vector<uint8_t>& image, size_t word, uint32_t value) {
    uint8_t* p = image.data() + TABLE_OFFSET + 4 * word;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// A cartridge image in which `stream` is picture `index`, ending where its
// bytes end: the pictures before it and the one after it are one byte each,
// so that a message names the picture as the cartridge numbers it.
std::vector<uint8_t> imageAround(std::span<const uint8_t> stream, uint32_t index) {
    const uint32_t count = index + 2;
    std::vector<uint8_t> image(TABLE_OFFSET + 4 * TABLE_WORDS + index, 0);
    for (uint32_t i = 0; i <= index; ++i) putWord(image, i, FIRST_STREAM_OFFSET + i);
    putWord(image, index + 1, uint32_t(FIRST_STREAM_OFFSET + index + stream.size()));
    putWord(image, TABLE_WORDS - 1, count);
    image.insert(image.end(), stream.begin(), stream.end());
    image.push_back(0);
    return image;
}

}  // namespace

uint32_t handheldPictureCount(std::span<const uint8_t> image) {
    return handheld::pictureCount(image.data(), image.size());
}

HandheldScreen handheldScreenOfImage(std::span<const uint8_t> image, uint32_t index) {
    return handheld::screen(image.data(), image.size(), index);
}

HandheldScreen handheldScreenOfStream(std::span<const uint8_t> stream, uint32_t index) {
    if (stream.empty() || index >= uint32_t(MAX_PICTURES)) return {};
    return handheldScreenOfImage(imageAround(stream, index), index);
}

HandheldScreen handheldScreenOfConverted(Picture converted, uint32_t quality, uint32_t index) {
    if (!converted.IsValid()) return {};
    std::vector<uint8_t> stream;
    std::string error;
    if (!saveScreenJpeg(converted, quality, "picture", stream, error)) return {};
    return handheldScreenOfStream(stream, index);
}

HandheldScreen handheldScreenOfRow(const PictureEntry& row, const Picture& converted,
                                   uint32_t index, FileSystem& fileSystem) {
    if (row.status != STATUS_OK)
        return handheldScreenOfConverted(converted, row.settings.jpegQuality, index);
    std::vector<uint8_t> file;
    std::string error;
    if (!readPictureFile(row.path, file, error, fileSystem)) return {};
    return handheldScreenOfStream(file, index);
}

Picture pictureOfHandheldScreen(const HandheldScreen& screen) {
    Picture picture;
    if (screen.size() != size_t(SCREEN_WIDTH) * SCREEN_HEIGHT) return picture;
    RasterImage raster;
    std::string error;
    if (!allocateRaster(raster, SCREEN_WIDTH, SCREEN_HEIGHT, 24, false, error)) return picture;
    for (size_t i = 0; i < screen.size(); ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned v = (screen[i] >> (5 * channel)) & 31u;
            raster.pixels[3 * i + size_t(channel)] = uint8_t((v << 3) | (v >> 2));
        }
    }
    picture.assign(std::move(raster), FORMAT_NONE);
    return picture;
}

}  // namespace picarta
