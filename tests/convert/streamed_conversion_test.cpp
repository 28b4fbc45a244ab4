// The conversion made from rows as they are decoded against Load followed by
// convertToScreen, over JPEG and PNG sources, settings and every gamma step.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "picture.h"
#include "picture_builders.h"
#include "picture_fixtures.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::expectSamePicture;
using test::Rgb;

// A JPEG stream of a noisy gradient (grey: one component), at 150 x 72 dpi.
std::vector<uint8_t> jpegSource(uint32_t width, uint32_t height, bool grey) {
    // Seeded from the size, so a given size yields the same noise on each run and a failure can be
    // repeated; 640 x 480 is seeded with 2400.
    std::mt19937 random(width * 3 + height);
    Picture picture = test::makeRgbPicture(width, height, [&](uint32_t x, uint32_t y) {
        const uint8_t noise = uint8_t(random() % 48);
        // The gradients reach 199 and the noise 47, so their sum is at most 246 and does not wrap
        // around in a byte.
        return Rgb{uint8_t(x * 200 / width + noise), uint8_t(y * 200 / height + noise),
                   uint8_t((x + y) % 256)};
    });
    // A copy, because the resolution, and for grey the whole raster, is changed before the picture
    // is given it back.
    RasterImage image = picture.raster();
    // The two directions differ, so swapping them by mistake would make a difference.
    image.xDpi = 150;
    image.yDpi = 72;
    if (grey) {
        RasterImage indexed;
        std::string error;
        EXPECT_TRUE(allocateRaster(indexed, width, height, 8, false, error));
        for (size_t i = 0; i < 256; ++i) indexed.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        // Takes the middle byte of each triple, which is green whether the order is RGB or BGR.
        // The palette maps each index to the same grey level, so the index is the grey value
        // itself.
        for (size_t i = 0; i < indexed.pixels.size(); ++i) indexed.pixels[i] = image.pixels[3 * i + 1];
        indexed.xDpi = image.xDpi;
        indexed.yDpi = image.yDpi;
        image = std::move(indexed);
    }
    picture.assign(std::move(image), FORMAT_BMP);
    picture.SetJpegQuality(92);
    std::vector<uint8_t> stream;
    EXPECT_TRUE(picture.SaveToMemory(stream, FORMAT_JPEG)) << picture.lastError();
    return stream;
}

struct Source {
    const char* name;
    uint32_t width, height;
    bool grey;
};

// Chosen around the 240 x 160 screen: 241 x 161 is one pixel over on each side, 240 x 160 needs no
// resize, and 100 x 50 has to grow. The long shapes make the fitted and filled sizes differ
// widely.
const Source sources[] = {
    {"640 x 480", 640, 480, false},    {"480 x 640 portrait", 480, 640, false},
    {"1000 x 300 wide", 1000, 300, false}, {"300 x 1000 tall", 300, 1000, false},
    {"250 x 170 grey", 250, 170, true},    {"241 x 161", 241, 161, false},
    {"2000 x 170 panorama", 2000, 170, false}, {"360 x 240, exactly 3:2", 360, 240, false},
    {"100 x 50 small", 100, 50, false},    {"240 x 160 screen", 240, 160, false},
};

