// JPEG decoding: libjpeg's pixels exactly (checked against djpeg), the
// colour spaces, the density, and Load's file handling.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>

#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::ScratchDir;

// The length of `pixel` sets the channel count: four values at 16 x 16 give 1024 bytes.
std::vector<uint8_t> flatSamples(uint32_t w, uint32_t h, std::vector<uint8_t> pixel) {
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < size_t(w) * h; ++i) samples.insert(samples.end(), pixel.begin(), pixel.end());
    return samples;
}

// Runs the picture through the program's own JPEG writer instead of the libjpeg fixture. Calls in
// one directory reuse the same file name, which is harmless because the bytes are read back before
// the next call overwrites them.
std::vector<uint8_t> savedJpeg(const RasterImage& image, uint8_t quality, const ScratchDir& dir) {
    Picture picture;
    picture.assign(image, FORMAT_BMP);
    picture.SetJpegQuality(quality);
    const std::string path = dir.file("saved.jpg");
    EXPECT_TRUE(picture.Save(path, FORMAT_JPEG)) << picture.lastError();
    return test::readFile(path);
}

// The arguments go to the shell unquoted so that one string can carry several options. A failed
// command is recorded as a test failure and gives an empty vector, which callers can detect before
// decoding.
std::vector<uint8_t> imageMagick(const std::string& arguments, const ScratchDir& dir) {
    const std::string path = dir.file("magick.jpg");
    int status = 0;
    test::runCommand("convert " + arguments + " '" + path + "' 2>&1", status);
    // Comparing the raw wait status with 0 is enough, as it is 0 only for a normal exit with code
    // 0.
    EXPECT_EQ(status, 0) << arguments;
    return status == 0 ? test::readFile(path) : std::vector<uint8_t>{};
}

// Sizes such as 45 x 29 and 37 x 23 are not multiples of 8, so blocks that stick out past the
// right and bottom edges take part in the comparison. Both decoders get the same bytes, one from
// memory and the other from a file.
TEST(JpegDecode, GivesExactlyWhatDjpegGives) {
    if (const std::string why = test::toolMissing("djpeg"); !why.empty()) GTEST_SKIP() << why;
    ScratchDir dir;
    test::JpegLayout progressive;
    progressive.width = 45;
    progressive.height = 29;
    progressive.progressive = true;
    progressive.samples = test::gradientPicture(45, 29).pixels;
    std::vector<uint8_t> cut = savedJpeg(test::gradientPicture(64, 64), 90, dir);
    cut.resize(cut.size() * 2 / 3);  // ends inside the scan: libjpeg fills grey

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t bpp;
        int djpegExit = 0;  // 2: finished with a warning
    } cases[] = {
        {"our colour save", savedJpeg(test::gradientPicture(37, 23), 85, dir), 24},
        {"our grey save", savedJpeg(test::greyPalettePicture(20, 12), 60, dir), 8},
        {"progressive", test::encodeJpeg(progressive), 24},
        {"cut inside the scan", cut, 24, 2},
        {"ImageMagick 4:4:4", imageMagick("-size 33x17 gradient:yellow-navy -sampling-factor 1x1 -quality 92", dir), 24},
        {"ImageMagick grey", imageMagick("-size 30x20 gradient:white-black -colorspace Gray", dir), 8},
        {"ImageMagick CMYK (Adobe)", imageMagick("-size 40x30 gradient:red-blue -colorspace CMYK", dir), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches a command that produced no file, before an empty input could be mistaken for a
        // decoding problem.
        ASSERT_FALSE(c.bytes.empty());
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(c.bytes, FORMAT_NONE)) << picture.lastError();
        EXPECT_EQ(picture.GetType(), FORMAT_JPEG);
        EXPECT_EQ(picture.GetBpp(), c.bpp);

        const std::string path = dir.file("case.jpg");
        test::writeFile(path, c.bytes);
        int status = 0;
        test::Pnm reference;
        // For a grey JPEG, djpeg's -ppm option writes a PGM instead, which parsePnm reports as one
        // channel. Standard error is discarded because popen does not capture it and the warning
        // for the cut file would land in the test output.
        ASSERT_TRUE(test::parsePnm(test::runCommand("djpeg -ppm '" + path + "' 2>/dev/null", status),
                                   reference));
        // An exit code has meaning only if the process ended normally, so that is checked
        // separately.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.djpegExit);
        ASSERT_EQ(reference.width, picture.GetWidth());
        ASSERT_EQ(reference.height, picture.GetHeight());
        ASSERT_EQ(reference.channels, c.bpp == 8 ? 1 : 3);
        // Equality of the whole vectors also proves that the raster has the same row order,
        // channel order and tight rows: 37 x 23 in colour is 2553 bytes with no padding. Testing a
        // bool keeps a mismatch from printing both pictures.
        EXPECT_TRUE(reference.samples == picture.raster().pixels);
    }
}

