// The shrink of rows as they are decoded against the whole-picture path it
// stands in for: IncreaseBpp, RotateRight and Resample on the loaded picture.

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "allocation_hook.h"
#include "image_fixtures.h"
#include "picture.h"
#include "picture_builders.h"
#include "streamed_shrink.h"

namespace picarta {
namespace {

using test::expectSamePicture;

// A width x height picture of `channels` bytes a pixel (1: grey palette),
// random or all of one value.
RasterImage sourcePicture(uint32_t width, uint32_t height, uint32_t channels, int fill,
                          uint32_t seed) {
    RasterImage image;
    std::string error;
    // One channel means 8-bit palette indices, three mean 24-bit pixels; no other count is asked
    // for here.
    EXPECT_TRUE(allocateRaster(image, width, height, channels == 1 ? 8 : 24, false, error));
    std::mt19937 random(seed);
    // A negative fill asks for random bytes. Any other value is written to each byte, so 255 gives
    // a white picture.
    for (uint8_t& value : image.pixels) value = fill < 0 ? uint8_t(random()) : uint8_t(fill);
    // Entry i is the grey i, so an index is also its own grey level. That lets the streamed path
    // take the indices as samples while the whole path looks them up in the palette.
    if (channels == 1)
        for (size_t i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    // Two different values, so that a quarter turn, which swaps them, can be told from no turn.
    image.xDpi = 72;
    image.yDpi = 300;
    return image;
}

// What the whole-picture path makes of `source`.
Picture wholePicturePath(const RasterImage& source, const ShrinkTarget& target) {
    // The order matters. Indices become colours first, so that colours are averaged and not
    // indices, and the turn comes before the resample because the target size is that of the
    // turned picture.
    Picture picture;
    picture.assign(source, FORMAT_JPEG);
    EXPECT_TRUE(picture.IncreaseBpp(24));
    if (target.turn) {
        EXPECT_TRUE(picture.RotateRight());
    }
    EXPECT_TRUE(picture.Resample(target.width, target.height, 0));
    return picture;
}

// Feeds the averager by hand, without a decoder. It is told the size of the source before the
// turn, while dest already has the size after it. Each row goes in once, from the top down, and
// finish() must come before dest is moved into the picture.
Picture streamedPath(const RasterImage& source, const ShrinkTarget& target) {
    RasterImage dest;
    std::string error;
    EXPECT_TRUE(allocateRaster(dest, target.width, target.height, 24, false, error));
    const uint32_t channels = uint32_t(source.bytesPerPixel());
    StreamedAreaAverage average(source.width, source.height, channels, target.turn, dest);
    for (uint32_t y = 0; y < source.height; ++y) average.addRow(source.row(y));
    average.finish();
    // The averager is given pixels only, so the resolution is carried over here, with the two
    // values swapped on a turn as RotateRight swaps them.
    dest.xDpi = target.turn ? source.yDpi : source.xDpi;
    dest.yDpi = target.turn ? source.xDpi : source.yDpi;
    Picture picture;
    picture.assign(std::move(dest), FORMAT_JPEG);
    return picture;
}

TEST(StreamedAreaAverage, GivesTheWholePicturePathsPixels) {
    // Sizes where rows and columns split and where they do not, one-pixel
    // results, huge ratios, runs of more than 257 unsplit rows, lines whose
    // closing bound lies beyond the edge, and the quarter turn of each.
    const struct {
        uint32_t width, height, newWidth, newHeight;
    } sizes[] = {
        {640, 480, 240, 160}, {641, 479, 240, 160}, {8, 8, 4, 4},       {3, 2, 2, 1},
        {9, 6, 3, 2},         {7, 5, 1, 1},         {2, 2, 1, 1},       {5000, 3, 1, 1},
        {3, 5000, 2, 1},      {1030, 1030, 2, 2},   {300, 3000, 7, 11}, {1001, 777, 240, 160},
        {257, 259, 1, 1},     {514, 258, 2, 1},     {333, 222, 240, 128}, {1920, 1080, 284, 160},
        {1080, 1920, 240, 426}, {17, 1999, 16, 1},
    };
    for (const auto& size : sizes) {
        for (bool turn : {false, true}) {
            // Turned, the target is that of the turned picture.
            const uint32_t width = turn ? size.height : size.width;
            // The listed size is the one after the turn, so the source is made with its sides
            // swapped: 641 x 479 starts as 479 x 641 and is turned into 641 x 479 before it
            // shrinks to 240 x 160.
            const uint32_t height = turn ? size.width : size.height;
            const ShrinkTarget target{turn, size.newWidth, size.newHeight};
            for (uint32_t channels : {3u, 1u}) {
                // Random bytes show a wrong weight or a misplaced pixel. White must stay exactly
                // white, so a sum that overflows or a rounding that loses one shows at once. White
                // also gives the largest sums: 257 rows of 255 make 65535, the most that 16 bits
                // hold, and one more row goes past it.
                for (int fill : {-1, 255}) {
                    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " to " +
                                 std::to_string(size.newWidth) + " x " +
                                 std::to_string(size.newHeight) + (turn ? " turned" : "") +
                                 (channels == 1 ? " grey" : " RGB") +
                                 (fill < 0 ? " random" : " white"));
                    // The seed comes from the size, so a failing case gives the same pixels on the
                    // next run. Both paths read this one source.
                    const RasterImage source =
                        sourcePicture(width, height, channels, fill, width * 31 + height);
                    expectSamePicture(streamedPath(source, target), wholePicturePath(source, target));
                }
            }
        }
    }
}

// shrinkJpegStreamed (or shrinkPngStreamed) against Load, IncreaseBpp,
// RotateRight and Resample of the same file.
void expectSameAsLoaded(const std::vector<uint8_t>& jpeg, const ShrinkTarget& target,
                        bool png = false) {
    RasterImage shrunk;
    std::string error;
    uint32_t seenWidth = 0, seenHeight = 0;
    // The planner notes the size it is offered, always answers with the wanted target and accepts.
    // The size is checked below against that of the loaded picture.
    const ShrinkPlanner plan = [&](uint32_t width, uint32_t height, ShrinkTarget& chosen) {
        seenWidth = width;
        seenHeight = height;
        chosen = target;
        return true;
    };
    // A fatal failure in this helper ends only the helper, so the loops in the tests that call it
    // go on to their next case.
    ASSERT_TRUE(png ? shrinkPngStreamed(jpeg, plan, shrunk, error)
                    : shrinkJpegStreamed(jpeg, plan, shrunk, error))
        << error;
    Picture loaded;
    // No format is named, so the same call loads the JPEG files and the PNG files.
    ASSERT_TRUE(loaded.LoadFromMemory(jpeg, FORMAT_NONE)) << loaded.lastError();
    // Compared before RotateRight runs: the planner must be offered the size as stored in the
    // file, even when the target asks for a turn.
    EXPECT_EQ(seenWidth, loaded.GetWidth());
    EXPECT_EQ(seenHeight, loaded.GetHeight());
    ASSERT_TRUE(loaded.IncreaseBpp(24));
    if (target.turn) {
        ASSERT_TRUE(loaded.RotateRight());
    }
    ASSERT_TRUE(loaded.Resample(target.width, target.height, 0));
    Picture streamed;
    // A RasterImage carries no file type, so the type is taken from the loaded picture. The
    // comparison is then about what the raster holds.
    streamed.assign(std::move(shrunk), loaded.GetType());
    // The whole path keeps an alpha channel the JPEG save ignores.
    const RasterImage& withoutAlpha = loaded.raster();
    // raster() gives read-only access, so the alpha is dropped from a copy.
    RasterImage expected = withoutAlpha;
    expected.alpha.clear();
    Picture expectedPicture;
    expectedPicture.assign(std::move(expected), loaded.GetType());
    expectSamePicture(streamed, expectedPicture);
}

std::vector<uint8_t> patternSamples(uint32_t width, uint32_t height, uint32_t components) {
    std::vector<uint8_t> samples(size_t(width) * height * components);
    std::mt19937 random(width + 7 * height);
    // A ramp from left to right with noise on top. At width 400, column 200 gives 200 * 255 / 400
    // = 127 plus 0 to 63. Near the right edge the sum can pass 255 and wraps: 254 + 63 = 317 is
    // stored as 61. The jumps keep neighbouring pixels different, so a column averaged into the
    // wrong place shows.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i / components) % width * 255 / width + random() % 64);
    return samples;
}

// The point of the streamed shrink: no buffer of the whole picture is ever
// asked for (libjpeg's and libpng's own working memory aside), while the
// whole-picture decode asks for one.
TEST(StreamedShrink, NeverAllocatesTheWholePicture) {
    const uint32_t width = 1200, height = 900;
    test::JpegLayout jpegLayout;
    jpegLayout.width = width;
    jpegLayout.height = height;
    jpegLayout.samples = patternSamples(width, height, 3);
    test::PngLayout pngLayout;
    pngLayout.width = width;
    pngLayout.height = height;
    pngLayout.colourType = PNG_COLOR_TYPE_RGB;
    for (uint8_t v : jpegLayout.samples) pngLayout.samples.push_back(v);
    const std::vector<uint8_t> jpeg = test::encodeJpeg(jpegLayout);
    const std::vector<uint8_t> png = test::encodePng(pngLayout);
    const ShrinkPlanner plan = [](uint32_t, uint32_t, ShrinkTarget& target) {
        // The turned picture is 900 x 1200, so 240 x 320 shrinks both sides by 3.75. The turn is
        // included because it is the harder case for rows that arrive one at a time.
        target = {true, 240, 320};
        return true;
    };
    // 1200 * 900 * 3 = 3240000 bytes, the size of the decoded picture at 24 bits.
    const size_t whole = size_t(width) * height * 3;
    for (bool isPng : {false, true}) {
        SCOPED_TRACE(isPng ? "PNG" : "JPEG");
        RasterImage out;
        std::string error;
        // The mark is cleared first and tracking is on only around the call, so the encoding above
        // and the test's own messages do not count. The result is kept in a bool so that it is
        // checked after tracking has stopped.
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        const bool shrunk = isPng ? shrinkPngStreamed(png, plan, out, error)
                                  : shrinkJpegStreamed(jpeg, plan, out, error);
        test::gTrackAllocations = false;
        ASSERT_TRUE(shrunk) << error;
        // The limit is 405000 bytes. The result itself needs 240 * 320 * 3 = 230400 and one source
        // row 3600, so both fit, while a buffer of even a quarter of the picture would not.
        EXPECT_LT(test::gLargestAllocation.load(), whole / 8);

        // The counter-check: a full decode must reach the whole size under the same hook. Without
        // it, a hook that recorded nothing would let the check above pass.
        RasterImage decoded;
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        EXPECT_TRUE(isPng ? decodePng(png, decoded, error) : decodeJpeg(jpeg, decoded, error));
        test::gTrackAllocations = false;
        EXPECT_GE(test::gLargestAllocation.load(), whole);
    }
}

// Every kind is run at every size. Several kinds have unequal densities, so a turn that forgets to
// swap them shows.
TEST(ShrinkJpegStreamed, GivesTheLoadedPicturesShrink) {
    const struct {
        const char* name;
        int components, inColourSpace, jpegColourSpace;
        bool adobe, progressive;
        uint16_t xDensity, yDensity;
    } kinds[] = {
        {"baseline RGB", 3, JCS_RGB, -1, true, false, 72, 150},
        {"progressive RGB", 3, JCS_RGB, -1, true, true, 96, 96},
        {"grey", 1, JCS_GRAYSCALE, -1, true, false, 300, 200},
        {"progressive grey", 1, JCS_GRAYSCALE, -1, true, true, 96, 96},
        {"Adobe CMYK", 4, JCS_CMYK, JCS_CMYK, true, false, 96, 96},
        {"plain CMYK", 4, JCS_CMYK, JCS_CMYK, false, false, 96, 96},
        {"Adobe YCCK", 4, JCS_CMYK, JCS_YCCK, true, false, 96, 96},
    };
    // The target is that of the turned picture: 333 x 500 becomes 500 x 333 and then 240 x 160.
    // The last size hardly shrinks, with 1000 columns going into 960, so a result column covers
    // just over one source column.
    const struct {
        uint32_t width, height;
        ShrinkTarget target;
    } sizes[] = {
        {500, 333, {false, 240, 160}}, {333, 500, {true, 240, 160}}, {61, 45, {false, 7, 3}},
        {45, 61, {true, 1, 1}},        {1000, 20, {false, 960, 16}},
    };
    for (const auto& kind : kinds) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + (size.target.turn ? " turned" : ""));
            test::JpegLayout layout;
            layout.width = size.width;
            layout.height = size.height;
            layout.components = kind.components;
            layout.inColourSpace = kind.inColourSpace;
            layout.jpegColourSpace = kind.jpegColourSpace;
            layout.adobeMarker = kind.adobe;
            layout.progressive = kind.progressive;
            layout.xDensity = kind.xDensity;
            layout.yDensity = kind.yDensity;
            // The sample count must follow the component count: four a pixel for the CMYK kinds,
            // one for grey.
            layout.samples = patternSamples(size.width, size.height, uint32_t(kind.components));
            expectSameAsLoaded(test::encodeJpeg(layout), size.target);
        }
    }
}

