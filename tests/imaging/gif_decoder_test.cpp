/*
 * Builds GIF files in memory and checks what the decoder makes of them. A test describes its
 * images as Frame values, makeGif turns these into bytes through giflib's encoder, and load sends
 * the bytes down the picture's load path while watching for printed output. Files the encoder
 * would not write are made by patching finished bytes or are spelled out byte by byte. The failure
 * tests call decodeGif directly to see its error text. The tests share no state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <gif_lib.h>
#include <string>
#include <vector>

#include "decoders.h"
#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using Bytes = std::vector<uint8_t>;

// One image of a GIF to be written. Tests fill it by position (left, top, width, height,
// interlace, local palette, transparent index, pixels), so a field added or moved here shifts the
// values in those initialisers.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<GifColorType> localPalette;  // empty: none
    // With the default, makeGif writes no graphics control extension, and the decoded picture is
    // expected to have an empty alpha plane.
    int transparent = NO_TRANSPARENT_COLOR;
    // Rows stay in display order even for an interlaced frame, as makeGif does the reordering. The
    // count has to match, because rows are sliced out by that arithmetic.
    std::vector<uint8_t> pixels;  // width * height indexes, rows top first
};

// giflib's output callback. The target vector travels in UserData, which EGifOpen filled from its
// first argument. The returned count tells giflib how much was taken: a number other than the one
// requested counts as a write error.
int appendToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Writes a GIF with giflib's encoder; rows of an interlaced frame are handed
// over in the file's pass order, as the encoder expects.
Bytes makeGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& globalPalette,
              int background, const std::vector<Frame>& frames) {
    // giflib writes straight into this vector while it works, so the vector must outlive the
    // encoder. The file is whole only after EGifCloseFile has added the trailer byte.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendToVector, &error);
    EXPECT_NE(gif, nullptr);
    EGifSetGifVersion(gif, true);
    // GifMakeMapObject accepts only power-of-two sizes, which is why the palettes in these tests
    // have 2, 4, 8 and so on up to 256 entries. An empty palette becomes a null map, meaning no
    // global table in the file.
    ColorMapObject* global = globalPalette.empty()
                                 ? nullptr
                                 : GifMakeMapObject(int(globalPalette.size()), globalPalette.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global), GIF_OK);
    for (const Frame& f : frames) {
        // The extension applies to the image that follows it, so it has to go out before the
        // descriptor.
        if (f.transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{};
            control.TransparentColor = f.transparent;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
        }
        ColorMapObject* local =
            f.localPalette.empty()
                ? nullptr
                : GifMakeMapObject(int(f.localPalette.size()), f.localPalette.data());
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local), GIF_OK);
        // Row numbers in the order they are written. For 19 interlaced rows the passes give 0, 8,
        // 16, then 4, 12, then 2, 6, 10, 14, 18, then the odd rows 1 to 17.
        std::vector<int> order;
        if (f.interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // A copy of the row, since EGifPutLine takes a pointer to non-const pixels while the
            // frame is const here.
            std::vector<GifPixelType> line(f.pixels.begin() + y * f.width,
                                           f.pixels.begin() + (y + 1) * f.width);
            EXPECT_EQ(EGifPutLine(gif, line.data(), f.width), GIF_OK);
        }
        // giflib keeps copies of its own, so the maps made in this function are still ours to
        // free.
        if (local) GifFreeMapObject(local);
    }
    // This also frees the encoder, so gif must not be used afterwards.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    if (global) GifFreeMapObject(global);
    return out;
}

// Entry i is (7i, 255 - i, 31i), each modulo 256; entry 40, for instance, is (24, 215, 216). Green
// differs for each i below 256, so no two entries are equal and a mixed-up index shows.
std::vector<GifColorType> rampPalette(int count) {
    std::vector<GifColorType> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t((i * 31) & 255)});
    return colours;
}

// Indexes that change along both axes and stay below modulo, so they fit a palette of that many
// colours. With modulo 16 the pixel at (4, 2) is (12 + 10) % 16 = 6. A modulo above 256 would not
// fit the byte.
std::vector<uint8_t> patternPixels(int width, int height, int modulo) {
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint8_t((x * 3 + y * 5) % modulo);
    return pixels;
}

// Decodes through the whole load path and checks that nothing was printed.
using Loaded = test::LoadedPicture;
// A failed load comes back as ok == false instead of ending the test, so callers assert on it
// before they read the raster.
Loaded load(const Bytes& bytes) { return test::loadQuietly(bytes, "test.gif"); }

// Depth comes in steps of 1, 4 and 8 bits, so 4 colours already take 4 bits and 32 take 8. The
// palette is then filled up to 1 << bpp entries: a 32-colour file ends with 256, of which the last
// 224 are black.
TEST(GifDecoder, DepthFollowsThePaletteSize) {
    struct Case {
        int colours;
        uint32_t bpp;
    } cases[] = {{2, 1}, {4, 4}, {8, 4}, {16, 4}, {32, 8}, {128, 8}, {256, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const auto palette = rampPalette(c.colours);
        Frame frame{0, 0, 13, 7, false, {}, NO_TRANSPARENT_COLOR, patternPixels(13, 7, c.colours)};
        Loaded loaded = load(makeGif(13, 7, palette, 0, {frame}));
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        const RasterImage& image = loaded.picture.raster();
        EXPECT_EQ(loaded.picture.GetType(), FORMAT_GIF);
        EXPECT_EQ(image.width, 13u);
        EXPECT_EQ(image.height, 7u);
        EXPECT_EQ(image.bpp, c.bpp);
        ASSERT_EQ(image.palette.size(), size_t(1) << c.bpp);
        for (size_t i = 0; i < image.palette.size(); ++i) {
            const PaletteEntry expected =
                i < palette.size() ? PaletteEntry{palette[i].Red, palette[i].Green, palette[i].Blue}
                                   : PaletteEntry{};
            EXPECT_EQ(image.palette[i], expected) << i;
        }
        EXPECT_EQ(image.pixels, frame.pixels);
        EXPECT_TRUE(image.alpha.empty());
        // A GIF states no dots per inch, so this is a default, not a value from the file.
        EXPECT_EQ(image.xDpi, 96u);
    }
}

TEST(GifDecoder, InterlacedRowsLandInPlace) {
    // Every row a different index, 19 rows so every pass is partly filled.
    std::vector<uint8_t> pixels;
    // Row y holds 10y to 10y + 4, so a misplaced row shows in all five of its pixels. The largest
    // index, 184, still fits the 256-colour palette.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 5; ++x) pixels.push_back(uint8_t(y * 10 + x));
    Frame frame{0, 0, 5, 19, true, {}, NO_TRANSPARENT_COLOR, pixels};
    Loaded loaded = load(makeGif(5, 19, rampPalette(256), 0, {frame}));
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.raster().pixels, pixels);
}

// The tables differ in size as well as in colour: the global pair would give 1 bit, so a depth of
// 4 shows that the four local entries were used. Entry 4 lies past the local table and must be
// black filling.
TEST(GifDecoder, LocalPaletteWinsOverTheGlobalOne) {
    const std::vector<GifColorType> global = {{255, 0, 0}, {0, 255, 0}};
    const std::vector<GifColorType> local = {{0, 0, 255}, {255, 255, 0}, {9, 9, 9}, {1, 2, 3}};
    Frame frame{0, 0, 4, 2, false, local, NO_TRANSPARENT_COLOR, {0, 1, 2, 3, 3, 2, 1, 0}};
    Loaded loaded = load(makeGif(4, 2, global, 0, {frame}));
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    const RasterImage& image = loaded.picture.raster();
    EXPECT_EQ(image.bpp, 4u);
    EXPECT_EQ(image.palette[0], (PaletteEntry{0, 0, 255}));
    EXPECT_EQ(image.palette[3], (PaletteEntry{1, 2, 3}));
    EXPECT_EQ(image.palette[4], (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(image.pixels, frame.pixels);
}

// Transparent pixels keep their index. Alpha is a separate plane with one byte per pixel: 0 where
// the index is 1, 255 elsewhere.
TEST(GifDecoder, TransparencyIndexBecomesAlpha) {
    Frame frame{0, 0, 3, 2, false, {}, 1, {0, 1, 2, 1, 1, 3}};
    Loaded loaded = load(makeGif(3, 2, rampPalette(4), 0, {frame}));
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.raster().alpha, (std::vector<uint8_t>{255, 0, 255, 0, 0, 255}));
    EXPECT_EQ(loaded.picture.raster().pixels, frame.pixels);
}

// Pixels outside the frame take the background index. When the file names a transparent index they
// also get alpha 0, although background 2 is not that index 3: there it is the lack of cover that
// makes them transparent.
TEST(GifDecoder, SmallFrameIsPlacedAtItsOffsetOnTheBackground) {
    struct Case {
        int transparent, background;
        uint8_t shownBackground;  // an index outside the table counts as 0
    } cases[] = {{NO_TRANSPARENT_COLOR, 2, 2}, {3, 2, 2}, {NO_TRANSPARENT_COLOR, 9, 0}};
    for (const auto& [transparent, background, shownBackground] : cases) {
        SCOPED_TRACE(background);
        Frame frame{4, 5, 3, 2, false, {}, transparent, {0, 1, 3, 1, 0, 1}};
        Loaded loaded = load(makeGif(10, 8, rampPalette(4), background, {frame}));
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        const RasterImage& image = loaded.picture.raster();
        ASSERT_EQ(image.width, 10u);
        ASSERT_EQ(image.height, 8u);
        EXPECT_EQ(image.bpp, 4u);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 10; ++x) {
                const bool inFrame = x >= 4 && x < 7 && y >= 5 && y < 7;
                // Screen coordinates become a place in the 3-wide frame: (5, 6) gives (6 - 5) * 3
                // + (5 - 4) = 4, which holds index 0.
                const uint8_t expected = inFrame ? frame.pixels[(y - 5) * 3 + (x - 4)] : shownBackground;
                EXPECT_EQ(image.pixels[y * 10 + x], expected) << x << "," << y;
                // Without a transparent index the alpha plane may be empty, so it must not be
                // indexed.
                if (transparent == NO_TRANSPARENT_COLOR) continue;
                const uint8_t alpha = inFrame && expected != 3 ? 255 : 0;
                EXPECT_EQ(image.alpha[y * 10 + x], alpha) << x << "," << y;
            }
        }
    }
}

TEST(GifDecoder, FramePastTheScreenEdgeIsClipped) {
    // giflib's encoder refuses such a frame, so the screen is shrunk afterwards:
    // a 5 x 5 screen becomes 4 x 3 while the 3 x 3 frame stays at (2, 1).
    Frame frame{2, 1, 3, 3, false, {}, NO_TRANSPARENT_COLOR, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Bytes bytes = makeGif(5, 5, rampPalette(16), 0, {frame});
    // Bytes 6 and 8 are the low bytes of the screen's width and height, stored little-endian after
    // the six signature bytes. Two columns and two rows of the frame stay visible, those with
    // indexes 1, 2 and 4, 5.
    bytes[6] = 4;
    bytes[8] = 3;
    Loaded loaded = load(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.raster().pixels,
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 5}));
}

TEST(GifDecoder, ScreenOfZeroTakesTheFrameExtent) {
    Frame frame{1, 2, 2, 2, false, {}, NO_TRANSPARENT_COLOR, {1, 1, 1, 1}};
    Bytes bytes = makeGif(8, 8, rampPalette(2), 0, {frame});
    // With no screen size to go by, the picture must reach the frame's far corner, offset
    // included: 1 + 2 = 3 wide and 2 + 2 = 4 high.
    bytes[6] = bytes[7] = bytes[8] = bytes[9] = 0;
    Loaded loaded = load(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.GetWidth(), 3u);
    EXPECT_EQ(loaded.picture.GetHeight(), 4u);
}

TEST(GifDecoder, AnimationGivesItsFirstFrameAndReadsNoFurther) {
    // Frame i is filled with index i + 1, so the pixels tell which frame was read.
    std::vector<Frame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back({0, 0, 6, 4, false, {}, NO_TRANSPARENT_COLOR,
                          std::vector<uint8_t>(24, uint8_t(i + 1))});
    Bytes bytes = makeGif(6, 4, rampPalette(4), 0, frames);
    Loaded loaded = load(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.raster().pixels, frames[0].pixels);

    // Thousands of broken frames after the first one are never looked at.
    Bytes first = makeGif(6, 4, rampPalette(4), 0, {frames[0]});
    first.pop_back();  // the trailer
    // Adds 80000 bytes of image separators followed by 0xFF. Reading on past the first frame would
    // run into these, so both the result and the clock watch for it.
    for (int i = 0; i < 20000; ++i) first.insert(first.end(), {0x2C, 0xFF, 0xFF, 0xFF});
    const auto start = std::chrono::steady_clock::now();
    Loaded long_ = load(first);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::milliseconds(200)));
    ASSERT_TRUE(long_.ok) << long_.picture.lastError();
    EXPECT_EQ(long_.picture.raster().pixels, frames[0].pixels);
}

// giflib's encoder insists on a colour table, so a frame is written with a
// local one that is then cut out again (its flag cleared, its bytes removed).
Bytes withoutColourTable(const Frame& frame, int tableColours) {
    Frame withLocal = frame;
    // The table's size also decides the LZW code size that giflib writes, and that byte stays in
    // the file when the table is gone.
    withLocal.localPalette = rampPalette(tableColours);
    Bytes bytes = makeGif(frame.width, frame.height, {}, 0, {withLocal});
    // This holds only for a frame without a transparent index, as an extension would push the
    // descriptor further back.
    const size_t descriptor = 13;  // header and screen, no global table
    EXPECT_EQ(bytes[descriptor], 0x2C);
    bytes[descriptor + 9] = 0;
    bytes.erase(bytes.begin() + descriptor + 10,
                bytes.begin() + descriptor + 10 + 3 * tableColours);
    return bytes;
}

// With no table in the file the decoder has to supply one: the stream of 0 and 1 is expected as
// 1-bit black and white, the one written for 256 colours as 8-bit grey.
TEST(GifDecoder, NoColourTableGivesBlackAndWhiteOrGrey) {
    Frame twoLevels{0, 0, 2, 2, false, {}, NO_TRANSPARENT_COLOR, {0, 1, 1, 0}};
    Loaded bw = load(withoutColourTable(twoLevels, 2));
    ASSERT_TRUE(bw.ok) << bw.picture.lastError();
    EXPECT_EQ(bw.picture.GetBpp(), 1u);
    EXPECT_EQ(bw.picture.raster().palette,
              (std::vector<PaletteEntry>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(bw.picture.raster().pixels, twoLevels.pixels);

    Frame grey{0, 0, 2, 2, false, {}, NO_TRANSPARENT_COLOR, {0, 1, 200, 3}};
    Loaded g = load(withoutColourTable(grey, 256));
    ASSERT_TRUE(g.ok) << g.picture.lastError();
    EXPECT_EQ(g.picture.GetBpp(), 8u);
    EXPECT_TRUE(g.picture.raster().hasGreyPalette());
    EXPECT_EQ(g.picture.raster().pixels, grey.pixels);
}

// Two colours alone would give 1 bit, which cannot hold index 3. The pixel must keep its index,
// the file's colours stay in their places, and entry 3 is black filling.
TEST(GifDecoder, IndexBeyondThePaletteWidensToEightBits) {
    // 1 x 1, a 2-colour table, and an LZW stream (code size 2) holding index 3.
    const Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                         10, 20, 30, 40, 50, 60,
                         0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                         2, 2, 0x5C, 0x01, 0, 0x3B};
    Loaded loaded = load(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.GetBpp(), 8u);
    EXPECT_EQ(loaded.picture.raster().pixels, (std::vector<uint8_t>{3}));
    EXPECT_EQ(loaded.picture.raster().palette[1], (PaletteEntry{40, 50, 60}));
    EXPECT_EQ(loaded.picture.raster().palette[3], (PaletteEntry{0, 0, 0}));
}

// Compares with an independent reader: convert makes each GIF and also turns it into headerless
// RGB bytes. IncreaseBpp(24) brings the decoded picture to the same three bytes a pixel, so the
// buffers can be compared directly.
TEST(GifDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    struct Source {
        const char* name;
        const char* arguments;
    } sources[] = {
        {"gradient.gif", "-size 37x23 gradient:red-blue -colors 50"},
        {"plasma.gif", "-size 40x30 xc:white -fill black -draw 'circle 20,15 20,5' -colors 2"},
        {"interlaced.gif", "-size 33x41 gradient:yellow-navy -colors 200 -interlace GIF"},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string gif = dir.file(source.name), rgb = dir.file("out.rgb");
        const std::string make = std::string("convert ") + source.arguments + " " + gif;
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        ASSERT_EQ(std::system(("convert " + gif + " -depth 8 rgb:" + rgb).c_str()), 0);
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(test::readFile(gif), 0, gif)) << picture.lastError();
        EXPECT_EQ(picture.GetType(), FORMAT_GIF);
        ASSERT_TRUE(picture.IncreaseBpp(24));
        EXPECT_EQ(picture.raster().pixels, test::readFile(rgb));
    }
}

TEST(GifDecoder, HostileFilesFailWithoutPrinting) {
    Frame frame{0, 0, 16, 9, false, {}, 2, patternPixels(16, 9, 16)};
    // The cuts below go up to good.size() - 2 bytes. A file short of just its trailer is left out,
    // since its first frame is complete and can still be decoded.
    const Bytes good = makeGif(16, 9, rampPalette(16), 0, {frame});
    // Anything long enough to show the signature is recognised as a GIF.
    test::expectEveryCutFails(decodeGif, good, good.size() - 1, 1, 6);

    // errorPart must occur in the message. An empty one is found in any string, so those cases
    // just need some message. The two largest claim 65535 * 65535 pixels, over four thousand
    // million, from 35 bytes.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* errorPart;
    } cases[] = {
        {"65535 x 65535 screen",
         {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B},
         "65535 x 65535"},
        {"65535 x 65535 frame on a zero screen",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0, 0x3B},
         "over the limit"},
        {"zero-width frame",
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          0x2C, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B},
         ""},
        {"no image at all", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "no image"},
        {"unknown record", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage image;
        std::string error;
        // The size has to be refused from its numbers: filling such a picture first would not fit
        // the time limit.
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decodeGif(c.bytes, image, error));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::milliseconds(100)));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// giflib's failures as the part of the file that is cut short or damaged,
// word for word ("Failed to read from given file" said neither).
TEST(GifDecoder, FailuresSayWhatIsWrongWithTheFile) {
    Frame frame{0, 0, 16, 9, false, {}, 2, patternPixels(16, 9, 16)};
    const Bytes good = makeGif(16, 9, rampPalette(16), 0, {frame});
    // The image data: past the extensions, the descriptor (10 bytes) and
    // the code size.
    size_t descriptorAt = 13 + 3 * 16;
    // Steps over extensions: introducer and label, sub-blocks that each start with their length,
    // then a zero byte. The graphics control extension here starts at 61 with its 4-byte block at
    // 63, so the descriptor is found at 69.
    while (good[descriptorAt] == 0x21) {
        descriptorAt += 2;
        while (good[descriptorAt] != 0) descriptorAt += good[descriptorAt] + 1u;
        ++descriptorAt;
    }
    ASSERT_EQ(good[descriptorAt], 0x2C);
    // Index of the first data block's length byte: 69 + 10 + 1 = 80. The cuts below count from it:
    // + 4 keeps that byte and three data bytes, - 5 keeps six of the descriptor's ten bytes.
    const size_t imageAt = descriptorAt + 10 + 1;
    // With 16 colours the codes start 5 bits wide, so the first one reads as 31, while only 0 to
    // 17 have a meaning at that point.
    Bytes damaged = good;
    // The first data block's codes all 1s: a code the table does not hold yet.
    std::fill(damaged.begin() + long(imageAt) + 1, damaged.begin() + long(imageAt) + 1 + good[imageAt], 0xFF);
    // The extension announces 4 data bytes, and the data ends after 2 of them.
    const Bytes extension = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 4, 1, 0};
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut in the header", Bytes(good.begin(), good.begin() + 9), "the header is cut short"},
        {"cut in the image data", Bytes(good.begin(), good.begin() + long(imageAt) + 4),
         "the image data is cut short"},
        {"damaged image data", damaged, "the image data is damaged"},
        {"cut in an extension", extension, "an extension block is cut short"},
        {"cut in the descriptor", Bytes(good.begin(), good.begin() + long(imageAt) - 5),
         "the image descriptor is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodeGif(c.bytes, image, error));
        // The messages are compared in full, so rewording one in the decoder means changing it
        // here too.
        EXPECT_EQ(error, c.message);
    }
}

// None of these has a full GIF signature. An empty error is what separates data of another format
// from a GIF that is broken.
TEST(GifDecoder, OtherDataIsNotClaimed) {
    const std::vector<Bytes> others = {
        {}, {'G', 'I', 'F'}, {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
    };
    test::expectNotClaimed(decodeGif, others);
}

}  // namespace
}  // namespace picarta