// JPEG loses detail even at quality 95, so this sets a limit on the error per sample instead of
// asking for equality. The sizes are asserted first to tell a wrong shape from wrong colours.
TEST(JpegDecode, OwnSaveComesBackCloseToTheOriginal) {
    ScratchDir dir;
    const RasterImage original = test::gradientPicture(64, 48);
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(savedJpeg(original, 95, dir), FORMAT_NONE));
    ASSERT_EQ(picture.GetWidth(), 64u);
    ASSERT_EQ(picture.GetHeight(), 48u);
    ASSERT_EQ(picture.GetBpp(), 24u);
    EXPECT_LE(test::largestDifference(original.pixels, picture.raster().pixels), 8);
}

TEST(JpegDecode, GreyGivesEightBitsWithTheGreyPalette) {
    ScratchDir dir;
    // At 24 x 16 the largest index is 200 + 15 x 3 = 245, so the pattern does not wrap and has no
    // sharp jump that would raise the compression error.
    const RasterImage original = test::greyPalettePicture(24, 16);
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(savedJpeg(original, 95, dir), FORMAT_NONE));
    EXPECT_EQ(picture.GetBpp(), 8u);
    EXPECT_TRUE(picture.raster().hasGreyPalette());
    EXPECT_TRUE(picture.raster().alpha.empty());
    // Indices can be compared as brightness because both pictures use the palette in which entry i
    // is grey i.
    EXPECT_LE(test::largestDifference(original.pixels, picture.raster().pixels), 6);
}

TEST(JpegDecode, CmykAndYcckBecomeRgb) {
    // Flat red written three ways. With an Adobe marker the stored values are
    // the light left (red = C 255, M 0, Y 0, K 255); without one they are ink.
    const struct {
        const char* name;
        int jpegColourSpace;
        bool adobe;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"Adobe CMYK", JCS_CMYK, true, {255, 0, 0, 255}},
        {"plain CMYK", JCS_CMYK, false, {0, 255, 255, 0}},
        {"Adobe YCCK", JCS_YCCK, true, {255, 0, 0, 255}},
        {"Adobe CMYK, half black", JCS_CMYK, true, {255, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::JpegLayout layout;
        layout.width = layout.height = 16;
        // Four components and a CMYK input space go together; the layout's defaults describe RGB.
        // The samples are handed over as CMYK even for the YCCK case, where libjpeg converts them
        // while writing.
        layout.components = 4;
        layout.inColourSpace = JCS_CMYK;
        layout.jpegColourSpace = c.jpegColourSpace;
        layout.adobeMarker = c.adobe;
        // Top quality on a flat picture keeps rounding small enough for the tolerance of 3 below.
        layout.quality = 100;
        layout.samples = flatSamples(16, 16, c.stored);
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(test::encodeJpeg(layout), FORMAT_NONE)) << picture.lastError();
        ASSERT_EQ(picture.GetBpp(), 24u);
        // Cyan takes no light away in these cases, so red equals the light that black leaves: 128
        // for the half black case, and 255 - 0 = 255 for plain CMYK, where the stored value is
        // ink.
        const int k = c.adobe ? c.stored[3] : 255 - c.stored[3];
        // Row 7, column 7; the picture is flat, so one pixel stands for the rest.
        const uint8_t* p = picture.raster().row(7) + 3 * 7;
        EXPECT_NEAR(p[0], k, 3);
        EXPECT_NEAR(p[1], 0, 3);
        EXPECT_NEAR(p[2], 0, 3);
    }
}

