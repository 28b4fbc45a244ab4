/*
 * Checks that the preview cache hands back exactly what makePreview would build, and gives nothing
 * once the file or its conversion has changed. The tests write pictures to a scratch directory,
 * stamp them, keep a preview under path, stamp and settings, and look it up again with one of
 * these altered. Later tests fill the cache from pictures that are already decoded, first directly
 * and then through a batch add, and compare each result with a fresh preview. The stamp passed to
 * a lookup decides whether the kept preview still counts, so it is taken from the file as it is at
 * that moment.
 */
#include "preview_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "picture_fixtures.h"
#include "picture_list.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::ScratchDir;

// Pixels and palette are compared inside EXPECT_TRUE, so a mismatch reports a false condition and
// does not print the buffers. The trace says which of the two pictures of a preview differed.
void expectSameRaster(const Picture& actual, const Picture& expected, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(actual.IsValid(), expected.IsValid());
    EXPECT_EQ(actual.GetWidth(), expected.GetWidth());
    EXPECT_EQ(actual.GetHeight(), expected.GetHeight());
    EXPECT_EQ(actual.GetBpp(), expected.GetBpp());
    EXPECT_TRUE(actual.raster().pixels == expected.raster().pixels);
    EXPECT_TRUE(actual.raster().palette == expected.raster().palette);
}

void expectSamePreview(const PreviewPictures& actual, const PreviewPictures& expected) {
    EXPECT_EQ(actual.summary, expected.summary);
    expectSameRaster(actual.source, expected.source, "source");
    expectSameRaster(actual.destination, expected.destination, "destination");
}

// A file without a stamp fails the test but does not stop it: a function that returns a value
// cannot use ASSERT, so an empty stamp is returned instead.
FileStamp stampOf(const std::string& path) {
    const std::optional<FileStamp> stamp = fileStampOf(path);
    EXPECT_TRUE(stamp.has_value()) << path;
    return stamp.value_or(FileStamp{});
}

struct PreviewCacheTest : ::testing::Test {
    ScratchDir dir;

    std::string jpeg(const std::string& name, int width, int height, int seed = 0) {
        const std::string path = dir.file(name);
        test::writeJpegFixture(path, width, height, 90, seed);
        return path;
    }
};

TEST_F(PreviewCacheTest, GivesAPreviewOnlyForTheSameFileAndConversion) {
    const std::string path = jpeg("photo.jpg", 320, 240);
    // The fields are resize type, resample method, JPEG quality, gamma step and rotation, in that
    // order. The cases below change one of them at a time.
    const PictureSettings settings{RESIZE_FIT, RESAMPLE_BICUBIC, 85, 7, 0};
    const FileStamp stamp = stampOf(path);
    const PreviewPictures fresh = makePreview(path, settings);
    // Each copy differs from the real stamp in one field only, so a comparison that left out
    // length, time or inode would fail exactly one case.
    FileStamp otherLength = stamp, otherTime = stamp, otherFile = stamp;
    otherLength.length += 1;
    otherTime.modified += 1;
    otherFile.inode += 1;
    struct Case {
        const char* name;
        FileStamp stamp;
        PictureSettings settings;
        bool found;
    } cases[] = {
        {"the same", stamp, settings, true},
        {"another JPEG quality", stamp, {RESIZE_FIT, RESAMPLE_BICUBIC, 20, 7, 0}, true},
        {"another resize type", stamp, {RESIZE_EXACT, RESAMPLE_BICUBIC, 85, 7, 0}, false},
        {"another method", stamp, {RESIZE_FIT, RESAMPLE_POINT, 85, 7, 0}, false},
        {"another gamma step", stamp, {RESIZE_FIT, RESAMPLE_BICUBIC, 85, 8, 0}, false},
        {"turned", stamp, {RESIZE_FIT, RESAMPLE_BICUBIC, 85, 7, 1}, false},
        {"another length", otherLength, settings, false},
        {"another time", otherTime, settings, false},
        {"another file", otherFile, settings, false},
    };
    // Each case gets its own cache, so the counters start at zero and a preview dropped by one
    // case is not missed by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewCache cache;
        cache.keep(path, stamp, settings, fresh);
        const std::optional<PreviewPictures> found = cache.find(path, c.stamp, c.settings);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) expectSamePreview(*found, fresh);
        // The counters are read before the lookup of other.jpg below, which would add a miss of
        // its own.
        EXPECT_EQ(cache.hits(), c.found ? 1u : 0u);
        EXPECT_EQ(cache.misses(), c.found ? 0u : 1u);
        // Another version of the file is never asked for again: its preview goes.
        const bool otherVersion = !(c.stamp == stamp);
        // A miss alone does not drop a preview. With another gamma step the stamp is the same and
        // 1 stays kept; with another length the lookup misses as well, but 0 are left.
        EXPECT_EQ(cache.previewsKept(), otherVersion ? 0u : 1u);
        EXPECT_FALSE(cache.find(dir.file("other.jpg"), stamp, settings));
    }
}

