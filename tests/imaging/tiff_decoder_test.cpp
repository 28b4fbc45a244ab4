/*
 * Tests the TIFF decoder on files whose pixels can be worked out again by formula. Helpers write a
 * file through libtiff from a layout description, and the checks recompute the same stored samples
 * and compare them with the decoded picture, with ImageMagick as a second opinion where it is
 * installed. Refusals are tested with small files put together byte by byte and with cut or
 * damaged copies of good ones. A written file is closed before it is read back, because libtiff
 * may still hold data or the directory until then. The layout table is shared: the parameterised
 * test runs all its rows and the truncation test picks some by index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tiffio.h>
#include <vector>

#include "decoders.h"
#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"
#include "tiff_messages.h"

namespace picarta {
namespace {

using Bytes = std::vector<uint8_t>;

// ASSOCIATED means the colour samples are stored already multiplied by the alpha; UNASSOCIATED
// means they are stored as they are.
enum Alpha { NO_ALPHA, ASSOCIATED, UNASSOCIATED };

// One kind of file to write and what must come back from it. The members after compression have
// defaults, so a test that needs a plain file names five values and stops. expectedBpp is the
// depth of the decoded picture, not of the file: 2-bit grey comes back as 4 and 16-bit grey as 24.
struct Layout {
    const char* name;
    uint16_t bits, samples, photometric, compression;
    bool tiled = false;
    bool separatePlanes = false;
    Alpha alpha = NO_ALPHA;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint32_t expectedBpp = 0;
    int tolerance = 0;  // lossy compressions
};

// GoogleTest finds this by argument lookup and so prints a failing parameter by its name instead
// of dumping its bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Chosen to leave remainders everywhere: 37 is 4 x 8 + 5, so packed rows end inside a byte, and
// with 16 x 16 tiles the last column covers 5 pixels and the last row 5 lines.
constexpr uint32_t WIDTH = 37, HEIGHT = 21;

// The stored value of sample s at (x, y), at the file's bit depth.
uint32_t storedSample(const Layout& l, uint32_t x, uint32_t y, uint32_t s) {
    // Alpha alternates by column between opaque and about half, so neighbouring pixels need
    // different treatment. Returning here also ends the recursion made for associated alpha below.
    if (l.alpha != NO_ALPHA && s == 3) return x % 2 == 0 ? 255 : 128;
    // The step per sample keeps the channels 50 apart, so swapped or repeated channels show up as
    // wrong values.
    uint32_t v = (x * 7 + y * 13 + s * 50) % 256;
    if (l.compression == COMPRESSION_JPEG) v = (x * 3 + y * 5 + s * 60) % 256;  // smoother
    // Shallow depths keep the low bits: at x = 1, y = 0 a 2-bit file stores 7 % 4 = 3.
    if (l.bits < 8) return v % (1u << l.bits);
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and dividing by 257
    // gives the 8-bit value back exactly.
    if (l.bits == 16) return v * 257;
    // Premultiplied as the file format wants it: a colour of 100 under alpha 128 is stored as 100
    // * 128 / 255 = 50. The division drops the fraction, which is why the associated layout needs
    // a tolerance.
    if (l.alpha == ASSOCIATED) return v * storedSample(l, x, y, 3) / 255;
    return v;
}

// Entries are 16 bits wide, as TIFF colour maps are, and their high byte is the 8-bit colour.
// Entry 1 is red 37, green 254, blue 91 before scaling. The multipliers 37 and 91 are odd, so no
// two of the 256 entries share a red or a blue, and a wrong index gives a wrong colour.
uint16_t colourMapEntry(uint32_t i, int channel) {
    const uint32_t v = channel == 0 ? (i * 37) % 256 : channel == 1 ? 255 - i : (i * 91) % 256;
    return uint16_t(v * 257);
}

// Packs one row of one plane (or all samples, interleaved) most significant bit first.
Bytes packRow(const Layout& l, uint32_t y, int plane, uint32_t width) {
    // A negative plane means interleaved samples; otherwise the row holds just that plane's sample
    // for each pixel.
    const uint32_t perPixel = plane < 0 ? l.samples : 1;
    const uint64_t bitsPerRow = uint64_t(width) * perPixel * l.bits;
    // Each row starts on a byte boundary, so the size is rounded up: 37 pixels of 1 bit take 5
    // bytes, and 37 of 4 bits take 19. The zero fill matters because the shallow depths are ORed
    // in.
    Bytes row(size_t((bitsPerRow + 7) / 8), 0);
    uint64_t bit = 0;
    for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t k = 0; k < perPixel; ++k, bit += l.bits) {
            const uint32_t v = storedSample(l, x, y, plane < 0 ? k : uint32_t(plane));
            if (l.bits == 16) {
                // libtiff takes 16-bit samples in the host's byte order and swaps them itself if
                // the file's order differs.
                row[bit / 8] = uint8_t(v);  // native order: little-endian here
                row[bit / 8 + 1] = uint8_t(v >> 8);
            } else if (l.bits == 8) {
                row[bit / 8] = uint8_t(v);
            } else {
                // Depths of 1, 2 and 4 divide 8, so no sample crosses a byte. For 2 bits at x = 5,
                // bit is 10 and the shift is 8 - 2 - 2 = 4, which puts the sample in the second
                // pair of bits of byte 1.
                row[bit / 8] |= uint8_t(v << (8 - l.bits - bit % 8));
            }
        }
    }
    return row;
}

// The order of the calls matters. libtiff uses the bits per sample to know how many colour map
// entries to read, checks the extra samples against the samples per pixel, and knows the JPEG
// quality tag only once the JPEG codec has been chosen.
void setTags(TIFF* tiff, const Layout& l, uint32_t width, uint32_t height) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, l.orientation);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (l.alpha != NO_ALPHA) {
        uint16_t kind = l.alpha == ASSOCIATED ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        // The count comes before the pointer in the variable arguments. libtiff copies the array,
        // so a local is enough.
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map[3];
        // libtiff reads 2 to the power of the bit depth from each of the three arrays, so each
        // must hold that many: 4 entries for 2 bits, 256 for 8.
        for (int c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < (1u << l.bits); ++i) map[c].push_back(colourMapEntry(i, c));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // A high quality keeps the coding error small enough for the tolerances in the layout table.
    if (l.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    if (l.tiled) {
        // TIFF wants tile sides in multiples of 16. A 37 x 21 picture then needs 3 x 2 tiles.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        // JPEG strips must hold whole blocks of 8 rows, the last strip excepted, hence 16. The
        // other codecs get 5, which splits 21 rows into five strips with a single row in the last.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.compression == COMPRESSION_JPEG ? 16 : 5);
    }
}

// Returns void because GoogleTest's ASSERT macros return from the function they stand in without a
// value. The tags must be set first, since libtiff works out strip and tile sizes from them.
void writeImage(TIFF* tiff, const Layout& l, uint32_t width, uint32_t height) {
    const int planes = l.separatePlanes ? l.samples : 1;
    if (!l.tiled) {
        // Separate planes are written one after the other. Going row by row across the planes
        // would return to strips libtiff has already finished, which a compressed file does not
        // allow.
        for (int p = 0; p < planes; ++p) {
            for (uint32_t y = 0; y < height; ++y) {
                Bytes row = packRow(l, y, l.separatePlanes ? p : -1, width);
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, uint16_t(p)), 1);
            }
        }
        return;
    }
    // libtiff's sizes already allow for the plane layout: an interleaved 8-bit RGB tile has rows
    // of 48 bytes and 768 bytes in all, a 4-bit grey one 8 and 128.
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    for (int p = 0; p < planes; ++p) {
        for (uint32_t ty = 0; ty < height; ty += 16) {
            for (uint32_t tx = 0; tx < width; tx += 16) {
                // A tile is written at full size even where it hangs over the picture's edge; the
                // lines below the picture stay zero.
                Bytes tile(size_t(tileBytes), 0);
                // For the second row of tiles ty is 16, so this stops after 5 lines of a 21-line
                // picture.
                for (uint32_t r = 0; r < 16 && ty + r < height; ++r) {
                    // A row of the whole picture, cut to this tile's columns.
                    Bytes full = packRow(l, ty + r, l.separatePlanes ? p : -1, width + 16);
                    const size_t bitsPerPixel = size_t(l.bits) * (l.separatePlanes ? 1 : l.samples);
                    // tx is a multiple of 16, so even at 1 bit per pixel the tile's columns start
                    // on a whole byte and no bits need shifting.
                    const size_t from = tx * bitsPerPixel / 8;
                    // The row was packed 16 pixels too wide so that the last tile can be copied at
                    // full length. For 8-bit RGB at tx = 32 this takes bytes 96 to 143, past the
                    // picture's own 111 but inside the 159 that were packed.
                    std::copy(full.begin() + ptrdiff_t(from),
                              full.begin() + ptrdiff_t(from + size_t(tileRowBytes)),
                              tile.begin() + ptrdiff_t(r * size_t(tileRowBytes)));
                }
                // TIFFWriteTile gives the number of bytes written, or -1 on failure, unlike
                // TIFFWriteScanline, which gives 1 for success.
                ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, uint16_t(p)), 0);
            }
        }
    }
}

// Writes one directory per layout and returns the finished file's bytes. Pages without an entry in
// sizes are WIDTH x HEIGHT. Each call overwrites the same name in the directory, so callers keep
// the returned bytes, not the path. It returns a value, so it can use EXPECT but not ASSERT.
Bytes makeTiff(const test::ScratchDir& dir, const std::vector<Layout>& pages,
               std::vector<std::pair<uint32_t, uint32_t>> sizes = {}) {
    const std::string path = dir.file("made.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto [w, h] = i < sizes.size() ? sizes[i] : std::pair{WIDTH, HEIGHT};
        setTags(tiff, pages[i], w, h);
        writeImage(tiff, pages[i], w, h);
        // Ends the page and starts an empty directory; no tags carry over, which is why setTags
        // runs again for each page.
        EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
    return test::readFile(path);
}

using Loaded = test::LoadedPicture;
// The name handed over is the same whatever the bytes are, also for the PNG that one of the CIELab
// tests loads.
Loaded load(const Bytes& bytes) { return test::loadQuietly(bytes, "test.tif"); }

// ImageMagick's reading of a file, as 8-bit RGB rows.
Bytes imageMagickRgb(const test::ScratchDir& dir, const Bytes& tiff) {
    // The [0] below asks for the first page only, and rgb: writes bare samples without a header,
    // three bytes a pixel, so the result can be compared directly with a 24-bit picture's pixels.
    const std::string in = dir.file("check.tif"), out = dir.file("check.rgb");
    test::writeFile(in, tiff);
    const std::string command = "convert " + in + "[0] -depth 8 rgb:" + out + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::readFile(out);
}

// After the compression come tiled, separatePlanes, alpha, orientation (1 is top-left),
// expectedBpp and tolerance. Names must stay different once everything but letters and digits is
// taken out, as they become test names. The truncation test uses rows 2, 9 and 18 by position, so
// a row inserted before those changes what it covers.
const Layout LAYOUTS[] = {
    {"bilevel black none", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 1},
    {"bilevel white G3", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, false, false, NO_ALPHA, 1, 1},
    {"bilevel white G4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, false, false, NO_ALPHA, 1, 1},
    {"bilevel black PackBits", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, false, false, NO_ALPHA, 1, 1},
    {"grey 2 LZW", 2, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, false, false, NO_ALPHA, 1, 4},
    {"grey 4 Deflate", 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, false, false, NO_ALPHA, 1, 4},
    {"grey 4 white tiled", 4, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, true, false, NO_ALPHA, 1, 4},
    {"grey 8 none", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 8},
    {"grey 8 white LZW", 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, false, false, NO_ALPHA, 1, 8},
    {"grey 8 tiled Deflate", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, true, false, NO_ALPHA, 1, 8},
    {"grey 8 bottom-left", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, NO_ALPHA, ORIENTATION_BOTLEFT, 8},
    {"grey 8 JPEG", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, false, false, NO_ALPHA, 1, 8, 3},
    {"grey 16 none", 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 24},
    {"palette 1", 1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 1},
    {"palette 2 PackBits", 2, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, false, false, NO_ALPHA, 1, 4},
    {"palette 4 LZW", 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, false, false, NO_ALPHA, 1, 4},
    {"palette 8 tiled Deflate", 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE, true, false, NO_ALPHA, 1, 8},
    {"RGB 8 none", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 24},
    {"RGB 8 tiled LZW", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, true, false, NO_ALPHA, 1, 24},
    {"RGB 8 planes Deflate", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false, true, NO_ALPHA, 1, 24},
    {"RGB 8 PackBits bottom-left", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, false, false, NO_ALPHA, ORIENTATION_BOTLEFT, 24},
    {"RGB 16 none", 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, NO_ALPHA, 1, 24},
    {"RGB 8 JPEG", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, false, false, NO_ALPHA, 1, 24, 8},
    {"RGBA 8 unassociated", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false, UNASSOCIATED, 1, 24, 1},
    {"RGBA 8 associated", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, ASSOCIATED, 1, 24, 2},
};

class TiffLayouts : public testing::TestWithParam<Layout> {};

// Writes the layout, decodes it and works out each stored sample again for comparison. Indexed
// pictures are checked by pixel index and palette entry, 24-bit ones channel by channel against
// the layout's tolerance.
TEST_P(TiffLayouts, DecodeToTheStoredPixels) {
    const Layout& l = GetParam();
    test::ScratchDir dir;
    const Bytes file = makeTiff(dir, {l});
    Loaded loaded = load(file);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    const RasterImage& image = loaded.picture.raster();
    EXPECT_EQ(loaded.picture.GetType(), FORMAT_TIFF);
    ASSERT_EQ(image.width, WIDTH);
    ASSERT_EQ(image.height, HEIGHT);
    ASSERT_EQ(image.bpp, l.expectedBpp);
    EXPECT_EQ(image.alpha.empty(), l.alpha == NO_ALPHA);

    const bool flipped = l.orientation == ORIENTATION_BOTLEFT;
    int worst = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        const uint32_t fileRow = flipped ? HEIGHT - 1 - y : y;
        for (uint32_t x = 0; x < WIDTH; ++x) {
            if (image.isIndexed()) {
                const uint32_t levels = 1u << l.bits;
                uint32_t index = storedSample(l, x, fileRow, 0);
                // In a white-is-zero file 0 is white, while the palette expected below runs from
                // black to white. The decoder therefore has to turn the index over: a stored 0 in
                // a 4-bit file becomes 15.
                if (l.photometric == PHOTOMETRIC_MINISWHITE) index = levels - 1 - index;
                if (l.tolerance == 0) {
                    ASSERT_EQ(image.pixels[y * WIDTH + x], index) << x << "," << y;
                }
                // Looks up the index that was decoded, not the stored one, because a lossy file
                // may give a neighbouring level and the palette must still be right for it.
                index = image.pixels[y * WIDTH + x];
                const PaletteEntry& e = image.palette[index];
                if (l.photometric == PHOTOMETRIC_PALETTE) {
                    EXPECT_EQ(e, (PaletteEntry{uint8_t(colourMapEntry(index, 0) >> 8),
                                               uint8_t(colourMapEntry(index, 1) >> 8),
                                               uint8_t(colourMapEntry(index, 2) >> 8)}));
                } else {
                    // Spreads the levels over 0 to 255: index 1 of a 2-bit file is 85, index 3 of
                    // a 4-bit file is 51. Depths up to 8 divide 255 evenly, so there is no
                    // rounding.
                    const uint8_t grey = uint8_t(index * 255 / (levels - 1));
                    EXPECT_EQ(e, (PaletteEntry{grey, grey, grey})) << index;
                }
                continue;
            }
            for (uint32_t s = 0; s < 3; ++s) {
                // 16-bit grey is expected as 24-bit colour, so its one sample is compared with all
                // three channels.
                uint32_t v = storedSample(l, x, fileRow, l.samples == 1 ? 0 : s);
                if (l.bits == 16) v /= 257;
                // The decoder divides the alpha out again, so the comparison is with the colour
                // before premultiplying. This repeats the formula in storedSample and has to
                // change with it.
                if (l.alpha == ASSOCIATED) v = (x * 7 + fileRow * 13 + s * 50) % 256;
                const int got = image.pixels[(size_t(y) * WIDTH + x) * 3 + s];
                worst = std::max(worst, std::abs(got - int(v)));
            }
            if (l.alpha != NO_ALPHA) {
                // Alpha has no tolerance, even where the colours do.
                EXPECT_EQ(image.alpha[y * WIDTH + x], storedSample(l, x, fileRow, 3));
            }
        }
    }
    // Checked once for the whole picture, so a lossy file that is too far off gives one message
    // with the worst difference instead of thousands.
    EXPECT_LE(worst, l.tolerance);

    // An independent reading agrees.
    Picture raised = loaded.picture;
    // Indexed pictures become RGB rows here, the form in which ImageMagick's reading arrives.
    ASSERT_TRUE(raised.IncreaseBpp(24));
    // ImageMagick 6.9.11 misreads tiles of fewer than 8 bits per sample.
    // Where it is missing (Windows), the stored pixels above are the check.
    const bool trustImageMagick = !(l.tiled && l.bits < 8) && test::toolMissing("convert").empty();
    // Files with alpha or with the bottom line first are left to the comparison above.
    if (l.alpha == NO_ALPHA && !flipped && trustImageMagick) {
        const Bytes reference = imageMagickRgb(dir, file);
        ASSERT_EQ(reference.size(), raised.raster().pixels.size());
        // With alpha excluded, the layouts that have a tolerance are the two JPEG ones. Two JPEG
        // decoders may round differently, so they get 2 levels; the rest must match exactly.
        EXPECT_LE(test::largestDifference(reference, raised.raster().pixels), l.tolerance == 0 ? 0 : 2) << "ImageMagick disagrees";
    }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffLayouts, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<Layout>& info) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "RGB 8 none" becomes "RGB8none".
                             std::string name;
                             // The cast in the loop is needed because isalnum is undefined for
                             // negative char values.
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The two pages differ in width, height and depth, so a mix-up of pages fails whichever of them it
// touches.
TEST(TiffDecoder, MultiPageFileGivesItsFirstPage) {
    test::ScratchDir dir;
    const Layout grey{"grey", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE};
    const Layout rgb{"rgb", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    Loaded loaded = load(makeTiff(dir, {grey, rgb}, {{4, 3}, {9, 9}}));
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.GetWidth(), 4u);
    EXPECT_EQ(loaded.picture.GetHeight(), 3u);
    EXPECT_EQ(loaded.picture.GetBpp(), 8u);
}

// Writes one picture in four forms and expects the same pixels from each. In libtiff's mode string
// 8 asks for BigTIFF and b for big-endian order, not for binary mode.
TEST(TiffDecoder, BigTiffAndBigEndianFilesAreRead) {
    test::ScratchDir dir;
    const Layout rgb{"rgb", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    const std::string noImageMagick = test::toolMissing("convert");
    // Where ImageMagick is missing, the reading of a classic little-endian
    // file is the reference.
    Bytes classic;
    {
        const std::string path = dir.file("classic.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        setTags(tiff, rgb, WIDTH, HEIGHT);
        writeImage(tiff, rgb, WIDTH, HEIGHT);
        // Closing writes the directory too, so a file with one page needs no TIFFWriteDirectory.
        TIFFClose(tiff);
        Loaded loaded = load(test::readFile(path));
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        classic = loaded.picture.raster().pixels;
    }
    for (const char* mode : {"w8", "wb", "w8b"}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.file("big.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), mode);
        ASSERT_NE(tiff, nullptr);
        setTags(tiff, rgb, WIDTH, HEIGHT);
        writeImage(tiff, rgb, WIDTH, HEIGHT);
        TIFFClose(tiff);
        const Bytes file = test::readFile(path);
        const bool big = std::string(mode).find('8') != std::string::npos;
        // The version number is 42 in a classic file and 43 in BigTIFF. It is in byte 2 or byte 3
        // depending on the byte order, so both are looked at. These two checks make sure that
        // libtiff really wrote the form under test.
        EXPECT_EQ(file[2] == 43 || file[3] == 43, big);
        EXPECT_EQ(file[0], std::string(mode).find('b') != std::string::npos ? 'M' : 'I');
        Loaded loaded = load(file);
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        EXPECT_EQ(loaded.picture.raster().pixels, classic);
        if (noImageMagick.empty()) {
            EXPECT_EQ(loaded.picture.raster().pixels, imageMagickRgb(dir, file));
        }
    }
}

// Colour map entries should span 16 bits, but some files hold 0 to 255. No entry here is above
// 255, and taking the high byte as usual would turn the whole palette black.
TEST(TiffDecoder, EightBitColourMapOfOldWritersIsTakenAsIs) {
    test::ScratchDir dir;
    const std::string path = dir.file("map8.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    const Layout palette{"palette", 2, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE};
    setTags(tiff, palette, 4, 1);
    uint16_t red[4] = {0, 10, 200, 255}, green[4] = {1, 2, 3, 4}, blue[4] = {255, 128, 64, 0};
    // Replaces the 16-bit map that setTags has just set. It must come before the pixels and the
    // close, which writes the directory.
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue);
    writeImage(tiff, palette, 4, 1);
    TIFFClose(tiff);
    Loaded loaded = load(test::readFile(path));
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    // A 2-bit file is held at 4 bits per pixel, so the palette is checked for the four entries the
    // file defines.
    ASSERT_EQ(loaded.picture.GetBpp(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.picture.raster().palette[size_t(i)],
                  (PaletteEntry{uint8_t(red[i]), uint8_t(green[i]), uint8_t(blue[i])}));
}

// Per-centimetre values are multiplied by 2.54 and rounded: 118.11 gives 299.9994, so 300. Without
// a unit the numbers are just a ratio, so 72 is not taken as dpi and the result is 96. Values far
// out of range, here 0.01 and 1e9, give 96 as well.
TEST(TiffDecoder, ResolutionIsTakenPerInch) {
    struct Case {
        float x, y;
        uint16_t unit;
        uint32_t xDpi, yDpi;
    } cases[] = {
        {300, 150, RESUNIT_INCH, 300, 150},
        {118.11f, 39.37f, RESUNIT_CENTIMETER, 300, 100},
        {72, 72, RESUNIT_NONE, 96, 96},
        {0.01f, 1e9f, RESUNIT_INCH, 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        test::ScratchDir dir;
        const std::string path = dir.file("dpi.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        const Layout grey{"grey", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE};
        setTags(tiff, grey, 3, 2);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, c.x);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, c.y);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, c.unit);
        writeImage(tiff, grey, 3, 2);
        TIFFClose(tiff);
        Loaded loaded = load(test::readFile(path));
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        EXPECT_EQ(loaded.picture.raster().xDpi, c.xDpi);
        EXPECT_EQ(loaded.picture.raster().yDpi, c.yDpi);
    }
}

// Every Orientation value gives the upright picture. The upright picture is
// 3 x 2, A B C over D E F; each row of the table is how a writer stores it
// for that value (5 to 8 on its side, 2 x 3), read off by hand from what
// the value says row 0 and column 0 stand for. Three layouts: grey (kept
// indexed), RGB and RGB with alpha (through libtiff's RGBA interface).
TEST(TiffDecoder, EveryOrientationGivesTheUprightPicture) {
    struct Case {
        uint16_t orientation;
        uint32_t width, height;  // as stored
        const char* rows;        // stored rows, top first
    } cases[] = {
        {ORIENTATION_TOPLEFT, 3, 2, "ABC" "DEF"},
        {ORIENTATION_TOPRIGHT, 3, 2, "CBA" "FED"},
        {ORIENTATION_BOTRIGHT, 3, 2, "FED" "CBA"},
        {ORIENTATION_BOTLEFT, 3, 2, "DEF" "ABC"},
        {ORIENTATION_LEFTTOP, 2, 3, "AD" "BE" "CF"},
        {ORIENTATION_RIGHTTOP, 2, 3, "CF" "BE" "AD"},
        {ORIENTATION_RIGHTBOT, 2, 3, "FC" "EB" "DA"},
        {ORIENTATION_LEFTBOT, 2, 3, "DA" "EB" "FC"},
    };
    // The letters in reading order, so index i is pixel i of the 3 x 2 result.
    const char* upright = "ABCDEF";
    // A letter's grey level, colour and opacity.
    auto grey = [](char letter) { return uint8_t(40 * (letter - 'A') + 10); };
    // The three channels run in different directions: A is (10, 245, 5) and F is (210, 45, 105).
    // Letters are 40 grey levels apart, so a misplaced pixel cannot pass as a rounding error.
    auto colour = [&](char letter) {
        const uint8_t v = grey(letter);
        return std::array<uint8_t, 3>{v, uint8_t(255 - v), uint8_t(v / 2)};
    };
    // Runs from 255 for A down to 105 for F. It never comes near zero, where premultiplying would
    // lose the colour.
    auto opacity = [&](char letter) { return uint8_t(255 - 30 * (letter - 'A')); };
    for (uint16_t samples : {1, 3, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << samples << " samples, orientation " << c.orientation);
            test::ScratchDir dir;
            const std::string path = dir.file("turned.tif");
            TIFF* tiff = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tiff, nullptr);
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, c.height);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, c.orientation);
            // The two resolutions differ so that a missing swap on a sideways picture can be seen.
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0f);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            if (samples == 4) {
                const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
                TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
            }
            for (uint32_t y = 0; y < c.height; ++y) {
                Bytes row;
                for (uint32_t x = 0; x < c.width; ++x) {
                    // The literals of a table row join into one string, so it is indexed with the
                    // stored width: in "AD" "BE" "CF" row 1, column 0 is position 2, the B.
                    const char letter = c.rows[y * c.width + x];
                    if (samples == 1) {
                        row.push_back(grey(letter));
                        continue;
                    }
                    for (uint8_t v : colour(letter)) row.push_back(v);
                    if (samples == 4) row.push_back(opacity(letter));
                }
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
            }
            TIFFClose(tiff);

            Loaded loaded = load(test::readFile(path));
            ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
            const RasterImage& image = loaded.picture.raster();
            ASSERT_EQ(image.width, 3u);
            ASSERT_EQ(image.height, 2u);
            EXPECT_EQ(image.alpha.empty(), samples != 4);
            // The resolution turns with the picture.
            const bool onItsSide = c.orientation >= ORIENTATION_LEFTTOP;
            EXPECT_EQ(image.xDpi, onItsSide ? 150u : 300u);
            EXPECT_EQ(image.yDpi, onItsSide ? 300u : 150u);
            for (size_t i = 0; i < 6; ++i) {
                const char letter = upright[i];
                if (samples == 1) {
                    // Goes through the palette, so the test does not depend on how the decoder
                    // numbers its grey levels.
                    EXPECT_EQ(image.palette[image.pixels[i]].r, grey(letter)) << "pixel " << i;
                    continue;
                }
                // libtiff premultiplies the alpha that the decoder takes out
                // again, which may round a level away.
                const std::array<uint8_t, 3> expected = colour(letter);
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(image.pixels[3 * i + k], expected[k], samples == 4 ? 1 : 0) << "pixel " << i;
                if (samples == 4) {
                    EXPECT_EQ(image.alpha[i], opacity(letter)) << "pixel " << i;
                }
            }
        }
    }
}

// A little-endian TIFF with one IFD of the given (tag, type, value) entries and
// `pixels` bytes of image data at offset 8.
Bytes handMadeTiff(const std::vector<std::array<uint32_t, 3>>& entries, size_t pixels) {
    // The last four bytes are the offset of the directory, filled in once the image data's size is
    // known.
    Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
    out.resize(8 + pixels, 0x55);
    const uint32_t ifd = uint32_t(out.size());
    // Sets three of the offset's four bytes and leaves the top one zero, which is enough for files
    // below 16 MB.
    out[4] = uint8_t(ifd), out[5] = uint8_t(ifd >> 8), out[6] = uint8_t(ifd >> 16);
    auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(uint32_t(entries.size()));
    // Entries are written in the order given, and TIFF wants them in ascending tag order, so the
    // caller has to sort them. The count is fixed at 1, so the value sits in the entry itself and
    // not elsewhere in the file.
    for (const auto& [tag, type, value] : entries) {
        put16(tag);
        put16(type);
        put32(1);
        // A 16-bit value fills the first two bytes of the four-byte field, and the other two are
        // padding.
        if (type == TIFF_SHORT) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    }
    // A next-directory offset of zero ends the chain, so the file has one page.
    put32(0);
    return out;
}

// Each file is tiny but claims something large or impossible, and must be refused with a reason,
// without output and within the time limit. 100000 x 100000 grey would need 10,000,000,000 bytes,
// and a 32768 x 32768 tile is 1 GiB for a picture of 256 pixels. An empty errorPart accepts any
// message, as long as there is one.
TEST(TiffDecoder, HostileFilesAreRefusedQuickly) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* errorPart;
    } cases[] = {
        {"100000 x 100000 grey",
         handMadeTiff({{256, TIFF_LONG, 100000}, {257, TIFF_LONG, 100000}, {258, TIFF_SHORT, 8},
                       {262, TIFF_SHORT, 1}, {273, TIFF_LONG, 8}, {278, TIFF_LONG, 100000},
                       {279, TIFF_LONG, 16}},
                      16),
         "over the limit"},
        {"65535 x 65535 RGB",
         handMadeTiff({{256, TIFF_LONG, 65535}, {257, TIFF_LONG, 65535}, {258, TIFF_SHORT, 8},
                       {262, TIFF_SHORT, 2}, {273, TIFF_LONG, 8}, {277, TIFF_SHORT, 3},
                       {279, TIFF_LONG, 16}},
                      16),
         "over the limit"},
        {"32768 x 32768 tiles on a 16 x 16 picture",
         handMadeTiff({{256, TIFF_LONG, 16}, {257, TIFF_LONG, 16}, {258, TIFF_SHORT, 8},
                       {262, TIFF_SHORT, 1}, {322, TIFF_LONG, 32768}, {323, TIFF_LONG, 32768},
                       {324, TIFF_LONG, 8}, {325, TIFF_LONG, 16}},
                      16),
         "tile size 32768 x 32768"},
        {"zero width",
         handMadeTiff({{256, TIFF_LONG, 0}, {257, TIFF_LONG, 4}, {258, TIFF_SHORT, 8},
                       {262, TIFF_SHORT, 1}, {273, TIFF_LONG, 8}, {279, TIFF_LONG, 16}},
                      16),
         ""},
        {"32-bit float grey",
         handMadeTiff({{256, TIFF_LONG, 2}, {257, TIFF_LONG, 2}, {258, TIFF_SHORT, 32},
                       {262, TIFF_SHORT, 1}, {273, TIFF_LONG, 8}, {279, TIFF_LONG, 16},
                       {339, TIFF_SHORT, 3}},
                      16),
         "(uncompressed 32-bit floating-point grey) is not supported"},
        {"strip past the end",
         handMadeTiff({{256, TIFF_LONG, 64}, {257, TIFF_LONG, 64}, {258, TIFF_SHORT, 8},
                       {262, TIFF_SHORT, 1}, {273, TIFF_LONG, 8}, {279, TIFF_LONG, 4096}},
                      16),
         ""},
        {"unknown compression",
         handMadeTiff({{256, TIFF_LONG, 4}, {257, TIFF_LONG, 4}, {258, TIFF_SHORT, 8},
                       {259, TIFF_SHORT, 12345}, {262, TIFF_SHORT, 1}, {273, TIFF_LONG, 8},
                       {279, TIFF_LONG, 16}},
                      16),
         ""},
        {"IFD offset past the end", {'M', 'M', 0, 42, 0x7F, 0, 0, 0}, ""},
        {"header only", {'I', 'I', 42, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage image;
        std::string error;
        // The clock starts after the case's bytes have been built, so the limit covers the decoder
        // and the output check.
        const auto start = std::chrono::steady_clock::now();
        test::Silence silence;
        // Calls the decoder directly and not through load, so the error text is the decoder's own.
        EXPECT_FALSE(decodeTiff(c.bytes, image, error));
        silence.expectNothingPrinted();
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::milliseconds(200)));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// What a refused file's message says, word for word: the part that is cut
// short or damaged, or the layout that is not supported, never libtiff's
// sizes (a negative one printed unsigned) nor a message libtiff raised and
// then read on past.
TEST(TiffDecoder, FailuresSayWhatIsWrongWithTheFile) {
    // 64 x 64 at 8 bits is 4096 bytes, the strip length used below, so the strip's size is right
    // for the picture and what is wrong is that the file lacks the data.
    const std::vector<std::array<uint32_t, 3>> grey = {{256, TIFF_LONG, 64}, {257, TIFF_LONG, 64},
                                                      {258, TIFF_SHORT, 8}, {262, TIFF_SHORT, 1}};
    // Joins the common tags with a case's own and sorts them. Arrays compare by their first
    // element first, which is the tag, so the result is in the order TIFF asks for. The file has
    // 16 bytes of image data and is far shorter than the offset 5000 used in the cases.
    auto with = [&](std::vector<std::array<uint32_t, 3>> more, std::vector<std::array<uint32_t, 3>> base) {
        base.insert(base.end(), more.begin(), more.end());
        std::sort(base.begin(), base.end());
        return handMadeTiff(base, 16);
    };
    const std::vector<std::array<uint32_t, 3>> rgb = {{256, TIFF_LONG, 8}, {257, TIFF_LONG, 8},
                                                     {258, TIFF_SHORT, 8}, {262, TIFF_SHORT, 2},
                                                     {277, TIFF_SHORT, 3}};
    // whole is false where the message ends in libtiff's own wording in brackets; then just the
    // start is compared.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
        bool whole = true;  // else the message's start
    } cases[] = {
        {"a strip past the end", with({{273, TIFF_LONG, 5000}, {279, TIFF_LONG, 4096}}, grey),
         "strip 0 is cut short"},
        {"a strip longer than the file", with({{273, TIFF_LONG, 8}, {279, TIFF_LONG, 4096}}, grey),
         "strip 0 is cut short"},
        {"an RGB strip past the end", with({{273, TIFF_LONG, 5000}, {279, TIFF_LONG, 192}}, rgb),
         "strip 0 is cut short"},
        {"a tile past the end",
         with({{322, TIFF_LONG, 16}, {323, TIFF_LONG, 16}, {324, TIFF_LONG, 5000}, {325, TIFF_LONG, 256}}, grey),
         "tile 0 is cut short"},
        {"a tag libtiff skips, then a strip past the end",
         with({{273, TIFF_LONG, 5000}, {279, TIFF_LONG, 4096}, {351, 0, 1}}, grey), "strip 0 is cut short"},
        {"damaged LZW data", with({{259, TIFF_SHORT, 5}, {273, TIFF_LONG, 8}, {279, TIFF_LONG, 16}}, grey),
         "strip 0 is damaged (", false},
        {"JPEG-compressed 16-bit CMYK",
         with({{259, TIFF_SHORT, 7}, {273, TIFF_LONG, 8}, {277, TIFF_SHORT, 4}, {279, TIFF_LONG, 16}},
              {{256, TIFF_LONG, 4}, {257, TIFF_LONG, 4}, {258, TIFF_SHORT, 16}, {262, TIFF_SHORT, 5}}),
         "this combination of compression and colour (JPEG-compressed 16-bit CMYK) is not supported"},
        {"RGB of two samples", with({{273, TIFF_LONG, 8}, {277, TIFF_SHORT, 2}, {279, TIFF_LONG, 16}},
                                    {{256, TIFF_LONG, 2}, {257, TIFF_LONG, 2}, {258, TIFF_SHORT, 8},
                                     {262, TIFF_SHORT, 2}}),
         "this combination of compression and colour (uncompressed 8-bit RGB with 2 samples) is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage image;
        std::string error;
        test::Silence silence;
        EXPECT_FALSE(decodeTiff(c.bytes, image, error));
        silence.expectNothingPrinted();
        if (c.whole) {
            EXPECT_EQ(error, c.message);
        } else {
            // rfind with position 0 can match at the very start only, so this tests for a prefix.
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        }
    }

    // libtiff's own messages, as the decoder words them.
    EXPECT_EQ(tiffDataFailure("Read error on strip 7; got 18446744073709550836 bytes, expected 4096", ""),
              "strip 7 is cut short");
    // This message names no strip or tile, so the part comes from the second argument. In the read
    // error above the message names strip 7 itself, and its huge size is -780 printed unsigned.
    EXPECT_EQ(tiffDataFailure("Not enough data for scanline 3", "tile 2"), "tile 2 is cut short");
    EXPECT_EQ(tiffDataFailure("Decoding error at scanline 0", "strip 1"),
              "strip 1 is damaged (Decoding error at scanline 0)");
    // With neither a message nor a part to name, a general sentence is left.
    EXPECT_EQ(tiffDataFailure("", ""), "the image data is damaged");
    EXPECT_EQ(tiffLayoutFailure(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 32, 1, SAMPLEFORMAT_IEEEFP),
              "this combination of compression and colour (LZW-compressed 32-bit floating-point grey) "
              "is not supported");
    // Codes without a known name are given as their numbers, so the message still tells what the
    // file holds.
    EXPECT_EQ(tiffLayoutFailure(40000, 40000, 8, 1, SAMPLEFORMAT_UINT),
              "this combination of compression and colour (compression-40000 8-bit colour type 40000) "
              "is not supported");
}

// A CIELab picture comes out as the sRGB colours its Lab values stand for:
// rows of the published Lab values of sRGB's white, grey, black and
// primaries against D50 (the reference white when the file names none) and
// against D65 (named in the file's WhitePoint), stored at 16 bits, each
// within two levels of its sRGB colour; at 8 bits a* and b* are whole
// numbers, which moves a primary's dark channels by up to ten levels, so
// there the neutral colours only. libtiff's own conversion took white
// against D50 for a warm (255, 252, 224).
TEST(TiffDecoder, CieLabBecomesItsSrgbColours) {
    struct Known {
        double lightness, a, b;
        uint8_t rgb[3];
    };
    // The neutral colours must stay at the front of both tables: the 8-bit cases take the first
    // three entries here and the first two of the D65 table.
    const Known d50[] = {
        {100, 0, 0, {255, 255, 255}}, {0, 0, 0, {0, 0, 0}}, {53.585, 0, 0, {128, 128, 128}},
        {54.292, 80.812, 69.885, {255, 0, 0}}, {87.818, -79.287, 80.990, {0, 255, 0}},
        {29.568, 68.299, -112.029, {0, 0, 255}}, {97.607, -15.753, 93.389, {255, 255, 0}},
    };
    const Known d65[] = {
        {100, 0, 0, {255, 255, 255}}, {53.585, 0, 0, {128, 128, 128}},
        {53.241, 80.092, 67.203, {255, 0, 0}}, {87.735, -86.183, 83.179, {0, 255, 0}},
        {32.297, 79.188, -107.860, {0, 0, 255}}, {97.139, -21.554, 94.478, {255, 255, 0}},
    };
    struct Case {
        const char* what;
        const Known* colours;
        size_t count;
        uint16_t bits;
        bool namedWhite;  // D65 in the file's WhitePoint
    } cases[] = {
        {"D50, 16 bits", d50, std::size(d50), 16, false},
        {"D65 named, 16 bits", d65, std::size(d65), 16, true},
        {"D50, 8 bits, neutrals", d50, 3, 8, false},
        {"D65 named, 8 bits, neutrals", d65, 2, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        const std::string path = dir.file("lab.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        const uint32_t width = uint32_t(c.count);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        float white[2] = {0.3127f, 0.3290f};
        // Without this tag the decoder has to assume D50, which is what the cases with namedWhite
        // false check.
        if (c.namedWhite) TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
        // Two rows: the colours, then the same in reverse order.
        auto colourAt = [&](uint32_t x, uint32_t y) -> const Known& {
            // The second row is mirrored, so a decoder that repeats the first row or mixes up row
            // offsets gives wrong colours.
            return c.colours[y == 0 ? x : width - 1 - x];
        };
        for (uint32_t y = 0; y < 2; ++y) {
            Bytes row;
            for (uint32_t x = 0; x < width; ++x) {
                const Known& k = colourAt(x, y);
                if (c.bits == 8) {
                    // Lightness 0 to 100 is spread over 0 to 255: 53.585 is stored as 137. a* and
                    // b* are signed whole numbers kept as two's complement bytes.
                    row.push_back(uint8_t(std::lround(k.lightness * 255 / 100)));
                    row.push_back(uint8_t(int8_t(std::lround(k.a))));
                    row.push_back(uint8_t(int8_t(std::lround(k.b))));
                } else {
                    // At 16 bits lightness 100 is 65535, and a* and b* are signed with 256 steps
                    // to the unit. An a* of -15.753 is -4033, stored as 61503. The step through
                    // int16_t keeps the sign before the bits are taken as unsigned.
                    const uint16_t v[3] = {uint16_t(std::lround(k.lightness * 65535 / 100)),
                                           uint16_t(int16_t(std::lround(k.a * 256))),
                                           uint16_t(int16_t(std::lround(k.b * 256)))};
                    // Low byte first, the host order that libtiff expects, as in packRow.
                    for (uint16_t sample : v) row.push_back(uint8_t(sample)), row.push_back(uint8_t(sample >> 8));
                }
            }
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
        }
        TIFFClose(tiff);
        Loaded loaded = load(test::readFile(path));
        ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
        const RasterImage& image = loaded.picture.raster();
        ASSERT_EQ(image.bpp, 24u);
        ASSERT_EQ(image.width, width);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(image.row(y)[3 * x + k], colourAt(x, y).rgb[k], 2)
                        << "row " << y << ", colour " << x << ", channel " << k;
    }
}

// The same picture saved by ImageMagick as RGB and as 16-bit CIELab (with
// D65 named as its white) reads the same within rounding: libtiff's own
// conversion was 5.9 levels off on the mean, 27 at worst.
TEST(TiffDecoder, CieLabAgreesWithTheSamePictureSavedAsRgb) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const std::string rgb = dir.file("rgb.png"), lab = dir.file("lab.tif");
    // The sine darkens and lightens the gradient across the columns, so the comparison covers dark
    // as well as bright colours. The Lab file is made from the saved PNG and not from the
    // gradient, so rounding in the PNG is common to both.
    const std::string make = "convert -size 64x48 gradient:'#ff8000-#0040c0' -fx 'u*(0.5+0.5*sin(i/5))' " +
                             rgb + " && convert " + rgb + " -colorspace Lab -depth 16 " + lab;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    Loaded expected = load(test::readFile(rgb)), loaded = load(test::readFile(lab));
    ASSERT_TRUE(expected.ok && loaded.ok) << loaded.picture.lastError();
    const std::vector<uint8_t>& want = expected.picture.raster().pixels;
    const std::vector<uint8_t>& got = loaded.picture.raster().pixels;
    // The loop below indexes both with one size, so a mismatch has to stop the test here.
    ASSERT_EQ(got.size(), want.size());
    long total = 0;
    for (size_t i = 0; i < got.size(); ++i) total += std::abs(int(got[i]) - int(want[i]));
    // The picture has 64 x 48 x 3 = 9216 values, so the differences may add up to 4608 at most.
    EXPECT_LE(double(total) / double(got.size()), 0.5);
    EXPECT_LE(test::largestDifference(got, want), 4);
}

TEST(TiffDecoder, TruncatedFilesFailAtEveryLength) {
    test::ScratchDir dir;
    // Group 4 bilevel strips, 8-bit grey Deflate tiles and RGB LZW tiles: three codecs, with both
    // strips and tiles.
    for (const Layout& l : {LAYOUTS[2], LAYOUTS[9], LAYOUTS[18]}) {
        SCOPED_TRACE(l.name);
        const Bytes good = makeTiff(dir, {l});
        // libtiff writes the image data before the directory, so every cut
        // loses the directory or part of it.
        test::expectEveryCutFails(decodeTiff, good, good.size(), 7, 4);
        // Damaged image data (the directory intact): refused with a reason,
        // or the whole picture of the directory's size.
        RasterImage intact;
        std::string intactError;
        // The whole file must decode first: it shows that failures come from the damage and gives
        // the size to compare with.
        ASSERT_TRUE(decodeTiff(good, intact, intactError)) << intactError;
        std::map<test::DecodeOutcome, int> outcomes;
        // Starts after the 8-byte header and stays in the first half of the file, ahead of the
        // directory at the end. The step of 3 is smaller than the 8 damaged bytes, so the runs
        // overlap and no byte in between is passed over.
        for (size_t at = 8; at + 8 < good.size() / 2; at += 3) {
            Bytes broken = good;
            // XOR with a non-zero mask changes each of the eight bytes, whatever it held.
            for (size_t k = 0; k < 8; ++k) broken[at + k] ^= 0xA5;
            RasterImage image;
            std::string error;
            // libtiff's default handlers print to stderr, so this shows that the decoder keeps its
            // messages from there. A capture must be ended before the next one begins, which the
            // check after the call does in each round.
            testing::internal::CaptureStderr();
            const bool decoded = decodeTiff(broken, image, error);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            const test::DecodeOutcome outcome = test::outcomeOf(decoded, image, error);
            ++outcomes[outcome];
            // The header is whole: the file is the decoder's to refuse.
            EXPECT_NE(outcome, test::DecodeOutcome::NotClaimed) << "damaged at " << at;
            if (outcome == test::DecodeOutcome::Decoded) {
                EXPECT_EQ(image.width, intact.width) << "damaged at " << at;
                EXPECT_EQ(image.height, intact.height) << "damaged at " << at;
            }
        }
        // At least one damaged copy has to decode, otherwise the size checks above would never
        // have run.
        EXPECT_GT(outcomes[test::DecodeOutcome::Decoded], 0);
    }
}

TEST(TiffDecoder, OtherDataIsNotClaimed) {
    // Near misses of the signature: nothing at all, one byte too few, two different order letters,
    // and MM with 42 in little-endian order, which reads as 10752. The last is the start of a GIF.
    const std::vector<Bytes> others = {{}, {'I', 'I', 42}, {'I', 'M', 42, 0}, {'M', 'M', 42, 0},
                                       {'G', 'I', 'F', '8', '9', 'a'}};
    test::expectNotClaimed(decodeTiff, others);
}

}  // namespace
}  // namespace picarta
