/*
 * Runs the viewer program in an emulator session and works out what its screens should be.
 * ViewerDriver holds the one session; its calls advance that machine by whole frames, so their
 * order matters and boot comes first. Progress is read from a status block in the emulated memory:
 * its magic word tells that the viewer is up, and a change in its shown count that a new screen
 * came.
 */
#include "viewer_harness.h"

#include <cstddef>

#include "handheld_screen.h"
#include "test_support.h"

namespace picarta::test {

std::vector<uint8_t> viewerProgram() { return readFile((buildDir() / "main.bin").string()); }

// The table is 1024 little-endian words at 0x8000: offsets counted from the table's own start, and
// the number of streams in word 1023. A first offset of 0x1000 thus puts stream 0 at 0x9000, right
// behind the table. Nothing is checked here, so the image must hold a valid table and i must be
// below the count.
std::vector<uint8_t> cartridgeStream(const std::vector<uint8_t>& cartridge, size_t i) {
    auto word = [&](size_t k) {
        size_t at = 0x8000 + 4 * k;
        return uint32_t(cartridge[at]) | uint32_t(cartridge[at + 1]) << 8 |
               uint32_t(cartridge[at + 2]) << 16 | uint32_t(cartridge[at + 3]) << 24;
    };
    uint32_t count = word(1023);
    size_t start = 0x8000 + word(i);
    size_t end = i + 1 < count ? 0x8000 + word(i + 1) : cartridge.size();
    return {cartridge.begin() + long(start), cartridge.begin() + long(end)};
}

std::vector<uint16_t> handheldScreen(const std::vector<uint8_t>& cartridge, uint32_t i) {
    return picarta::handheld::screen(cartridge.data(), cartridge.size(), i);
}

bool ViewerDriver::boot(std::vector<uint8_t> cartridge, unsigned maxFrames,
                        const std::vector<uint8_t>& save) {
    std::string error;
    if (!session_.load(std::move(cartridge), error, save)) return false;
    // One frame at a time, so that the wait ends soon after the magic word appears.
    for (unsigned frame = 0; frame < maxFrames; ++frame) {
        session_.runFrames(1);
        if (status().magic == VIEWER_STATUS_MAGIC) {
            session_.runFrames(1);  // let the copy to the screen finish
            return true;
        }
    }
    return false;
}

ViewerStatus ViewerDriver::status() const {
    ViewerStatus s;
    uint32_t* words = reinterpret_cast<uint32_t*>(&s);
    for (size_t i = 0; i < sizeof s / 4; ++i)
        words[i] = session_.readWord(VIEWER_STATUS_ADDRESS + uint32_t(4 * i));
    return s;
}

void ViewerDriver::press(uint32_t keys, unsigned hold) {
    session_.setKeys(keys);
    session_.runFrames(hold);
    session_.setKeys(0);
}

bool ViewerDriver::waitForNewScreen(uint32_t shownBefore, unsigned maxFrames) {
    for (unsigned frame = 0; frame < maxFrames; ++frame) {
        // Looked at before any frame runs: the screen may already have changed while press held
        // the keys.
        if (status().shown != shownBefore) {
            session_.runFrames(1);
            return true;
        }
        session_.runFrames(1);
    }
    return false;
}

bool ViewerDriver::step(uint32_t keys, unsigned maxFrames) {
    // Read before the press, whose two frames may already bring the new screen; read afterwards,
    // the count would never seem to change.
    uint32_t before = status().shown;
    press(keys);
    return waitForNewScreen(before, maxFrames);
}

// Only 0x7FFF counts, all three 5-bit channels full; a slightly darker pixel does not.
int whitePixels(const std::vector<uint16_t>& screen, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < gba::SCREEN_WIDTH; ++x)
            count += screen[size_t(y) * gba::SCREEN_WIDTH + size_t(x)] == 0x7FFF;
    return count;
}

}  // namespace picarta::test