TEST_F(PreviewCacheTest, TheLeastRecentlyUsedGoFirstWithinTheBudget) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(jpeg("p" + std::to_string(i) + ".jpg", 240, 160, i));
    const PreviewPictures preview = makePreview(paths[0], FACTORY_SETTINGS);
    // Room for three previews of this size, not four.
    PreviewCache probe;
    // The cost of one preview is measured with a cache of its own, so the budget below follows
    // whatever the cache counts.
    probe.keep(paths[0], stampOf(paths[0]), FACTORY_SETTINGS, preview);
    const size_t one = probe.bytesKept();
    // Source area and destination are both 240 x 160 at 3 bytes a pixel: 2 x 115,200 = 230,400
    // bytes. The cache must count more than these bare pixels.
    ASSERT_GT(one, size_t(2 * 240 * 160 * 3));
    // The spare half absorbs small differences between previews: three need about 3 of the 3.5
    // shares, while a fourth would need 4.
    PreviewCache cache(one * 3 + one / 2);
    for (int i = 0; i < 3; ++i)
        cache.keep(paths[size_t(i)], stampOf(paths[size_t(i)]), FACTORY_SETTINGS,
                   makePreview(paths[size_t(i)], FACTORY_SETTINGS));
    ASSERT_EQ(cache.previewsKept(), 3u);
    // 0 used again: 1 is now the least recently used, and makes room for 3.
    ASSERT_TRUE(cache.find(paths[0], stampOf(paths[0]), FACTORY_SETTINGS));
    cache.keep(paths[3], stampOf(paths[3]), FACTORY_SETTINGS, makePreview(paths[3], FACTORY_SETTINGS));
    EXPECT_EQ(cache.previewsKept(), 3u);
    EXPECT_LE(cache.bytesKept(), one * 3 + one / 2);
    // Looked up only after the sizes were checked, since a successful lookup also changes which
    // preview is the least recently used.
    for (size_t i : {0u, 2u, 3u})
        EXPECT_TRUE(cache.find(paths[i], stampOf(paths[i]), FACTORY_SETTINGS)) << i;
    EXPECT_FALSE(cache.find(paths[1], stampOf(paths[1]), FACTORY_SETTINGS));

    // A second preview of a path replaces the first instead of adding to it.
    cache.keep(paths[0], stampOf(paths[0]), {RESIZE_EXACT, RESAMPLE_POINT, 85, 0, 0},
               makePreview(paths[0], {RESIZE_EXACT, RESAMPLE_POINT, 85, 0, 0}));
    // One preview is kept for a path, whatever its settings: 0, 2 and 3 are still the three, and
    // the factory preview of 0 is gone.
    EXPECT_EQ(cache.previewsKept(), 3u);
    EXPECT_FALSE(cache.find(paths[0], stampOf(paths[0]), FACTORY_SETTINGS));
    EXPECT_TRUE(cache.find(paths[0], stampOf(paths[0]), {RESIZE_EXACT, RESAMPLE_POINT, 85, 0, 0}));
}

TEST_F(PreviewCacheTest, KeepsNothingThatDidNotLoadOrDoesNotFit) {
    const std::string path = jpeg("photo.jpg", 320, 240);
    PreviewCache cache;
    // The file named by the path is not a picture.
    test::writeFile(dir.file("text.jpg"), std::string("not a picture"));
    cache.keep(dir.file("text.jpg"), stampOf(dir.file("text.jpg")), FACTORY_SETTINGS,
               makePreview(dir.file("text.jpg"), FACTORY_SETTINGS));
    EXPECT_EQ(cache.previewsKept(), 0u);
    // The budget is 102,400 bytes, while the source area alone, 240 x 160 at 24 bits, takes
    // 115,200.
    PreviewCache small(100 * 1024);  // less than one preview of 240 x 160
    small.keep(path, stampOf(path), FACTORY_SETTINGS, makePreview(path, FACTORY_SETTINGS));
    EXPECT_EQ(small.previewsKept(), 0u);
    // A refused preview must not leave its size in the count, or later ones would find less room.
    EXPECT_EQ(small.bytesKept(), 0u);
}