// Checks the polarity on a file from another encoder. Adobe-style red is stored as 255, 0, 0, 255;
// read as ink that would be black, and the top row would miss its limit of 230.
TEST(JpegDecode, ImageMagickCmykKeepsItsColours) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    ScratchDir dir;
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(
        imageMagick("-size 20x40 gradient:red-blue -colorspace CMYK -quality 95", dir), FORMAT_NONE));
    ASSERT_EQ(picture.GetBpp(), 24u);
    // The gradient runs from top to bottom, so row 0 is nearly pure red and row 39 nearly pure
    // blue. The limits leave room for compression loss.
    const uint8_t* top = picture.raster().row(0) + 3 * 10;
    const uint8_t* bottom = picture.raster().row(39) + 3 * 10;
    EXPECT_GT(top[0], 230);
    EXPECT_LT(top[2], 30);
    EXPECT_LT(bottom[0], 30);
    EXPECT_GT(bottom[2], 230);
}

// 96 is the expected fallback whenever the file gives no usable density. Differing x and y values
// in the first two cases would reveal swapped axes.
TEST(JpegDecode, ResolutionComesFromTheJfifDensity) {
    const struct {
        const char* name;
        bool jfif;
        int unit;
        uint16_t x, y;
        uint32_t dpiX, dpiY;
    } cases[] = {
        {"dots per inch", true, 1, 300, 72, 300, 72},
        {"dots per cm", true, 2, 118, 40, 300, 102},  // 299.72 and 101.6, rounded
        {"aspect ratio only", true, 0, 3, 2, 96, 96},
        {"zero density", true, 1, 0, 0, 96, 96},
        {"no JFIF marker", false, 1, 300, 300, 96, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::JpegLayout layout;
        layout.width = layout.height = 8;
        layout.samples = test::gradientPicture(8, 8).pixels;
        // The density fields reach the file only inside the JFIF header. Without it the 300 set in
        // the last case is not written, and a result of 96 shows that nothing else supplied a
        // value.
        layout.jfif = c.jfif;
        layout.densityUnit = c.unit;
        layout.xDensity = c.x;
        layout.yDensity = c.y;
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(test::encodeJpeg(layout), FORMAT_NONE)) << picture.lastError();
        EXPECT_EQ(picture.raster().xDpi, c.dpiX);
        EXPECT_EQ(picture.raster().yDpi, c.dpiY);
    }
}

TEST(JpegDecode, ExifOrientationIsNotApplied) {
    test::JpegLayout layout;
    layout.width = 32;
    layout.height = 16;
    layout.samples = test::gradientPicture(32, 16).pixels;
    // "Exif", a little-endian TIFF header and one IFD entry: orientation 6
    // (turn a quarter clockwise to view).
    layout.exifApp1 = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                     0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(test::encodeJpeg(layout), FORMAT_NONE)) << picture.lastError();
    // A quarter turn would exchange the sides and give 16 x 32.
    EXPECT_EQ(picture.GetWidth(), 32u);
    EXPECT_EQ(picture.GetHeight(), 16u);
    Picture plain;
    // Removing the marker is the only change between the two files, so equal pixels also rule out
    // a flip or half turn, which the size check could not see.
    layout.exifApp1.clear();
    ASSERT_TRUE(plain.LoadFromMemory(test::encodeJpeg(layout), FORMAT_NONE));
    EXPECT_TRUE(plain.raster().pixels == picture.raster().pixels);
}