TEST(ShrinkJpegStreamed, StreamCutInItsDataGivesTheLoadedPicture) {
    // libjpeg fills what is missing, and the loaded picture is the same.
    test::JpegLayout layout;
    layout.width = 400;
    layout.height = 300;
    layout.samples = patternSamples(400, 300, 3);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        layout.progressive = progressive;
        std::vector<uint8_t> jpeg = test::encodeJpeg(layout);
        // The first third of the loss would be hidden by nothing: two thirds of the bytes stay, so
        // the headers survive and the missing part is image data. A baseline file loses its lower
        // rows, a progressive one its later scans.
        jpeg.resize(jpeg.size() * 2 / 3);
        expectSameAsLoaded(jpeg, {false, 240, 160});
    }
}

TEST(ShrinkJpegStreamed, FailsAsTheDecoderDoes) {
    struct Broken {
        std::string name;
        std::vector<uint8_t> bytes;
        bool planned;  // the failure comes after the header was read
    };
    std::vector<Broken> broken;
    test::JpegLayout layout;
    layout.width = layout.height = 64;
    layout.samples = patternSamples(64, 64, 3);
    const std::vector<uint8_t> whole = test::encodeJpeg(layout);
    // The size is not known yet at this point, so the planner must not have been called.
    broken.push_back({"cut in the headers", std::vector<uint8_t>(whole.begin(), whole.begin() + 200), false});
    // Too many scans is noticed only after the sink has begun.
    test::JpegLayout scans;
    scans.width = scans.height = 64;
    scans.components = 1;
    scans.inColourSpace = JCS_GRAYSCALE;
    scans.samples = patternSamples(64, 64, 1);
    scans.acRefinements = 7;
    broken.push_back({"more than 500 scans", test::encodeJpeg(scans), true});
    for (const auto& [name, bytes, expectPlanned] : broken) {
        SCOPED_TRACE(name);
        RasterImage decoded, shrunk;
        std::string decodeError, shrinkError = "stale";
        // The plain decoder sets the standard: it must fail on the same bytes, and its message is
        // the one the shrink has to repeat.
        ASSERT_FALSE(decodeJpeg(bytes, decoded, decodeError));
        bool planned = false;
        const ShrinkPlanner plan = [&](uint32_t, uint32_t, ShrinkTarget& target) {
            planned = true;
            // Smaller than 64 x 64 on both sides, so the target itself gives no ground for
            // refusal.
            target = {false, 2, 2};
            return true;
        };
        EXPECT_FALSE(shrinkJpegStreamed(bytes, plan, shrunk, shrinkError));
        EXPECT_EQ(shrinkError, decodeError);
        // Also holds for the file that fails after the plan was accepted: a half-made result must
        // not reach the caller.
        EXPECT_TRUE(shrunk.empty());
        EXPECT_EQ(planned, expectPlanned);
    }
}

