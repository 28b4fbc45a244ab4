// PNG decoding: every colour type and bit depth against the depth rule,
// transparency, interlacing, pHYs, and a cross-check with ImageMagick.
#include <gtest/gtest.h>

#include <png.h>

#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

// Samples per pixel. Grey and palette files share the default of one.
int channelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// A 7 x 5 file (odd sides exercise packing and the interlace passes) whose
// samples run through the whole range of the depth.
test::PngLayout makeLayout(int colourType, int bitDepth, bool interlaced = false) {
    test::PngLayout layout;
    layout.width = 7;
    layout.height = 5;
    layout.colourType = colourType;
    layout.bitDepth = bitDepth;
    layout.interlaced = interlaced;
    // Samples are listed pixel by pixel without row padding, one entry for each channel whatever
    // the bit depth.
    const size_t count = size_t(layout.width) * layout.height * channelsOf(colourType);
    for (size_t i = 0; i < count; ++i) {
        // Both multipliers are odd, so values do not repeat before the whole range has been used.
        // At 2 bits the samples run 3, 0, 1, 2 and start again; at 16 bits they begin 777, 41280.
        if (bitDepth == 16)
            layout.samples.push_back(uint16_t((i * 40503 + 777) % 65536));
        else
            layout.samples.push_back(uint16_t((i * 37 + 11) % (1u << bitDepth)));
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for every index the depth allows, so each generated sample has a colour. Red
        // wraps from entry 37 on, but green keeps the entries distinct.
        const size_t entries = std::min<size_t>(size_t(1) << bitDepth, 256);
        for (size_t i = 0; i < entries; ++i)
            layout.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)});
    }
    return layout;
}

// Rounds 16-bit samples to the nearest of 256 levels: 200 becomes (51000 + 32767) / 65535 = 1,
// where plain division by 257 would give 0. Lower depths reach this only as 8-bit samples and pass
// unchanged.
uint8_t to8(uint16_t v, int bitDepth) { return bitDepth == 16 ? uint8_t((v * 255u + 32767u) / 65535u) : uint8_t(v); }

// The picture the rules give for a file, worked out from its samples.
RasterImage expectedPicture(const test::PngLayout& layout) {
    RasterImage e;
    e.width = layout.width;
    e.height = layout.height;
    const size_t count = size_t(layout.width) * layout.height;
    const int channels = channelsOf(layout.colourType);
    // Palette and grey files of up to 8 bits stay indexed. 16-bit grey does not fit an index and
    // falls through to the 24-bit part below.
    const bool indexed = (layout.colourType == PNG_COLOR_TYPE_PALETTE ||
                          layout.colourType == PNG_COLOR_TYPE_GRAY) && layout.bitDepth <= 8;
    if (indexed) {
        e.bpp = layout.bitDepth == 1 ? 1 : layout.bitDepth <= 4 ? 4 : 8;
        // The palette has the size of the held depth, not of the file's: a 2-bit file is held at 4
        // bits and gets 16 entries, those it does not define staying zero.
        e.palette.assign(size_t(1) << e.bpp, PaletteEntry{});
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
            std::copy(layout.palette.begin(), layout.palette.end(), e.palette.begin());
        } else {
            const unsigned top = (1u << layout.bitDepth) - 1;
            for (unsigned i = 0; i <= top; ++i) {
                // The division has no remainder, as 1, 3, 15 and 255 all divide 255. At 2 bits the
                // ramp is 0, 85, 170, 255.
                const auto g = uint8_t(i * 255 / top);
                e.palette[i] = {g, g, g};
            }
        }
        // Indices are kept as stored, not scaled to the held depth; for grey files the ramp in the
        // palette carries the brightness.
        for (size_t i = 0; i < count; ++i) e.pixels.push_back(uint8_t(layout.samples[i]));
        // Alpha exists only when the file has transparency; an opaque picture leaves it empty
        // rather than filled with 255.
        if (!layout.paletteAlpha.empty() || layout.transparentGrey) {
            for (size_t i = 0; i < count; ++i) {
                const uint16_t v = layout.samples[i];
                if (layout.transparentGrey)
                    e.alpha.push_back(v == *layout.transparentGrey ? 0 : 255);
                else
                    e.alpha.push_back(v < layout.paletteAlpha.size() ? layout.paletteAlpha[v] : 255);
            }
        }
        return e;
    }
    e.bpp = 24;
    const bool hasAlpha = channels == 2 || channels == 4 || layout.transparentGrey || layout.transparentRgb;
    for (size_t i = 0; i < count; ++i) {
        // Points at the first sample of pixel i, as the channels of a pixel lie next to each
        // other.
        const uint16_t* s = layout.samples.data() + i * channels;
        if (channels <= 2) {
            // One grey sample fills red, green and blue. With two channels, the second is alpha
            // and is taken below.
            for (int k = 0; k < 3; ++k) e.pixels.push_back(to8(s[0], layout.bitDepth));
        } else {
            for (int k = 0; k < 3; ++k) e.pixels.push_back(to8(s[k], layout.bitDepth));
        }
        if (!hasAlpha) continue;
        // A real alpha channel is the last sample of the pixel. Transparent colours are compared
        // with the raw samples instead, before any reduction to 8 bits, so 16-bit values that end
        // up at the same level stay distinct. The final branch may read transparentRgb because
        // hasAlpha leaves no other case.
        if (channels == 2 || channels == 4)
            e.alpha.push_back(to8(s[channels - 1], layout.bitDepth));
        else if (layout.transparentGrey)
            e.alpha.push_back(s[0] == *layout.transparentGrey ? 0 : 255);
        else
            e.alpha.push_back(s[0] == layout.transparentRgb->r && s[1] == layout.transparentRgb->g &&
                                      s[2] == layout.transparentRgb->b ? 0 : 255);
    }
    return e;
}

