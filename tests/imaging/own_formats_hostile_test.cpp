// Hostile input for the BMP, ICO, TGA, PCX and WBMP decoders: truncated
// files, huge declared sizes, palettes too short for the indices, runs past
// the row's end, and the committed crashers of tests/imaging/hostile/.
// Nothing may crash, hang, allocate before refusing, or print.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "allocation_hook.h"
#include "decoders.h"
#include "image_fixtures.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

struct Format {
    const char* folder;
    DecodeFunction decode;
    // Whether a cut file that still decodes must give the full file's pixels.
    // Not so for PCX: a cut 256-colour file loses its end palette unnoticed.
    bool cutKeepsPixels;
};

constexpr Format FORMATS[] = {
    {"bmp", decodeBmp, true}, {"ico", decodeIco, true},   {"tga", decodeTga, true},
    {"pcx", decodePcx, false}, {"wbmp", decodeWbmp, true},
};

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

using test::Silence;

// Every seed file cut at every length, as ninja's deps log test does.
TEST(OwnFormatsHostile, EveryCutOfEverySeed) {
    for (const Format& format : FORMATS) {
        const auto seeds = filesIn(test::sourceDir() / "tests/fuzz/corpus" / format.folder);
        EXPECT_GE(seeds.size(), 2u) << format.folder;
        for (const auto& path : seeds) {
            SCOPED_TRACE(path.string());
            const std::vector<uint8_t> full = test::readFile(path.string());
            RasterImage whole;
            std::string error;
            const bool wholeDecodes = format.decode(full, whole, error, 1);
            Silence silence;
            for (size_t length = 0; length < full.size(); ++length) {
                std::vector<uint8_t> cut(full.begin(), full.begin() + length);
                RasterImage image;
                const bool decoded = format.decode(cut, image, error, 1);
                // Not claimed, refused, or a whole picture.
                const test::DecodeOutcome outcome = test::outcomeOf(decoded, image, error);
                if (outcome == test::DecodeOutcome::Refused || outcome == test::DecodeOutcome::NotClaimed)
                    continue;
                if (format.cutKeepsPixels) {
                    ASSERT_TRUE(wholeDecodes) << "a cut decodes, the whole file not: " << length;
                    EXPECT_EQ(image.width, whole.width) << length;
                    EXPECT_EQ(image.height, whole.height) << length;
                    EXPECT_EQ(image.pixels, whole.pixels) << length;
                }
            }
            silence.expectNothingPrinted();
        }
    }
}

// Declared sizes far beyond the file or the limit are refused at once,
// before any buffer for the picture is asked for.
TEST(OwnFormatsHostile, HugeDeclaredSizesFailQuickly) {
    auto bmp = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression) {
        Bytes b;
        b.text("BM").u32(0).u32(0).u32(14 + 40 + 1024);
        b.u32(40).i32(w).i32(h).u16(1).u16(bits).u32(compression).u32(0).u32(0).u32(0).u32(0).u32(0);
        b.fill(1024 + 64, 0);
        return b.data;
    };
    auto tga = [](uint16_t w, uint16_t h, uint8_t type) {
        return Bytes().bytes({0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0}).u16(w).u16(h).u8(24).u8(0).fill(64, 0).data;
    };
    auto pcx = [](uint16_t xMax, uint16_t yMax, uint8_t planes) {
        Bytes b;
        b.u8(0x0A).u8(5).u8(1).u8(8).u16(0).u16(0).u16(xMax).u16(yMax).u16(72).u16(72);
        b.fill(48, 0).u8(0).u8(planes).u16(uint16_t(xMax + 1)).u16(1).fill(58, 0);
        return b.fill(64, 0xC0 | 63).data;
    };
    auto ico = [](int32_t w, int32_t h, uint16_t bits) {
        Bytes b;
        b.u16(0).u16(1).u16(1).bytes({0, 0, 0, 0}).u16(1).u16(bits).u32(1000).u32(22);
        b.u32(40).i32(w).i32(h).u16(1).u16(bits).u32(0).fill(20, 0).fill(64, 0);
        return b.data;
    };
    struct Case {
        const char* name;
        DecodeFunction decode;
        std::vector<uint8_t> file;
    } cases[] = {
        {"BMP 50000 x 50000", decodeBmp, bmp(50000, 50000, 24, 0)},
        {"BMP 2^31-1 square", decodeBmp, bmp(INT32_MAX, INT32_MAX, 32, 0)},
        {"BMP top-down, height -2^31", decodeBmp, bmp(1, INT32_MIN, 8, 0)},
        {"BMP RLE8 50000 x 50000", decodeBmp, bmp(50000, 50000, 8, 1)},
        {"BMP 10000 x 10000 in 1 KiB", decodeBmp, bmp(10000, 10000, 24, 0)},
        {"BMP 1 x 2^31-1 at 32 bits", decodeBmp, bmp(1, INT32_MAX, 32, 3)},
        {"ICO 50000 x 50000", decodeIco, ico(50000, 100000, 32)},
        {"ICO 10000 x 10000 in 100 bytes", decodeIco, ico(10000, 20000, 24)},
        {"TGA 65535 x 65535", decodeTga, tga(65535, 65535, 2)},
        {"TGA 10000 x 10000 in 80 bytes", decodeTga, tga(10000, 10000, 2)},
        {"TGA RLE 10000 x 10000 in 80 bytes", decodeTga, tga(10000, 10000, 10)},
        {"PCX 65536 x 65536", decodePcx, pcx(65535, 65535, 3)},
        {"PCX 10000 x 10000 in 200 bytes", decodePcx, pcx(9999, 9999, 1)},
        {"WBMP 2^28-1 square", decodeWbmp,
         Bytes().bytes({0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}).fill(100, 0).data},
    };
    Silence silence;
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        RasterImage image;
        std::string error;
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        const bool decoded = c.decode(c.file, image, error, 1);
        test::gTrackAllocations = false;
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_NE(error, "") << c.name;
        EXPECT_LT(test::gLargestAllocation.load(), size_t(1) << 20) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, test::timeLimit(std::chrono::milliseconds(500)))
            << c.name << ": " << error;
    }
    silence.expectNothingPrinted();
}

