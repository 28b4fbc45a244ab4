// A JPEG that libjpeg decodes only by mending it (cut short, corrupt scan
// data) says so: the picture loads, and its decodeDamage() holds libjpeg's
// first warning, whichever way it was decoded (one thread or several, whole
// or shrunk while decoding). An undamaged one says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "picture.h"
#include "streamed_shrink.h"

namespace picarta {
namespace {

std::vector<uint8_t> jpegOf(uint32_t width, uint32_t height, bool progressive) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.progressive = progressive;
    layout.samples = test::gradientPicture(width, height).pixels;
    return test::encodeJpeg(layout);
}

// The stream with its scan data overwritten by a run of bytes libjpeg
// cannot take as entropy-coded data: a marker of no meaning in a scan.
std::vector<uint8_t> corrupted(std::vector<uint8_t> jpeg) {
    for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 8; i += 2) {
        jpeg[i] = 0xFF;
        jpeg[i + 1] = 0xC8;  // JPG, reserved
    }
    return jpeg;
}

std::vector<uint8_t> cut(std::vector<uint8_t> jpeg) {
    jpeg.resize(jpeg.size() * 2 / 3);
    return jpeg;
}

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* damage;  // the start of decodeDamage(); nullptr: none
};

std::vector<Case> cases() {
    // 2400 x 1600 takes the threaded decode where threads are given.
    return {
        {"baseline", jpegOf(64, 48, false), nullptr},
        {"large progressive", jpegOf(2400, 1600, true), nullptr},
        {"baseline cut short", cut(jpegOf(64, 48, false)), "Premature end of JPEG file"},
        {"large baseline cut short", cut(jpegOf(2400, 1600, false)), "Premature end of JPEG file"},
        {"large progressive cut short", cut(jpegOf(2400, 1600, true)), "Premature end of JPEG file"},
        {"corrupt scan data", corrupted(jpegOf(640, 480, false)), "Corrupt JPEG data"},
    };
}

TEST(JpegDamage, IsToldByTheLoadOnOneThreadOrMany) {
    for (const Case& c : cases()) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            test::LoadedPicture loaded = test::loadQuietly(c.bytes, "p.jpg", threads);
            ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
            const std::string& damage = loaded.picture.decodeDamage();
            if (c.damage == nullptr) {
                EXPECT_EQ(damage, "");
            } else {
                EXPECT_EQ(damage.rfind(c.damage, 0), 0u) << damage;
            }
            // The operations of the conversion keep it.
            ASSERT_TRUE(loaded.picture.Resample(32, 24, 0));
            EXPECT_EQ(loaded.picture.decodeDamage(), damage);
        }
    }
}

TEST(JpegDamage, IsToldByTheShrinkWhileDecoding) {
    const ShrinkPlanner plan = [](uint32_t, uint32_t, ShrinkTarget& target) {
        target = {false, 24, 16};
        return true;
    };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        RasterImage shrunk;
        std::string error;
        ASSERT_TRUE(shrinkJpegStreamed(c.bytes, plan, shrunk, error)) << error;
        if (c.damage == nullptr) {
            EXPECT_EQ(shrunk.damage, "");
        } else {
            EXPECT_EQ(shrunk.damage.rfind(c.damage, 0), 0u) << shrunk.damage;
        }
    }
}

TEST(JpegDamage, AnUndamagedLoadClearsWhatTheLastOneTold) {
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(cut(jpegOf(64, 48, false)), FORMAT_NONE));
    EXPECT_NE(picture.decodeDamage(), "");
    // A failed load leaves the picture as it was, its damage included.
    EXPECT_FALSE(picture.LoadFromMemory(std::vector<uint8_t>(10, 0), FORMAT_NONE));
    EXPECT_NE(picture.decodeDamage(), "");
    ASSERT_TRUE(picture.LoadFromMemory(jpegOf(64, 48, false), FORMAT_NONE));
    EXPECT_EQ(picture.decodeDamage(), "");
}

}  // namespace
}  // namespace picarta