struct PngCase {
    const char* name;
    test::PngLayout layout;
};

std::vector<PngCase> colourTypeCases() {
    std::vector<PngCase> cases;
    // PNG allows palettes up to 8 bits, grey at each depth up to 16, and the other colour types
    // only at 8 and 16.
    for (int depth : {1, 2, 4, 8}) {
        cases.push_back({"palette", makeLayout(PNG_COLOR_TYPE_PALETTE, depth)});
        cases.push_back({"grey", makeLayout(PNG_COLOR_TYPE_GRAY, depth)});
    }
    cases.push_back({"grey", makeLayout(PNG_COLOR_TYPE_GRAY, 16)});
    for (int depth : {8, 16}) {
        cases.push_back({"grey+alpha", makeLayout(PNG_COLOR_TYPE_GRAY_ALPHA, depth)});
        cases.push_back({"RGB", makeLayout(PNG_COLOR_TYPE_RGB, depth)});
        cases.push_back({"RGBA", makeLayout(PNG_COLOR_TYPE_RGB_ALPHA, depth)});
    }
    // A palette shorter than the depth allows: the rest of the palette is black.
    PngCase shortPalette{"palette of 20 entries", makeLayout(PNG_COLOR_TYPE_PALETTE, 8)};
    shortPalette.layout.palette.resize(20);
    // The samples were made for 256 entries, and 48, for example, would now point past the
    // palette; modulo 20 it becomes 8.
    for (uint16_t& s : shortPalette.layout.samples) s %= 20;
    cases.push_back(shortPalette);
    // Transparency.
    PngCase paletteTrns{"palette with tRNS", makeLayout(PNG_COLOR_TYPE_PALETTE, 4)};
    // Shorter than the 16-entry palette, so indices 5 to 15 must come out as 255.
    paletteTrns.layout.paletteAlpha = {0, 128, 255, 7, 200};  // the rest opaque
    cases.push_back(paletteTrns);
    PngCase greyTrns{"grey with tRNS", makeLayout(PNG_COLOR_TYPE_GRAY, 8)};
    // Taking the key from a sample makes sure that it occurs. Sample 3 is 3 * 37 + 11 = 122, and
    // no other of the 35 samples has that value.
    greyTrns.layout.transparentGrey = greyTrns.layout.samples[3];
    cases.push_back(greyTrns);
    PngCase lowGreyTrns{"2-bit grey with tRNS", makeLayout(PNG_COLOR_TYPE_GRAY, 2)};
    lowGreyTrns.layout.transparentGrey = 1;
    cases.push_back(lowGreyTrns);
    PngCase grey16Trns{"16-bit grey with tRNS", makeLayout(PNG_COLOR_TYPE_GRAY, 16)};
    grey16Trns.layout.transparentGrey = grey16Trns.layout.samples[5];
    cases.push_back(grey16Trns);
    PngCase rgbTrns{"RGB with tRNS", makeLayout(PNG_COLOR_TYPE_RGB, 8)};
    // Samples 6 to 8 are the third pixel, 233, 14, 51. All three channels have to match for a
    // pixel to become transparent.
    rgbTrns.layout.transparentRgb = PaletteEntry{uint8_t(rgbTrns.layout.samples[6]), uint8_t(rgbTrns.layout.samples[7]),
                                               uint8_t(rgbTrns.layout.samples[8])};
    cases.push_back(rgbTrns);
    // Interlaced files of several kinds.
    cases.push_back({"interlaced 2-bit palette", makeLayout(PNG_COLOR_TYPE_PALETTE, 2, true)});
    cases.push_back({"interlaced 4-bit grey", makeLayout(PNG_COLOR_TYPE_GRAY, 4, true)});
    cases.push_back({"interlaced RGB 16", makeLayout(PNG_COLOR_TYPE_RGB, 16, true)});
    cases.push_back({"interlaced RGBA", makeLayout(PNG_COLOR_TYPE_RGB_ALPHA, 8, true)});
    cases.push_back({"interlaced grey+alpha 16", makeLayout(PNG_COLOR_TYPE_GRAY_ALPHA, 16, true)});
    return cases;
}