TEST_F(PreviewCacheTest, AFileStampChangesWithEveryNewVersionOfTheFile) {
    const std::string path = jpeg("photo.jpg", 64, 48, 1);
    const FileStamp first = stampOf(path);
    EXPECT_EQ(first.length, std::filesystem::file_size(path));
    // Two stamps of an untouched file must be equal, or no lookup would ever succeed.
    EXPECT_EQ(stampOf(path), first);
    // The same length written again: only the times tell.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this write lets the file system's clock move on. Without it both versions
    // could carry the same time and the stamps would be equal.
    test::writeFile(path, test::readFile(path));
    EXPECT_NE(stampOf(path), first);
    // Put back with its old time, another file takes the name.
    const std::string other = jpeg("other.jpg", 64, 48, 1);
    // The other file has the same length and is given the same modification time, so neither can
    // tell the two apart after the rename; the inode still can.
    const auto time = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(other, time);
    const FileStamp before = stampOf(path);
    std::filesystem::rename(other, path);
    EXPECT_NE(stampOf(path), before);
    EXPECT_EQ(fileStampOf(dir.file("missing.jpg")), std::nullopt);
    // A directory exists but gets no stamp either, just like a missing file.
    EXPECT_EQ(fileStampOf(dir.path().string()), std::nullopt);
}

TEST_F(PreviewCacheTest, APreviewKeptFromADecodeIsTheFreshPreview) {
    const std::string path = jpeg("photo.jpg", 480, 640, 3);
    // This stands for the number of bytes the decoder read. keepDecoded compares it with the file
    // to notice a change since then.
    const uint64_t length = std::filesystem::file_size(path);
    const PictureSettings settings{RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 85, 12, 1};
    PreviewCache cache;
    Picture decoded(path, FORMAT_NONE);
    cache.keepDecoded(path, length, settings, decoded);
    // keepDecoded was given a length but no stamp, so a hit with the file's present stamp shows
    // that the cache took the stamp itself.
    const std::optional<PreviewPictures> kept = cache.find(path, stampOf(path), settings);
    ASSERT_TRUE(kept);
    expectSamePreview(*kept, makePreview(path, settings));
    // A file whose length is not the one read was written meanwhile.
    PreviewCache other;
    // One byte too many is enough: the decoded pixels may belong to an older version, and keeping
    // them under the new stamp would show the wrong picture.
    other.keepDecoded(path, length + 1, settings, decoded);
    EXPECT_EQ(other.previewsKept(), 0u);
}

// The previews a batch add keeps, from the decodes of its worker threads,
// are the fresh previews of the rows, for every row and every setting the
// rows can get from the defaults.
TEST_F(PreviewCacheTest, ABatchKeepsTheFreshPreviewOfEveryRowUnderEverySetting) {
    const std::vector<std::string> paths = test::writeAssortedPictures(dir.path().string());
    for (const PictureSettings& defaults : test::everyConversionSetting()) {
        SCOPED_TRACE(testing::Message() << "resize " << defaults.resizeType << " method "
                                        << defaults.resampleMethod << " rotate " << defaults.rotate
                                        << " gamma " << defaults.gammaStep);
        // The default budget has to hold the previews of all paths at once, or the count below
        // would fall short.
        PreviewCache cache;
        BatchSteps steps;
        // The preview is kept under the row's own settings, not the defaults, because they can
        // differ: a landscape row has rotate 0 even where the defaults turn portraits. The picture
        // is given up with std::move, so nothing after this step may count on its pixels.
        steps.decoded = [&](const PictureEntry& row, uint64_t fileLength, Picture& picture) {
            cache.keepDecoded(row.path, fileLength, row.settings, std::move(picture));
        };
        PictureList list;
        list.addSelectedFiles(paths, defaults, steps, 4);
        ASSERT_EQ(list.rowCount(), int(paths.size()));
        EXPECT_EQ(cache.previewsKept(), paths.size());
        // The lookups run after addSelectedFiles has returned and use each row's own settings, the
        // same key the callback used.
        for (const PictureEntry& row : list.rows()) {
            SCOPED_TRACE(row.path);
            const std::optional<PreviewPictures> kept = cache.find(row.path, stampOf(row.path), row.settings);
            ASSERT_TRUE(kept);
            expectSamePreview(*kept, makePreview(row.path, row.settings));
        }
    }
}

}  // namespace
}  // namespace picarta
