/*
 * Drives one mGBA core from loading to readout, and turns key names into bits and screens into PNG
 * files. load() prepares the core in a fixed order: image, configuration, video buffer, ROM, save
 * memory, reset. The other Session methods then work on that core through impl_, which also holds
 * the image and the video buffer the core points into. Before a load the readers give zeros or
 * empty results, and running or pressing keys does nothing. A session takes a single cartridge; a
 * failed load or PNG write returns false with the reason in error.
 */
#include "gba_session.h"

// flags.h fixes the layout of struct mCore, so it comes before every other
// mGBA header.
#include <mgba/flags.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/timing.h>
#include <mgba/internal/arm/arm.h>
#include <mgba-util/vfs.h>

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace picarta::gba {

namespace {

void discardLog(struct mLogger*, int, enum mLogLevel, const char*, va_list) {}

// mGBA keeps a pointer to the default logger, so this one has static storage and outlives every
// session.
struct mLogger quietLogger = {discardLog, nullptr};

}  // namespace

// Splits at '+' and ORs the bits together: "start+select" gives 8 | 4 = 12. Repeating a name
// changes nothing. On false, keys holds the bits of the names before the unknown one.
bool parseKeys(const std::string& text, uint32_t& keys) {
    static const struct {
        const char* name;
        uint32_t bit;
    } names[] = {{"A", KEY_A},         {"B", KEY_B},       {"SELECT", KEY_SELECT},
                 {"START", KEY_START}, {"RIGHT", KEY_RIGHT}, {"LEFT", KEY_LEFT},
                 {"UP", KEY_UP},       {"DOWN", KEY_DOWN}, {"R", KEY_R},
                 {"L", KEY_L}};
    keys = 0;
    size_t start = 0;
    // With <= an empty last name is still looked up and refused: for "A+" start becomes 2, equal
    // to the size, and "" matches no entry. Empty text fails the same way.
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        bool found = false;
        for (const auto& entry : names) {
            if (name == entry.name) {
                keys |= entry.bit;
                found = true;
            }
        }
        if (!found) return false;
        start = end + 1;
    }
    return true;
}

struct Session::Impl {
    struct mCore* core = nullptr;
    std::vector<uint8_t> rom;  // the core reads the image from here while it runs
    std::vector<color_t> video;
    uint32_t firstFrame = 0;  // the core's frame counter at load

    // The destructor body runs before the members are destroyed, so the core is gone before rom
    // and video, which it points into, are freed.
    ~Impl() {
        if (core) {
            // load() gave every core a configuration; deinit does not free it.
            mCoreConfigDeinit(&core->config);
            core->deinit(core);
        }
    }
};

// The default logger is global to mGBA, so this silences the whole process, not just this session.
Session::Session() : impl_(std::make_unique<Impl>()) { mLogSetDefaultLogger(&quietLogger); }

Session::~Session() = default;

bool Session::load(std::vector<uint8_t> rom, std::string& error, const std::vector<uint8_t>& save) {
    if (impl_->core) {
        error = "a cartridge is already loaded";
        return false;
    }
    // The image moves to its final place first, because the VFile made from it refers to these
    // bytes without copying them. The vector must not change while the core lives.
    impl_->rom = std::move(rom);
    struct VFile* file = VFileFromConstMemory(impl_->rom.data(), impl_->rom.size());
    if (!file) {
        error = "cannot map the cartridge image";
        return false;
    }
    struct mCore* core = mCoreFindVF(file);
    if (!core) {
        file->close(file);
        error = "not a GBA cartridge image (the emulator wants an ARM branch at offset 0)";
        return false;
    }
    if (!core->init(core)) {
        file->close(file);
        error = "the emulator core does not start";
        return false;
    }
    // From here on impl_ owns the core: the later failure paths close only the file, and the
    // destructor takes the core down.
    impl_->core = core;
    // No configuration file: only these two options, and mGBA's own BIOS.
    mCoreInitConfig(core, nullptr);
    // The defaults have to be in the configuration before mCoreLoadForeignConfig, which passes
    // them on to the core.
    mCoreConfigSetDefaultIntValue(&core->config, "useBios", 0);
    mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
    mCoreLoadForeignConfig(core, &core->config);

    unsigned width = 0, height = 0;
    core->desiredVideoDimensions(core, &width, &height);
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) {
        file->close(file);
        error = "unexpected screen size";
        return false;
    }
    // Sized before the core gets the pointer, since a later reallocation would leave it writing to
    // freed memory. The stride passed along is in pixels, not bytes.
    impl_->video.assign(size_t(width) * height, 0);
    core->setVideoBuffer(core, impl_->video.data(), width);
    core->setAudioBufferSize(core, 1024);
    // A successful loadROM hands the file to the core; until then each failure path has to close
    // it here.
    if (!core->loadROM(core, file)) {
        file->close(file);
        error = "the emulator does not accept the cartridge image";
        return false;
    }
    // The core keeps the save file and writes to it; a copy in memory.
    struct VFile* saveFile = VFileMemChunk(save.empty() ? nullptr : save.data(), save.size());
    // The cartridge file belongs to the core by now, so only the save file is closed on failure.
    if (!saveFile || !core->loadSave(core, saveFile)) {
        if (saveFile) saveFile->close(saveFile);
        error = "the emulator does not take the save memory";
        return false;
    }
    core->reset(core);
    // Taken after the reset, so that frame() counts from 0 whatever the core's own counter says.
    impl_->firstFrame = core->frameCounter(core);
    return true;
}

