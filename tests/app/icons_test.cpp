// The icon files of res/: what the generator writes, and the triangles as
// our own ICO decoder reads them.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <cstdlib>
#include <functional>

#include "decoders.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::readFile;
using test::sourceDir;

struct Entry {
    int width, height, colours, bpp;
    std::vector<uint8_t> alone;  // an icon file holding only this image
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The directory of an icon file; each image is also cut out into a file of
// its own, because the decoder reads an icon file's first image.
std::vector<Entry> entries(const std::vector<uint8_t>& file) {
    std::vector<Entry> result;
    const int count = file[4] | file[5] << 8;
    for (int i = 0; i < count; ++i) {
        const size_t at = 6 + 16 * size_t(i);
        const uint32_t bytes = le32(file, at + 8), offset = le32(file, at + 12);
        Entry entry{file[at] ? file[at] : 256, file[at + 1] ? file[at + 1] : 256, file[at + 2],
                    file[at + 6] | file[at + 7] << 8, {}};
        entry.alone = {0, 0, 1, 0, 1, 0};
        entry.alone.insert(entry.alone.end(), file.begin() + at, file.begin() + at + 12);
        entry.alone.insert(entry.alone.end(), {22, 0, 0, 0});  // the image follows at 22
        entry.alone.insert(entry.alone.end(), file.begin() + offset, file.begin() + offset + bytes);
        result.push_back(std::move(entry));
    }
    return result;
}

// Opaque pixels of row y as the first and last column, or (-1, -1).
std::pair<int, int> opaqueSpan(const RasterImage& image, uint32_t y) {
    int first = -1, last = -1;
    for (uint32_t x = 0; x < image.width; ++x) {
        const size_t i = size_t(y) * image.width + x;
        if (image.alpha.empty() || image.alpha[i] == 0) continue;
        EXPECT_EQ(image.palette.at(image.pixels[i]), (PaletteEntry{0, 0, 0})) << "pixel " << x << "," << y;
        if (first < 0) first = int(x);
        last = int(x);
    }
    return {first, last};
}

struct Triangle {
    const char* file;
    int image;
    int size;
    int firstRow, lastRow;
    // Columns of each row of the triangle.
    std::function<std::pair<int, int>(int row)> span;
};

TEST(Icons, TheTrianglesHaveTheirExactRows) {
    const Triangle triangles[] = {
        {"up.ico", 1, 32, 9, 21, [](int r) { return std::pair{15 - (r - 9), 15 + (r - 9)}; }},
        {"up.ico", 0, 16, 0, 7, [](int r) { return std::pair{7 - r, 7 + r}; }},
        {"down.ico", 0, 32, 10, 22, [](int r) { return std::pair{3 + (r - 10), 27 - (r - 10)}; }},
    };
    for (const Triangle& t : triangles) {
        SCOPED_TRACE(std::string(t.file) + " image " + std::to_string(t.image));
        const auto images = entries(readFile((sourceDir() / "res" / t.file).string()));
        ASSERT_GT(int(images.size()), t.image);
        const Entry& entry = images[size_t(t.image)];
        EXPECT_EQ(entry.width, t.size);
        EXPECT_EQ(entry.bpp, 1);
        EXPECT_EQ(entry.colours, 2);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(decodeIco(entry.alone, image, error)) << error;
        ASSERT_EQ(image.width, uint32_t(t.size));
        ASSERT_EQ(image.height, uint32_t(t.size));
        ASSERT_EQ(image.alpha.size(), size_t(t.size * t.size));
        for (int row = 0; row < t.size; ++row) {
            const auto expected = row >= t.firstRow && row <= t.lastRow ? t.span(row) : std::pair{-1, -1};
            EXPECT_EQ(opaqueSpan(image, uint32_t(row)), expected) << "row " << row;
        }
    }
    EXPECT_EQ(entries(readFile((sourceDir() / "res/up.ico").string())).size(), 2u);
    EXPECT_EQ(entries(readFile((sourceDir() / "res/down.ico").string())).size(), 1u);
}

TEST(Icons, TheProgramIconHasThreeSizesInTwoDepths) {
    const auto images = entries(readFile((sourceDir() / "res/picarta.ico").string()));
    ASSERT_EQ(images.size(), 6u);
    const int sizes[] = {48, 48, 32, 32, 16, 16};
    const int depths[] = {4, 24, 4, 24, 4, 24};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(images[i].width, sizes[i]);
        EXPECT_EQ(images[i].height, sizes[i]);
        EXPECT_EQ(images[i].bpp, depths[i]);
        RasterImage image;
        std::string error;
        ASSERT_TRUE(decodeIco(images[i].alone, image, error)) << error;
        EXPECT_EQ(image.width, uint32_t(sizes[i]));
        EXPECT_EQ(image.bpp, uint32_t(depths[i]));
        // Transparent corners, opaque middle.
        ASSERT_FALSE(image.alpha.empty());
        EXPECT_EQ(image.alpha[0], 0);
        EXPECT_EQ(image.alpha[size_t(sizes[i] / 2) * sizes[i] + sizes[i] / 2], 255);
    }
}

TEST(Icons, TheCommittedFilesAreTheGeneratorsOutput) {
    test::ScratchDir dir;
#ifdef _WIN32
    // Started directly: the Windows shell knows no single quotes. The C
    // library joins the arguments with spaces, so each one is quoted.
    const std::string program = PICARTA_MAKE_ICONS, folder = dir.path().string();
    ASSERT_EQ(_spawnl(_P_WAIT, program.c_str(), ("\"" + program + "\"").c_str(),
                      ("\"" + folder + "\"").c_str(), nullptr),
              0);
#else
    const std::string command = std::string(PICARTA_MAKE_ICONS) + " '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
#endif
    for (const char* name : {"picarta.ico", "up.ico", "down.ico", "picarta.png"})
        EXPECT_EQ(readFile(dir.file(name)), readFile((sourceDir() / "res" / name).string())) << name;
}

}  // namespace
}  // namespace picarta
