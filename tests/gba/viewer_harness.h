#pragma once
// Test support for the viewer in the emulator: a driver that presses keys
// and waits for the viewer's status block to report each new screen
// (test_support.h assembles the cartridges).

#include <cstdint>
#include <string>
#include <vector>

#include "gba_session.h"
#include "test_support.h"
#include "viewer_status.h"

namespace picarta::test {

std::vector<uint8_t> viewerProgram();  // build/main.bin

// Stream i of a cartridge image, by its table (the last one to the end).
std::vector<uint8_t> cartridgeStream(const std::vector<uint8_t>& cartridge, size_t i);

// The screen the viewer shows for picture i of a cartridge image, worked out
// on the host by the same decoder (handheld_screen.h): the emulator's screen
// must be this to the pixel.
std::vector<uint16_t> handheldScreen(const std::vector<uint8_t>& cartridge, uint32_t i);

class ViewerDriver {
public:
    // Loads the cartridge, its save memory holding `save` (none: fresh), and
    // runs until the first screen is up; false if that takes more than
    // maxFrames.
    bool boot(std::vector<uint8_t> cartridge, unsigned maxFrames = 120,
              const std::vector<uint8_t>& save = {});
    ViewerStatus status() const;
    // Holds the keys for 'hold' frames, then releases them.
    void press(uint32_t keys, unsigned hold = 2);
    // Runs until the viewer has shown a new screen (picture or message);
    // false when none came within maxFrames.
    bool waitForNewScreen(uint32_t shownBefore, unsigned maxFrames = 60);
    // press + waitForNewScreen
    bool step(uint32_t keys, unsigned maxFrames = 60);
    void run(unsigned frames) { session_.runFrames(frames); }
    std::vector<uint16_t> screen() const { return session_.screen().pixels; }
    gba::Session& session() { return session_; }

private:
    gba::Session session_;
};

// Counts the white (text) pixels in rows [top, bottom).
int whitePixels(const std::vector<uint16_t>& screen, int top, int bottom);

}  // namespace picarta::test