// Converts `jpeg` both ways; returns whether the streamed path took it, having
// checked that it then made the same picture and the same saved stream.
bool convertBothWays(const std::vector<uint8_t>& jpeg, const PictureSettings& settings) {
    Picture expected;
    EXPECT_TRUE(expected.LoadFromMemory(jpeg, FORMAT_NONE)) << expected.lastError();
    // Read before the conversion below changes them, because the callback is told the size of the
    // picture as decoded.
    const uint32_t width = expected.GetWidth(), height = expected.GetHeight();
    convertToScreen(expected, settings);

    Picture streamed;
    bool asked = false;
    const bool took = convertStreamed(
        jpeg,
        [&](int formatCode, uint32_t w, uint32_t h) -> std::optional<PictureSettings> {
            // The settings may be asked for only once, when the format and size are known and
            // before the picture is made.
            EXPECT_FALSE(asked) << "asked twice";
            asked = true;
            // The expected picture is already converted here; this relies on conversion leaving
            // the type code as it was loaded.
            EXPECT_EQ(formatCode, expected.GetType());
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            return settings;
        },
        streamed);
    // Holds for declined pictures as well: a source with a readable header gets the question, and
    // refusal can follow only from the answer.
    EXPECT_TRUE(asked);
    if (!took) {
        // The caller goes on to the ordinary path after a refusal, so the output must still be
        // empty then.
        EXPECT_FALSE(streamed.IsValid()) << "touched although not taken";
        return false;
    }
    expectSamePicture(streamed, expected);
    // A crop resets a picture's quality, so both get the same one before saving; any difference in
    // the streams then comes from the pictures themselves.
    for (Picture* picture : {&streamed, &expected}) picture->SetJpegQuality(85);
    std::vector<uint8_t> a, b;
    EXPECT_TRUE(streamed.SaveToMemory(a, FORMAT_JPEG));
    EXPECT_TRUE(expected.SaveToMemory(b, FORMAT_JPEG));
    EXPECT_TRUE(a == b) << "saved streams differ";
    return true;
}

// The same pictures as 8-bit RGB PNG files.
std::vector<uint8_t> pngSource(uint32_t width, uint32_t height) {
    test::ScratchDir dir;
    test::writePngFixture(dir.file("source.png"), int(width), int(height), int(width % 7));
    return test::readFile(dir.file("source.png"));
}

TEST(ConvertStreamed, SameAsLoadAndConvertForEverySetting) {
    size_t taken = 0, tried = 0;
    for (const Source& source : sources) for (bool png : {false, true}) {
        // The PNG sources are RGB only, so a grey one would merely repeat a colour case under the
        // wrong name.
        if (png && source.grey) continue;
        // Despite its name this holds the PNG bytes in the PNG rounds.
        const std::vector<uint8_t> jpeg =
            png ? pngSource(source.width, source.height)
                : jpegSource(source.width, source.height, source.grey);
        // 7 is no resize type and 5, in the next loop, no resampling method, so unknown values are
        // compared on both paths too.
        for (int type : {int(RESIZE_EXACT), int(RESIZE_FIT), int(RESIZE_FILL_CROP), 7}) {
            for (int method : {int(RESAMPLE_BILINEAR), int(RESAMPLE_POINT), int(RESAMPLE_BICUBIC), 5}) {
                // The gamma follows the parity of type, method and rotate, so changing rotate
                // alone always switches it between 0 and 10: type 1, method 1 gives 0 upright and
                // 10 turned.
                for (uint32_t rotate : {0u, 1u}) {
                    // Gamma on every other combination; every step has its own test.
                    for (uint32_t gamma : {(type + method + rotate) % 2 * 10}) {
                        SCOPED_TRACE(std::string(source.name) + (png ? " PNG" : " JPEG") + ", type " + std::to_string(type) +
                                     ", method " + std::to_string(method) + ", rotate " +
                                     std::to_string(rotate) + ", gamma " + std::to_string(gamma));
                        const PictureSettings settings{ResizeType(type), ResampleMethod(method), 85,
                                                       gamma, rotate};
                        // Adds 1 when the streamed path took the picture and 0 when it declined.
                        taken += convertBothWays(jpeg, settings);
                        // Ten JPEG and nine PNG sources with 32 combinations each make 608 tries,
                        // so the guard below asks for more than 76 taken.
                        ++tried;
                    }
                }
            }
        }
    }
    // Not a count to keep in step: only a guard that the path was taken at all.
    EXPECT_GT(taken, tried / 8);
}

TEST(ConvertStreamed, SameAsLoadAndConvertAtEveryGammaStep) {
    // Built once outside the loop, since only the gamma changes. The portrait is turned to 640 x
    // 480, shrunk to 240 x 180 and cropped, so each step also passes through the turn and the
    // crop.
    const std::vector<uint8_t> jpeg = jpegSource(480, 640, false);
    for (uint32_t gamma = 0; gamma <= 99; ++gamma) {
        SCOPED_TRACE("gamma step " + std::to_string(gamma));
        EXPECT_TRUE(convertBothWays(jpeg, PictureSettings{RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 85,
                                                          gamma, 1}));
    }
}