TEST(ShrinkJpegStreamed, DeclinesWhatIsNoAreaAveragingShrink) {
    test::JpegLayout layout;
    layout.width = 90;
    layout.height = 60;
    layout.samples = patternSamples(90, 60, 3);
    const std::vector<uint8_t> jpeg = test::encodeJpeg(layout);
    // The source is 90 x 60, and a target must be smaller on both sides and not zero. With a turn
    // it is measured against 60 x 90, so 80 x 50 is refused for its width although it would fit
    // the unturned picture.
    const struct {
        const char* name;
        bool accept;
        ShrinkTarget target;
        bool empty;  // error
    } cases[] = {
        {"plan declines", false, {false, 30, 20}, true},
        {"same width", true, {false, 90, 20}, false},
        {"larger", true, {false, 100, 20}, false},
        {"zero side", true, {false, 0, 20}, false},
        {"turned, same width", true, {true, 60, 20}, false},
        {"turned, same height", true, {true, 30, 90}, false},
        {"turned, fits only unturned", true, {true, 80, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage out;
        out.width = 5;  // untouched on failure
        std::string error = "stale";
        const ShrinkPlanner plan = [&](uint32_t, uint32_t, ShrinkTarget& target) {
            target = c.target;
            return c.accept;
        };
        EXPECT_FALSE(shrinkJpegStreamed(jpeg, plan, out, error));
        // The caller can tell the two refusals apart: a plan that declines leaves the error empty,
        // even clearing the old text, while a target that cannot be used gives a reason.
        EXPECT_EQ(error.empty(), c.empty) << error;
        EXPECT_EQ(out.width, 5u);
    }
    // Not a JPEG at all: declined without a reason, the plan never asked.
    RasterImage out;
    std::string error;
    bool asked = false;
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The bytes are just the PNG signature. The assignment in the planner both records the call
    // and returns true, so a call would show in the flag.
    EXPECT_FALSE(shrinkJpegStreamed(png, [&](uint32_t, uint32_t, ShrinkTarget&) { return asked = true; },
                                    out, error));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(error.empty());
}

// Every PNG layout the decoder reads, with samples across the whole range
// of the depth, palettes shorter than the depth allows, transparency, and a
// resolution.
TEST(ShrinkPngStreamed, GivesTheLoadedPicturesShrink) {
    const struct {
        const char* name;
        int colourType, bitDepth;
        size_t paletteEntries;  // 0: none
        bool transparency;
    } kinds[] = {
        {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, 2, false},
        {"palette 2-bit, short", PNG_COLOR_TYPE_PALETTE, 2, 3, false},
        {"palette 4-bit, short, tRNS", PNG_COLOR_TYPE_PALETTE, 4, 9, true},
        {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8, 256, false},
        {"palette 8-bit of greys", PNG_COLOR_TYPE_PALETTE, 8, 256, false},
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, 0, false},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, 0, false},
        {"grey 4-bit, tRNS", PNG_COLOR_TYPE_GRAY, 4, 0, true},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, 0, false},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, 0, false},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, false},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, 0, false},
        {"RGB 8-bit, tRNS", PNG_COLOR_TYPE_RGB, 8, 0, true},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, 0, false},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, false},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, false},
    };
    // At 97 pixels a row does not end on a byte boundary for depths below 8: at 1 bit it takes 12
    // bytes and one bit of a thirteenth. Unpacking that goes wrong at the end of a row shows.
    const uint32_t width = 97, height = 61;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        test::PngLayout layout;
        layout.width = width;
        layout.height = height;
        layout.colourType = kind.colourType;
        layout.bitDepth = kind.bitDepth;
        // Samples a pixel in the file. A palette index counts as one, like a grey value.
        const int channels = kind.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                             : kind.colourType == PNG_COLOR_TYPE_RGB     ? 3
                             : kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                           : 1;
        std::mt19937 random(uint32_t(kind.colourType * 31 + kind.bitDepth));
        // libpng refuses indices past the palette, reading and writing.
        const uint32_t levels =
            kind.paletteEntries > 0 ? uint32_t(kind.paletteEntries) : 1u << kind.bitDepth;
        // With a 9-entry palette at 4 bits the indices run from 0 to 8, not 15. At 16 bits levels
        // is 65536, so the samples cover the full range.
        for (size_t i = 0; i < size_t(width) * height * channels; ++i)
            layout.samples.push_back(uint16_t(random() % levels));
        // Depends on the row's name: only "palette 8-bit of greys" contains the plural, so
        // renaming that row would change its palette.
        const bool greys = std::string(kind.name).find("greys") != std::string::npos;
        for (size_t i = 0; i < kind.paletteEntries; ++i)
            layout.palette.push_back(greys ? PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i)}
                                           : PaletteEntry{uint8_t(i * 7), uint8_t(255 - i),
                                                          uint8_t(i * 3 + 1)});
        if (kind.transparency) {
            // Only the first two entries get an alpha; by the PNG standard the entries after them
            // count as opaque.
            if (kind.colourType == PNG_COLOR_TYPE_PALETTE) layout.paletteAlpha = {0, 128};
            if (kind.colourType == PNG_COLOR_TYPE_GRAY) layout.transparentGrey = 3;
            if (kind.colourType == PNG_COLOR_TYPE_RGB) layout.transparentRgb = PaletteEntry{1, 2, 3};
        }
        layout.pixelsPerMetre = 5906;  // 150 dpi
        const std::vector<uint8_t> png = test::encodePng(layout);
        // The two targets cover both directions. Turned, the picture is 61 x 97, so 50 x 13 is
        // smaller on both sides.
        expectSameAsLoaded(png, {false, 40, 30}, true);
        expectSameAsLoaded(png, {true, 50, 13}, true);
    }
}

