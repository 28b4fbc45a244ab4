/*
 * Checks makePreview, which turns a path and settings into a summary, the source area and the
 * converted picture. Expected results are made independently, by loading the same file again and
 * calling convertToScreen on it, so the preview must agree with the ordinary conversion. Other
 * tests show that JPEG quality and the number of decode threads change nothing, that the file is
 * opened once, and that a missing file gives empty pictures. The count of opens relies on Linux's
 * inotify and is skipped elsewhere.
 */
#include "preview.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "decoders.h"
#include "picture_fixtures.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::ScratchDir;

// An entry can be listed without a decode function, so both are checked.
bool haveDecoder(FormatCode code) {
    const DecoderEntry* entry = findDecoder(code);
    return entry && entry->decode;
}

struct PreviewCase {
    const char* name;
    std::function<void(const std::string&)> write;
    FormatCode format;
    PictureSettings settings;
    // Source width, height and bits per pixel, then the same three for the destination. The source
    // numbers are those of the file before any turn.
    PreviewSummary expected;
};

TEST(Preview, SummaryNumbersForEachKindOfSource) {
    // A landscape row carries rotate 0 (the defaults turn portraits only).
    PictureSettings landscape = FACTORY_SETTINGS;
    landscape.rotate = 0;
    PictureSettings fit = landscape;
    fit.resizeType = RESIZE_FIT;
    PictureSettings fitTurned = fit;
    fitTurned.rotate = 1;
    // Both fitted sizes are the plain fit raised to the next multiple of 16. 100 x 50 scales by
    // 2.4 to 240 x 120, expected as 240 x 128; 480 x 640 turned is 640 x 480, which scales to
    // about 213 x 160, expected as 224 x 160.
    const PreviewCase cases[] = {
        {"640x480 jpeg, factory settings",
         [](const std::string& p) { test::writeJpegFixture(p, 640, 480); }, FORMAT_JPEG,
         {RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 85, 0, 0}, {640, 480, 24, 240, 160, 24}},
        {"100x50 gif with 256 colours, fit",
         [](const std::string& p) { test::writeGifFixture(p, 100, 50); }, FORMAT_GIF, fit,
         {100, 50, 8, 240, 128, 24}},
        {"480x640 turned, fit", [](const std::string& p) { test::writePngFixture(p, 480, 640); },
         FORMAT_PNG, fitTurned, {480, 640, 24, 224, 160, 24}},
        {"1-bit bmp", [](const std::string& p) { test::writeBmp1Fixture(p, 64, 40); }, FORMAT_BMP,
         landscape, {64, 40, 1, 240, 160, 24}},
    };
    ScratchDir dir;
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(haveDecoder(c.format)) << "no decoder for format " << int(c.format);
        // The case name is also the file name and has no extension, so the format cannot be told
        // from the path.
        const std::string path = dir.file(c.name);
        c.write(path);
        const PreviewPictures preview = makePreview(path, c.settings);
        EXPECT_EQ(preview.summary, c.expected);
        // The summary is held against the picture itself as well, so the numbers cannot drift away
        // from what is shown.
        EXPECT_EQ(preview.destination.GetWidth(), c.expected.destWidth);
        EXPECT_EQ(preview.destination.GetHeight(), c.expected.destHeight);

        // The destination is what a picture loaded on its own converts to.
        Picture alone(path, FORMAT_NONE);
        // The conversion changes the picture in place, which is why the file is loaded once more
        // below for the source area.
        convertToScreen(alone, c.settings);
        EXPECT_EQ(preview.destination.raster().pixels, alone.raster().pixels);
        EXPECT_EQ(preview.destination.raster().palette, alone.raster().palette);
        EXPECT_EQ(preview.destination.GetType(), alone.GetType());

        // The source area: the file's own pixels from the top-left corner,
        // at most 240 x 160, in the file's own depth.
        Picture whole(path, FORMAT_NONE);
        // Stops here if the load failed, because the row comparison below reads from this
        // picture's pixels.
        ASSERT_TRUE(whole.IsValid());
        // A 640 x 480 file is cut to 240 x 160, while one of 64 x 40 keeps its size and is not
        // enlarged.
        const uint32_t w = std::min<uint32_t>(whole.GetWidth(), SCREEN_WIDTH);
        const uint32_t h = std::min<uint32_t>(whole.GetHeight(), SCREEN_HEIGHT);
        ASSERT_EQ(preview.source.GetWidth(), w);
        ASSERT_EQ(preview.source.GetHeight(), h);
        ASSERT_EQ(preview.source.GetBpp(), whole.GetBpp());
        EXPECT_EQ(preview.source.raster().palette, whole.raster().palette);
        // Pictures below 24 bits, the 1-bit bitmap included, hold one palette index in each byte.
        const uint32_t bytesPerPixel = whole.GetBpp() == 24 ? 3 : 1;
        for (uint32_t y = 0; y < h; ++y) {
            // The two rasters have rows of different length, so each needs its own step. For 640 x
            // 480 at 24 bits, row 1 starts at byte 1920 of the whole picture and at byte 720 of
            // the source area.
            const auto* from = whole.raster().pixels.data() + size_t(y) * whole.GetWidth() * bytesPerPixel;
            const auto* shown = preview.source.raster().pixels.data() + size_t(y) * w * bytesPerPixel;
            ASSERT_TRUE(std::equal(shown, shown + w * bytesPerPixel, from)) << "row " << y;
        }
    }
}