TEST(ConvertStreamed, TakesExactlyTheAreaAveragedPictures) {
    // A picture is taken only if both sides shrink after the turn. 400 x 200 turned is 200 x 400,
    // and its width would have to grow to 240. 1000 x 100 must grow to 1600 x 160 to fill the
    // screen, yet shrinks to 240 x 32 to fit it. The point and B-spline methods are declined
    // whatever the size.
    const struct {
        const char* name;
        uint32_t width, height;
        PictureSettings settings;
        bool taken;
    } cases[] = {
        {"fill and crop of a photograph", 640, 480, FACTORY_SETTINGS, true},
        {"turned portrait", 480, 640, {RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 85, 0, 1}, true},
        {"any other method value", 640, 480, {RESIZE_FIT, ResampleMethod(9), 85, 0, 0}, true},
        {"point", 640, 480, {RESIZE_FILL_CROP, RESAMPLE_POINT, 85, 0, 0}, false},
        {"B-spline", 640, 480, {RESIZE_FILL_CROP, RESAMPLE_BICUBIC, 85, 0, 0}, false},
        {"no resize type", 640, 480, {ResizeType(3), RESAMPLE_BILINEAR, 85, 0, 0}, false},
        {"width not shrunk", 240, 400, {RESIZE_EXACT, RESAMPLE_BILINEAR, 85, 0, 0}, false},
        {"height not shrunk", 400, 160, {RESIZE_EXACT, RESAMPLE_BILINEAR, 85, 0, 0}, false},
        {"shrunk only unturned", 400, 200, {RESIZE_EXACT, RESAMPLE_BILINEAR, 85, 0, 1}, false},
        {"fill of a wide picture stretches it", 1000, 100, FACTORY_SETTINGS, false},
        {"fit of a wide picture", 1000, 100, {RESIZE_FIT, RESAMPLE_BILINEAR, 85, 0, 0}, true},
        {"enlarged", 100, 50, FACTORY_SETTINGS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Beyond the yes or no, the helper also compares the pictures that were taken and checks
        // that declined ones were left empty.
        EXPECT_EQ(convertBothWays(jpegSource(c.width, c.height, false), c.settings), c.taken);
    }
}

TEST(ConvertStreamed, DeclinesWhenAskedToAndForOtherFormats) {
    const std::vector<uint8_t> jpeg = jpegSource(640, 480, false);
    Picture picture;
    // An empty answer is the caller's way to decline after seeing the format and size.
    EXPECT_FALSE(convertStreamed(jpeg, [](int, uint32_t, uint32_t) { return std::nullopt; }, picture));
    EXPECT_FALSE(picture.IsValid());
    // Other formats are left to the ordinary path, before any question.
    test::ScratchDir dir;
    test::writeJpegFixture(dir.file("big.jpg"), 640, 480);
    Picture bmp;
    ASSERT_TRUE(bmp.Load(dir.file("big.jpg"), FORMAT_NONE));
    ASSERT_TRUE(bmp.Save(dir.file("big.bmp"), FORMAT_JPEG));  // a JPEG stream ...
    std::vector<uint8_t> notJpeg = test::readFile(dir.file("big.bmp"));
    // The rest of the stream stays a valid JPEG, so only the opening bytes can tell the two apart.
    notJpeg[0] = 'B';  // ... that no longer opens with SOI
    notJpeg[1] = 'M';
    // The second input is the PNG signature and a chunk length, 12 bytes in all, and ends before
    // any width or height.
    for (const std::vector<uint8_t>& bytes :
         {notJpeg, std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}}) {
        bool asked = false;
        EXPECT_FALSE(convertStreamed(
            bytes, [&](int, uint32_t, uint32_t) -> std::optional<PictureSettings> {
                asked = true;
                return FACTORY_SETTINGS;
            },
            picture));
        // With no usable format and size there is nothing to ask about, so the callback must stay
        // uncalled.
        EXPECT_FALSE(asked);
        EXPECT_FALSE(picture.IsValid());
    }
}

}  // namespace
}  // namespace picarta