// The three cases come to 379, 442 and 505 scans, so they place the limit between 442 and 505
// without pinning it to exactly 500.
TEST(JpegDecode, StreamsOfMoreThan500ScansAreRefused) {
    // Each scan is a pass over the whole picture, so a small file with
    // endless scans would be a slow one.
    const struct {
        int refinements;
        size_t scans;
        bool valid;
    } cases[] = {{5, 64 + 63 * 5, true}, {6, 64 + 63 * 6, true}, {7, 64 + 63 * 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scans) + " scans");
        test::JpegLayout layout;
        layout.width = layout.height = 8;
        // The refinement script names component 0 alone, so the picture must be grey. At 8 x 8 it
        // is a single block, which keeps the file small despite its hundreds of scans.
        layout.components = 1;
        layout.inColourSpace = JCS_GRAYSCALE;
        layout.samples = test::greyPalettePicture(8, 8).pixels;
        layout.acRefinements = c.refinements;
        const std::vector<uint8_t> bytes = test::encodeJpeg(layout);
        size_t scans = 0;  // FF DA cannot occur in entropy data (FF is stuffed)
        for (size_t i = 0; i + 1 < bytes.size(); ++i) scans += bytes[i] == 0xFF && bytes[i + 1] == 0xDA;
        // Confirms that the encoder really wrote the intended number of scans; otherwise the
        // acceptance check below would prove nothing about the limit.
        EXPECT_EQ(scans, c.scans);
        Picture picture;
        EXPECT_EQ(picture.LoadFromMemory(bytes, FORMAT_NONE), c.valid) << picture.lastError();
        if (!c.valid) {
            EXPECT_NE(picture.lastError().find("more than 500 scans"), std::string::npos);
        }
    }
}

// Covers four different ways to fail: contents that match no format, a file without bytes, a
// directory in place of a file, and a path that does not exist. A new Picture for each path means
// its state cannot come from an earlier load.
TEST(PictureLoad, FailsOnFilesNoDecoderAccepts) {
    ScratchDir dir;
    test::writeFile(dir.file("notes.jpg"), std::string("These are not the pixels you are looking for.\n"));
    test::writeFile(dir.file("empty.jpg"), std::vector<uint8_t>{});
    std::filesystem::create_directory(dir.file("folder.jpg"));
    const std::string paths[] = {dir.file("notes.jpg"), dir.file("empty.jpg"), dir.file("folder.jpg"),
                                 dir.file("missing.jpg")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Picture picture;
        EXPECT_FALSE(picture.Load(path, FORMAT_NONE));
        EXPECT_FALSE(picture.IsValid());
        EXPECT_EQ(picture.GetType(), FORMAT_NONE);
        // Searching backwards from position 0 can match only at the start, so this is a test that
        // the message begins with the path.
        EXPECT_EQ(picture.lastError().rfind(path + ": ", 0), 0u) << picture.lastError();
    }
}

TEST(PictureLoad, DetectsTheFormatFromTheContentsNotTheName) {
    ScratchDir dir;
    test::PngLayout png;
    png.width = png.height = 2;
    png.colourType = 2;  // RGB
    // Two by two pixels with three channels need 12 samples.
    png.samples = std::vector<uint16_t>(12, 100);
    test::writeFile(dir.file("really-a-png.jpg"), test::encodePng(png));
    test::writeFile(dir.file("really-a-jpeg.png"), savedJpeg(test::gradientPicture(8, 8), 75, dir));
    // One Picture serves all three loads, so the second also shows that a new file replaces the
    // previous picture.
    Picture picture;
    ASSERT_TRUE(picture.Load(dir.file("really-a-png.jpg"), FORMAT_NONE)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_PNG);
    ASSERT_TRUE(picture.Load(dir.file("really-a-jpeg.png"), FORMAT_NONE)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_JPEG);
    // Asking for one format tries that decoder only.
    EXPECT_FALSE(picture.Load(dir.file("really-a-png.jpg"), FORMAT_JPEG));
    // A failed load leaves the earlier picture in place. The type alone could be an echo of the
    // requested format, but a width of 8 belongs to the JPEG, since the PNG is 2 wide.
    EXPECT_EQ(picture.GetType(), FORMAT_JPEG);
    EXPECT_EQ(picture.GetWidth(), 8u);
}

}  // namespace
}  // namespace picarta