bool Session::loadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::vector<uint8_t> rom{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!load(std::move(rom), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void Session::setKeys(uint32_t keys) {
    if (impl_->core) impl_->core->setKeys(impl_->core, keys);
}

void Session::runFrames(unsigned count) {
    if (!impl_->core) return;
    for (unsigned i = 0; i < count; ++i) impl_->core->runFrame(impl_->core);
}

unsigned Session::frame() const {
    return impl_->core ? impl_->core->frameCounter(impl_->core) - impl_->firstFrame : 0;
}

Session::Step Session::step() {
    Step result;
    struct mCore* core = impl_->core;
    if (!core) return result;
    const auto* cpu = static_cast<const struct ARMCore*>(core->cpu);
    // Between steps the core's PC is one instruction past the one it runs
    // next (the one it has fetched already).
    const uint32_t ahead = cpu->executionMode == MODE_THUMB ? 2 : 4;
    // The registers are read before core->step() changes them. In Thumb state a PC of 0x08000102
    // means the instruction at 0x08000100 runs next; in ARM state it would be the one 4 bytes
    // back.
    result.address = uint32_t(cpu->gprs[ARM_PC]) - ahead;
    result.stack = uint32_t(cpu->gprs[ARM_SP]);
    result.link = uint32_t(cpu->gprs[ARM_LR]);
    result.halted = cpu->halted != 0;
    const uint32_t before = uint32_t(mTimingCurrentTime(core->timing));
    core->step(core);
    // Unsigned subtraction gives the right count even when the core's clock wraps during the step.
    result.cycles = uint32_t(mTimingCurrentTime(core->timing)) - before;
    return result;
}

Screen Session::screen() const {
    Screen result;
    for (size_t i = 0; i < result.pixels.size() && i < impl_->video.size(); ++i) {
        // 0x00BBGGRR with 8-bit channels made from 5-bit values as (v << 3) | (v >> 2).
        uint32_t p = uint32_t(impl_->video[i]);
        // Shifting by 3 within each channel drops the copied low bits and gets the 5-bit value
        // back exactly: 21 was widened to 168 | 5 = 173, and 173 >> 3 is 21.
        uint16_t r = uint16_t((p >> 3) & 31), g = uint16_t((p >> 11) & 31),
                 b = uint16_t((p >> 19) & 31);
        result.pixels[i] = uint16_t(r | (g << 5) | (b << 10));
    }
    return result;
}

uint32_t Session::readWord(uint32_t address) const {
    return impl_->core ? impl_->core->busRead32(impl_->core, address) : 0;
}

std::vector<uint8_t> Session::saveData() const {
    if (!impl_->core) return {};
    void* bytes = nullptr;
    // savedataClone allocates the buffer and leaves it to the caller, hence the free() after
    // copying.
    size_t size = impl_->core->savedataClone(impl_->core, &bytes);
    std::vector<uint8_t> copy(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    std::free(bytes);
    return copy;
}

uint16_t Session::readHalf(uint32_t address) const {
    return impl_->core ? uint16_t(impl_->core->busRead16(impl_->core, address)) : 0;
}

bool writePng(const Screen& screen, const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot be written";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Declared ahead of setjmp, so that a longjmp out of libpng skips no destructor and the row is
    // still freed normally.
    std::vector<uint8_t> row(SCREEN_WIDTH * 3);
    bool ok = png && info;
    // libpng reports errors by jumping back here with a nonzero value; control then falls through
    // to the shared cleanup below.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                uint16_t p = screen.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    // Channel c sits at bit 5 * c, red lowest, which gives PNG's R, G, B order.
                    // Repeating the top bits fills the 8-bit range: 31 becomes 248 | 7 = 255, 16
                    // becomes 132.
                    unsigned v = (p >> (5 * c)) & 31;
                    row[size_t(x) * 3 + size_t(c)] = uint8_t((v << 3) | (v >> 2));
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered data may reach the disk only at fclose, so a full disk can first show up here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = path + ": cannot be written";
    return ok;
}

}  // namespace picarta::gba