TEST(ShrinkPngStreamed, DeclinesInterlacedAndFailsOnBrokenFiles) {
    test::PngLayout layout;
    layout.width = 64;
    layout.height = 48;
    layout.colourType = PNG_COLOR_TYPE_RGB;
    layout.samples.assign(size_t(64) * 48 * 3, 77);
    const ShrinkPlanner plan = [](uint32_t, uint32_t, ShrinkTarget& target) {
        target = {false, 16, 16};
        return true;
    };
    const std::vector<uint8_t> whole = test::encodePng(layout);
    // Only this flag differs from the first file, so the refusal can come only from the
    // interlacing.
    layout.interlaced = true;
    const std::vector<uint8_t> interlaced = test::encodePng(layout);
    // An interlaced file is declined without a reason and still loads whole, so a caller can fall
    // back on that. The broken files give a reason and do not load. The cut of 20 bytes takes the
    // 12-byte end chunk and 8 bytes of the chunk before it; keeping 20 leaves the signature, the
    // chunk's length and type, and the width alone.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads, reason;
    } cases[] = {
        {"interlaced", interlaced, true, false},
        {"cut before its end", std::vector<uint8_t>(whole.begin(), whole.end() - 20), false, true},
        {"cut in the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 20), false, true},
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xD9}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage out;
        std::string error = "stale";
        EXPECT_FALSE(shrinkPngStreamed(c.bytes, plan, out, error));
        EXPECT_TRUE(out.empty());
        // The old text must be gone when there is no reason to give, or a file merely declined
        // would look broken.
        EXPECT_EQ(!error.empty(), c.reason) << error;
        Picture picture;
        EXPECT_EQ(picture.LoadFromMemory(c.bytes, FORMAT_NONE), c.loads);
    }
}

}  // namespace
}  // namespace picarta