TEST(PngDecode, EveryColourTypeAndDepthByTheDepthRule) {
    for (const PngCase& c : colourTypeCases()) {
        // Several cases share a name, so the depth is needed to tell them apart in a failure.
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.layout.bitDepth) + " bits");
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(test::encodePng(c.layout), FORMAT_NONE)) << picture.lastError();
        const RasterImage expected = expectedPicture(c.layout);
        const RasterImage& got = picture.raster();
        EXPECT_EQ(picture.GetType(), FORMAT_PNG);
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_EQ(got.bpp, expected.bpp);
        EXPECT_TRUE(got.palette == expected.palette);
        EXPECT_TRUE(got.pixels == expected.pixels);
        // Also holds opaque files to an empty alpha, as the sizes are part of the comparison.
        EXPECT_TRUE(got.alpha == expected.alpha) << got.alpha.size() << " alpha bytes";
        EXPECT_EQ(got.xDpi, 96u);
    }
}

TEST(PngDecode, EightBitGreyIsSaveableAsOneComponent) {
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(test::encodePng(makeLayout(PNG_COLOR_TYPE_GRAY, 8)), FORMAT_NONE));
    // Entry i of an 8-bit grey ramp is i, i, i, so the index itself is the brightness and can
    // serve as the single component.
    EXPECT_TRUE(picture.raster().hasGreyPalette());
}

TEST(PngDecode, ResolutionFromPhysInMetres) {
    // Dots per inch are pixels per metre times 0.0254, taken to the nearest whole number;
    // truncating would turn 299.9994 into 299. A file without a usable unit gets 96.
    const struct {
        const char* name;
        std::optional<uint32_t> perMetre;
        bool unknownUnit;
        uint32_t dpi;
    } cases[] = {
        {"300 dpi", 11811, false, 300},  // 299.9994
        {"72 dpi", 2835, false, 72},     // 72.009
        {"rounds up", 3799, false, 96},  // 96.49
        {"unit unknown", std::nullopt, true, 96},
        {"no pHYs", std::nullopt, false, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PngLayout layout = makeLayout(PNG_COLOR_TYPE_RGB, 8);
        layout.pixelsPerMetre = c.perMetre;
        layout.physUnknownUnit = c.unknownUnit;
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(test::encodePng(layout), FORMAT_NONE)) << picture.lastError();
        EXPECT_EQ(picture.raster().xDpi, c.dpi);
        EXPECT_EQ(picture.raster().yDpi, c.dpi);
    }
}

TEST(PngDecode, AgreesWithImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    // ImageMagick takes 16-bit samples to 8 bits by truncating v / 257 where
    // we round, so there the two may differ by one level.
    test::ScratchDir dir;
    const PngCase cases[] = {
        {"2-bit palette", makeLayout(PNG_COLOR_TYPE_PALETTE, 2)},
        {"4-bit grey", makeLayout(PNG_COLOR_TYPE_GRAY, 4)},
        {"16-bit grey", makeLayout(PNG_COLOR_TYPE_GRAY, 16)},
        {"16-bit RGB", makeLayout(PNG_COLOR_TYPE_RGB, 16)},
        {"interlaced 16-bit RGBA", makeLayout(PNG_COLOR_TYPE_RGB_ALPHA, 16, true)},
        {"8-bit grey+alpha", makeLayout(PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.png");
        test::writeFile(path, test::encodePng(c.layout));
        int status = 0;
        // Raw output of four bytes per pixel, also for files without transparency, where the alpha
        // byte is 255.
        const std::vector<uint8_t> reference =
            test::runCommand("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", status);
        ASSERT_EQ(status, 0);
        Picture picture;
        ASSERT_TRUE(picture.Load(path, FORMAT_NONE)) << picture.lastError();
        // Copied before the conversion, so the comparison does not depend on what IncreaseBpp does
        // to the alpha.
        std::vector<uint8_t> alpha = picture.raster().alpha;
        // Turns indices into colours, so that indexed and true-colour files can be compared as
        // three bytes per pixel.
        ASSERT_TRUE(picture.IncreaseBpp(24));
        const RasterImage& got = picture.raster();
        std::vector<uint8_t> ours;
        for (size_t i = 0; i < size_t(got.width) * got.height; ++i) {
            ours.insert(ours.end(), got.pixels.begin() + long(3 * i), got.pixels.begin() + long(3 * i + 3));
            ours.push_back(alpha.empty() ? 255 : alpha[i]);
        }
        ASSERT_EQ(ours.size(), reference.size());
        const int tolerance = c.layout.bitDepth == 16 ? 1 : 0;
        int worst = 0, exactSamples = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int difference = std::abs(int(ours[i]) - int(reference[i]));
            worst = std::max(worst, difference);
            exactSamples += difference == 0;
        }
        EXPECT_LE(worst, tolerance);
        // The tolerance alone would accept a picture that is one level off everywhere. More than
        // half of the bytes, 71 of the 140 here, must be exactly equal.
        EXPECT_GT(exactSamples, int(ours.size()) / 2);
    }
}

}  // namespace
}  // namespace picarta
