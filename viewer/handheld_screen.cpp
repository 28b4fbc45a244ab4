/*
 * Counts the pictures of a cartridge image from the table at a fixed offset, then has the viewer's
 * code draw one into a pixel buffer while holding a shared lock.
 */
#include "handheld_screen.h"

#include <mutex>

#include "picture_screen.h"
#include "picture_table.h"

namespace picarta::handheld {

namespace {

constexpr size_t TABLE_OFFSET = PICTURE_TABLE_ADDRESS - 0x08000000u;

uint32_t countIn(const uint8_t* image, size_t size) {
    // Checked before the subtraction below, which would wrap around for a shorter image.
    if (size < TABLE_OFFSET + 4 * PICTURE_TABLE_WORDS) return 0;
    // The leading :: reaches the viewer's function; without it the name would find this
    // namespace's own, which calls back here without end.
    return ::pictureCount(image + TABLE_OFFSET, uint32_t(size - TABLE_OFFSET));
}

}  // namespace

std::unique_lock<std::mutex> takeDecoderTurn() {
    static std::mutex turn;
    return std::unique_lock<std::mutex>(turn);
}

uint32_t pictureCount(const uint8_t* image, size_t size) { return countIn(image, size); }

std::vector<uint16_t> screen(const uint8_t* image, size_t size, uint32_t index) {
    std::vector<uint16_t> pixels(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0);
    const uint32_t count = countIn(image, size);
    const std::unique_lock turn = takeDecoderTurn();
    if (count == 0) {
        noPicturesScreen(pixels.data());
    } else if (index < count) {
        pictureScreen(image + TABLE_OFFSET, uint32_t(size - TABLE_OFFSET), count, index,
                      pixels.data());
    } else {
        pixels.clear();
    }
    return pixels;
}

}  // namespace picarta::handheld