// Indices beyond a short palette show its padding (black); runs past the row
// are cut there.
TEST(OwnFormatsHostile, IndicesBeyondThePaletteAndOverlongRuns) {
    Bytes bmp;  // 8-bit, two palette entries, pixels 0, 1, 200, 255
    bmp.text("BM").u32(0).u32(0).u32(14 + 40 + 8);
    bmp.u32(40).i32(4).i32(1).u16(1).u16(8).u32(0).u32(0).u32(0).u32(0).u32(2).u32(0);
    bmp.bytes({10, 20, 30, 0, 40, 50, 60, 0}).bytes({0, 1, 200, 255});
    RasterImage image;
    std::string error;
    ASSERT_TRUE(decodeBmp(bmp.data, image, error)) << error;
    EXPECT_EQ(test::rgbOf(image), (std::vector<uint8_t>{30, 20, 10, 60, 50, 40, 0, 0, 0, 0, 0, 0}));

    // TGA: a map of entries 5 and 6 only, pixels 5, 6, 7, 0.
    Bytes tga;
    tga.bytes({0, 1, 1}).u16(5).u16(2).u8(24).u16(0).u16(0).u16(4).u16(1).u8(8).u8(0);
    tga.bytes({1, 2, 3, 4, 5, 6}).bytes({5, 6, 7, 0});
    ASSERT_TRUE(decodeTga(tga.data, image, error)) << error;
    EXPECT_EQ(test::rgbOf(image), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 0, 0, 0, 0, 0, 0}));

    // PCX: one run of 63 over a 2 x 2 picture's 4 bytes, then nothing.
    Bytes pcx;
    pcx.u8(0x0A).u8(5).u8(1).u8(8).u16(0).u16(0).u16(1).u16(1).u16(0).u16(0).fill(48, 0);
    pcx.u8(0).u8(1).u16(2).u16(1).fill(58, 0).bytes({0xFF, 7});
    ASSERT_TRUE(decodePcx(pcx.data, image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{7, 7, 7, 7}));
}

// Committed hostile files (fuzz findings and hand-made cases): those named
// fail-* must be refused with a reason, the others give a whole picture or a
// refusal with a reason, from their decoder and through the whole
// detection path alike.
TEST(OwnFormatsHostile, CommittedHostileFiles) {
    size_t seen = 0;
    for (const Format& format : FORMATS) {
        for (const auto& path : filesIn(test::sourceDir() / "tests/imaging/hostile" / format.folder)) {
            SCOPED_TRACE(path.string());
            ++seen;
            const std::vector<uint8_t> bytes = test::readFile(path.string());
            Silence silence;
            RasterImage image;
            std::string error;
            const bool decoded = format.decode(bytes, image, error, 1);
            Picture picture;
            const bool loaded = picture.LoadFromMemory(bytes, 0, path.filename().string());
            silence.expectNothingPrinted();
            const test::DecodeOutcome byDecoder = test::outcomeOf(decoded, image, error);
            const test::DecodeOutcome byDetection = test::outcomeOf(loaded, picture);
            // What its own decoder makes a picture of, detection does too.
            if (byDecoder == test::DecodeOutcome::Decoded || byDecoder == test::DecodeOutcome::Damaged) {
                EXPECT_TRUE(byDetection == test::DecodeOutcome::Decoded ||
                            byDetection == test::DecodeOutcome::Damaged);
            }
            if (path.filename().string().rfind("fail-", 0) == 0) {
                EXPECT_FALSE(decoded);
                EXPECT_NE(error, "");
                EXPECT_FALSE(loaded);
                EXPECT_NE(picture.lastError(), "");
            }
        }
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace picarta
