#pragma once
// One emulated GBA running a cartridge image, over libmgba: no BIOS file, no
// configuration file, nothing logged. Used by build/gba-run and by the tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace picarta::gba {

constexpr int SCREEN_WIDTH = 240;
constexpr int SCREEN_HEIGHT = 160;
constexpr uint32_t CYCLES_PER_FRAME = 280896;

// Key bits as the GBA's KEYINPUT register numbers them.
enum Key : uint32_t {
    KEY_A = 1u << 0,
    KEY_B = 1u << 1,
    KEY_SELECT = 1u << 2,
    KEY_START = 1u << 3,
    KEY_RIGHT = 1u << 4,
    KEY_LEFT = 1u << 5,
    KEY_UP = 1u << 6,
    KEY_DOWN = 1u << 7,
    KEY_R = 1u << 8,
    KEY_L = 1u << 9,
};

// Parses "A", "RIGHT", "start+select" (case-insensitive); false for an unknown name.
bool parseKeys(const std::string& text, uint32_t& keys);

// The screen as 15-bit colour: each pixel 0bbbbbgggggrrrrr, rows top first.
struct Screen {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(SCREEN_WIDTH * SCREEN_HEIGHT);
    uint16_t at(int x, int y) const { return pixels[size_t(y) * SCREEN_WIDTH + size_t(x)]; }
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads a cartridge image from memory or from a file, with the contents
    // its battery-backed save memory starts with (none: as it leaves the
    // factory); false with a reason.
    bool load(std::vector<uint8_t> rom, std::string& error, const std::vector<uint8_t>& save = {});
    bool loadFile(const std::string& path, std::string& error);

    void setKeys(uint32_t keys);  // held from the next frame on
    void runFrames(unsigned count);
    unsigned frame() const;       // frames run since load, by runFrames or step

    // One step of the CPU: an instruction, or, while the CPU is halted until
    // an interrupt, the wait up to the next event. The instruction's address
    // and the stack pointer and link register before it, and the cycles the
    // step took (a DMA it started included).
    struct Step {
        uint32_t address = 0, stack = 0, link = 0, cycles = 0;
        bool halted = false;
    };
    Step step();

    Screen screen() const;
    uint32_t readWord(uint32_t address) const;
    uint16_t readHalf(uint32_t address) const;
    // What the cartridge's save memory holds now: what a power-cycle keeps.
    std::vector<uint8_t> saveData() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a screen as an 8-bit RGB PNG; false with a reason.
bool writePng(const Screen& screen, const std::string& path, std::string& error);

}  // namespace picarta::gba