TEST(Preview, TheTurnedPortraitIsMadeFromTheTurnedPicture) {
    // Compared with turning by hand and converting without the turn flag.
    ScratchDir dir;
    const std::string path = dir.file("portrait.png");
    test::writePngFixture(path, 480, 640, 3);
    PictureSettings settings = FACTORY_SETTINGS;
    settings.resizeType = RESIZE_FIT;
    settings.rotate = 1;
    const PreviewPictures preview = makePreview(path, settings);

    Picture byHand(path, FORMAT_NONE);
    ASSERT_TRUE(byHand.RotateRight());
    // The picture is already turned, so the flag is cleared; otherwise convertToScreen would turn
    // it a second time.
    settings.rotate = 0;
    convertToScreen(byHand, settings);
    EXPECT_EQ(preview.destination.raster().pixels, byHand.raster().pixels);
}

TEST(Preview, TheJpegQualityPlaysNoPart) {
    ScratchDir dir;
    const std::string path = dir.file("photo.jpg");
    test::writeJpegFixture(path, 320, 200);
    // The two settings differ in quality alone, so any JPEG saving inside the preview would show
    // in the pixels. The preview cache relies on this when it gives a kept preview to a row with
    // another quality.
    PictureSettings low = FACTORY_SETTINGS, high = FACTORY_SETTINGS;
    low.jpegQuality = 5;
    high.jpegQuality = 99;
    const PreviewPictures a = makePreview(path, low), b = makePreview(path, high);
    EXPECT_EQ(a.summary, b.summary);
    EXPECT_EQ(a.destination.raster().pixels, b.destination.raster().pixels);
}

// A large progressive JPEG may decode on several threads: the same
// pictures.
TEST(Preview, TheSamePicturesWhateverThreadsItsDecodeMayUse) {
    ScratchDir dir;
    const std::string path = dir.file("large.jpg");
    test::writeJpegFixture(path, 1900, 1100, 95, 5, 0, true);
    const PreviewPictures alone = makePreview(path, FACTORY_SETTINGS);
    const PreviewPictures threaded = makePreview(path, FACTORY_SETTINGS, 4);
    // Two failed decodes would also be equal, so the picture must be valid before the comparison
    // means anything.
    ASSERT_TRUE(alone.source.IsValid());
    EXPECT_EQ(threaded.summary, alone.summary);
    EXPECT_EQ(threaded.source.raster().pixels, alone.source.raster().pixels);
    EXPECT_EQ(threaded.destination.raster().pixels, alone.destination.raster().pixels);
}

#ifdef __linux__
// Counts the times a file is opened, through the kernel's own notices, so
// that any way of reading it counts.
class OpenCounter {
public:
    // The descriptor does not block, so reading an empty queue returns at once instead of hanging
    // the test. If either call fails, watch_ stays negative and watching() reports it.
    explicit OpenCounter(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Closes are watched too: two opens in a row with nothing between
        // them would be merged into one notice.
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    // Closing the descriptor also removes its watch.
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return watch_ >= 0; }
    // Empties the queue of waiting notices and returns the total since the watch began, not the
    // number since the last call.
    int opensSoFar() {
        // The notices are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++opens_;
                // Notices vary in length: a fixed header, then len bytes of name. Stepping by the
                // header alone would misread the next one whenever a name is present.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return opens_;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
    int opens_ = 0;
};
#endif

TEST(Preview, ReadsTheFileOnce) {
#ifndef __linux__
    GTEST_SKIP() << "counting a file's opens needs Linux's inotify";
#else
    ScratchDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const Case cases[] = {
        {"photo.jpg", [](const std::string& p) { test::writeJpegFixture(p, 640, 480); }},
        {"palette.gif", [](const std::string& p) { test::writeGifFixture(p, 100, 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        c.write(path);
        // The watch starts after the fixture is written, so the opens made by writing it are not
        // counted.
        OpenCounter counter(path);
        ASSERT_TRUE(counter.watching()) << "inotify refused to watch " << path;
        ASSERT_EQ(counter.opensSoFar(), 0);
        const PreviewPictures preview = makePreview(path, FACTORY_SETTINGS);
        // A failed load could also open the file just once, so both pictures must be valid for the
        // count to mean anything.
        EXPECT_TRUE(preview.source.IsValid());
        EXPECT_TRUE(preview.destination.IsValid());
        const int opens = counter.opensSoFar();
        EXPECT_EQ(opens, 1);
        // The counter does see every read.
        Picture again(path, FORMAT_NONE);
        // The total goes from 1 to 2, which shows that the single open above was not a counter
        // that had stopped.
        EXPECT_EQ(counter.opensSoFar(), opens + 1);
    }
#endif
}

TEST(Preview, AFileThatIsGoneGivesEmptyPicturesAndZeros) {
    ScratchDir dir;
    const std::string path = dir.file("gone.jpg");
    test::writeJpegFixture(path, 64, 64);
    std::filesystem::remove(path);
    const PreviewPictures preview = makePreview(path, FACTORY_SETTINGS);
    // A file that cannot be read leaves the summary at its default values, and makePreview still
    // returns normally.
    EXPECT_EQ(preview.summary, PreviewSummary{});
    EXPECT_FALSE(preview.source.IsValid());
    EXPECT_FALSE(preview.destination.IsValid());
}

}  // namespace
}  // namespace picarta
