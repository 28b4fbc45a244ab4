/*
 * Checks the list of pictures a user builds: how a file becomes a row, and how the rows, the
 * current row and the add mode move together. Batches report a path, let events run, probe the
 * file and add a row if it decodes; in insert mode the row goes after the current one, else at the
 * end. updateAddMode sets the mode from the current row, and setCurrentRow alone leaves it as it
 * was, so tests that need a mode call both in that order. The fixture writes real picture files
 * into a scratch folder.
 */
#include "picture_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "picture.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::ScratchDir;

TEST(FormatLabels, EachDecoderCodeHasItsLabel) {
    // ICO and WBMP have names among the decoder's codes but no label here, so they share "unknown"
    // with FORMAT_NONE. The bare 11 and -1 show that numbers without a label, a negative one
    // included, give the same text.
    struct Case {
        int code;
        const char* label;
    } cases[] = {
        {FORMAT_BMP, "bmp"}, {FORMAT_GIF, "gif"},      {FORMAT_JPEG, "jpg"},
        {FORMAT_PNG, "png"}, {FORMAT_ICO, "unknown"},  {FORMAT_TIFF, "tif"},
        {FORMAT_TGA, "tga"}, {FORMAT_PCX, "pcx"},      {FORMAT_WBMP, "unknown"},
        {FORMAT_WMF, "wmf"}, {FORMAT_NONE, "unknown"}, {11, "unknown"},
        {-1, "unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(formatLabelForCode(c.code), c.label) << c.code;
}

TEST(StatusRule, OnlySmallJpegsWithSidesInSixteensAreCopied) {
    // The copied sizes are multiples of 16 up to 240 by 160. The refused JPEGs break this in
    // different ways: 232 is 14 * 16 + 8, 256 is a multiple of 16 but wider than 240, 176 is 11 *
    // 16 but taller than 160, and a height of 8 is half a step.
    struct Case {
        int code;
        uint32_t width, height;
        const char* status;
    } cases[] = {
        {FORMAT_JPEG, 240, 160, "OK!"},        {FORMAT_JPEG, 16, 16, "OK!"},
        {FORMAT_JPEG, 224, 128, "OK!"},        {FORMAT_JPEG, 16, 160, "OK!"},
        {FORMAT_JPEG, 232, 160, "Process it"}, {FORMAT_JPEG, 241, 160, "Process it"},
        {FORMAT_JPEG, 240, 176, "Process it"}, {FORMAT_JPEG, 256, 160, "Process it"},
        {FORMAT_JPEG, 240, 8, "Process it"},   {FORMAT_JPEG, 1, 1, "Process it"},
        {FORMAT_PNG, 240, 160, "Process it"},  {FORMAT_BMP, 240, 160, "Process it"},
        {FORMAT_GIF, 16, 16, "Process it"},    {FORMAT_NONE, 16, 16, "Process it"},
    };
    for (const Case& c : cases) {
        // A stream the viewer shows, of that size: the size and the format
        // alone decide here.
        const std::vector<uint8_t> stream =
            test::jpegFixtureBytes(int(c.width), int(c.height), test::JpegCoding::baseline);
        EXPECT_STREQ(statusFor(c.code, c.width, c.height, stream), c.status)
            << c.code << " " << c.width << "x" << c.height;
    }
}

TEST(StatusRule, ReadyTextHasThreeBlanks) {
    EXPECT_EQ(readyStatusText(0), "Ready.   0 pictures processed");
    EXPECT_EQ(readyStatusText(999), "Ready.   999 pictures processed");
}

// Picture files written into a scratch folder for each test.
class PictureListTest : public ::testing::Test {
protected:
    // Runs before each test with a scratch folder of its own. The direct load shows that the
    // fixture itself decodes; if it does not, googletest skips the test body, so no list is blamed
    // for it.
    void SetUp() override {
        tiny_ = jpeg("tiny.jpg", 16, 16);
        Picture probe;
        ASSERT_TRUE(probe.Load(tiny_, FORMAT_NONE)) << probe.lastError();
    }

    std::string jpeg(const std::string& name, int width, int height) {
        std::string path = dir_.file(name);
        test::writeJpegFixture(path, width, height);
        return path;
    }
    std::string png(const std::string& name, int width, int height) {
        std::string path = dir_.file(name);
        test::writePngFixture(path, width, height);
        return path;
    }
    std::string textFile(const std::string& name) {
        std::string path = dir_.file(name);
        test::writeFile(path, "this is not a picture\n");
        return path;
    }
    std::vector<std::string> paths(const PictureList& list) {
        std::vector<std::string> result;
        for (const PictureEntry& entry : list.rows()) result.push_back(entry.path);
        return result;
    }
    // Fills an empty list by naming one small file many times, as equal paths still make separate
    // rows. ASSERT_EQ needs a void function, and a failure ends this helper only, not the calling
    // test.
    void fill(PictureList& list, int rows) {
        list.addSelectedFiles(std::vector<std::string>(size_t(rows), tiny_), FACTORY_SETTINGS);
        ASSERT_EQ(list.rowCount(), rows);
    }

    ScratchDir dir_;
    std::string tiny_;
};

TEST_F(PictureListTest, ProbeFillsTheSixTextsFromTheDecodedPicture) {
    struct Case {
        bool isPng;
        int width, height;
        const char* label;
        const char* status;
    } cases[] = {
        {false, 16, 16, "jpg", "OK!"},          {false, 224, 128, "jpg", "OK!"},
        {false, 240, 160, "jpg", "OK!"},        {false, 232, 160, "jpg", "Process it"},
        {false, 241, 160, "jpg", "Process it"}, {false, 240, 176, "jpg", "Process it"},
        {true, 240, 160, "png", "Process it"},  {true, 16, 16, "png", "Process it"},
    };
    for (const Case& c : cases) {
        // A misleading extension: the format comes from the contents.
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                           (c.isPng ? "-png.jpg" : "-jpeg.png");
        std::string path = c.isPng ? png(name, c.width, c.height) : jpeg(name, c.width, c.height);
        PictureList list;
        ASSERT_TRUE(list.probeAndAdd(path, FACTORY_SETTINGS)) << name;
        const PictureEntry& row = list.row(0);
        EXPECT_EQ(row.path, path);
        EXPECT_EQ(row.sizeText, std::to_string(std::filesystem::file_size(path))) << name;
        EXPECT_EQ(row.widthText, std::to_string(c.width)) << name;
        EXPECT_EQ(row.heightText, std::to_string(c.height)) << name;
        EXPECT_EQ(row.formatLabel, c.label) << name;
        EXPECT_EQ(row.status, c.status) << name;
        // The row just added becomes the current one.
        EXPECT_EQ(list.currentRow(), 0);
    }
}

// The status of a JPEG of the right size follows from what the viewer and
// libjpeg make of its stream; the desktop decodes every one of them.
TEST_F(PictureListTest, OnlyJpegsTheViewerShowsAsTheyAreAreOK) {
    using test::JpegCoding;
    // 240 by 160 is the largest size that can be copied, so with it the status depends on the
    // coding alone.
    auto coded = [](JpegCoding coding, int width = 240, int height = 160) {
        return test::jpegFixtureBytes(width, height, coding);
    };
    const std::vector<uint8_t> baseline = coded(JpegCoding::baseline);
    const std::vector<uint8_t> progressive = coded(JpegCoding::progressive);
    // status goes with why: "OK!" needs an empty reason. The two 4:4:4 progressive cases differ in
    // size only. Three full planes make 240 * 160 * 3 = 115200 coefficients, which is too many,
    // while 112 * 80 * 3 = 26880 fit.
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t width, height;
        const char* status;
        const char* why;  // nullptr: any reason
    } cases[] = {
        {"baseline", baseline, 240, 160, "OK!", ""},
        {"grey", coded(JpegCoding::grey), 240, 160, "OK!", ""},
        {"progressive", progressive, 240, 160, "OK!", ""},
        // Its coefficients fit the viewer's buffer at this size.
        {"progressive 4:4:4, small", coded(JpegCoding::progressive444, 112, 80), 112, 80, "OK!",
         ""},
        // The viewer decodes an RGB JPEG without a message, so it is copied.
        {"RGB", coded(JpegCoding::rgb), 240, 160, "OK!", ""},
        {"arithmetic", coded(JpegCoding::arithmetic), 240, 160, "Process it",
         "the viewer: arithmetic-coded JPEG not supported"},
        {"CMYK", coded(JpegCoding::cmyk, 64, 32), 64, 32, "Process it",
         "the viewer: CMYK JPEG not supported"},
        {"sampled 4x1", coded(JpegCoding::sampling4x1), 240, 160, "Process it",
         "the viewer: JPEG sampling not supported"},
        {"progressive 4:4:4", coded(JpegCoding::progressive444), 240, 160, "Process it",
         "the viewer: progressive JPEG too large"},
        {"cut at half", test::cutJpeg(baseline, 50), 240, 160, "Process it",
         "the viewer: JPEG data cut short"},
        {"progressive, cut at half", test::cutJpeg(progressive, 50), 240, 160, "Process it",
         "the viewer: JPEG data cut short"},
        {"no end marker", test::jpegWithoutEndMarker(baseline), 240, 160, "Process it",
         "libjpeg: Premature end of JPEG file"},
        {"stray bytes", test::jpegWithStrayBytes(baseline), 240, 160, "Process it",
         "libjpeg: Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        {"runs past the block", test::jpegWithAcRunsPastTheBlock(baseline), 240, 160, "Process it",
         "the viewer: damaged JPEG data"},
        {"damaged data", test::jpegWithDamagedData(baseline), 240, 160, "Process it", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(std::string(c.name) + ".jpg");
        test::writeFile(path, c.stream);
        PictureList list;
        // Even the damaged streams must give a row: a bad stream changes the status, not whether
        // the picture is listed.
        ASSERT_TRUE(list.probeAndAdd(path, FACTORY_SETTINGS));
        EXPECT_EQ(list.row(0).formatLabel, "jpg");
        EXPECT_EQ(list.row(0).widthText, std::to_string(c.width));
        EXPECT_EQ(list.row(0).heightText, std::to_string(c.height));
        EXPECT_EQ(list.row(0).status, c.status);
        std::string why;
        // The row holds no reason, so the rule is called directly on the same bytes to get it.
        EXPECT_STREQ(statusFor(FORMAT_JPEG, c.width, c.height, c.stream, &why), c.status);
        // An empty string is not nullptr: the "OK!" cases take the first branch and must leave the
        // reason empty. Only the damaged data case, whose message is left open, takes the second.
        if (c.why)
            EXPECT_EQ(why, c.why);
        else
            EXPECT_NE(why, "");
    }
}

// The default for rotate is taken over only when the picture is taller than wide. With a default
// of 1, 100 x 200 gets 1, while 200 x 100 and the square 48 x 48 get 0; a default of 0 turns none.
TEST_F(PictureListTest, NewRowsGetTheDefaultsAndOnlyPortraitsAreTurned) {
    std::string portrait = png("portrait.png", 100, 200);
    std::string landscape = png("landscape.png", 200, 100);
    std::string square = jpeg("square.jpg", 48, 48);
    PictureSettings defaults{RESIZE_FIT, RESAMPLE_BICUBIC, 42, 7, 1};
    struct Case {
        std::string path;
        uint32_t defaultRotate, rotate;
    } cases[] = {
        {portrait, 1, 1}, {landscape, 1, 0}, {square, 1, 0}, {portrait, 0, 0}, {landscape, 0, 0},
    };
    for (const Case& c : cases) {
        defaults.rotate = c.defaultRotate;
        PictureList list;
        ASSERT_TRUE(list.probeAndAdd(c.path, defaults));
        PictureSettings expected = defaults;
        expected.rotate = c.rotate;
        EXPECT_EQ(list.row(0).settings, expected) << c.path << " default " << c.defaultRotate;
    }
    PictureList list;
    list.probeAndAdd(portrait, FACTORY_SETTINGS);
    EXPECT_EQ(list.row(0).formatLabel, "png");
    EXPECT_EQ(list.row(0).widthText, "100");
    EXPECT_EQ(list.row(0).heightText, "200");
    EXPECT_EQ(list.row(0).settings.rotate, 1u);
}

TEST_F(PictureListTest, FilesThatDoNotDecodeAddNoRowAndTheBatchGoesOn) {
    std::filesystem::create_directory(dir_.path() / "folder.jpg");
    // Four ways to fail: text, a folder, a missing file and an empty one, each named like a
    // picture. empty.png is first written with text and emptied below.
    std::vector<std::string> files = {textFile("text.jpg"),
                                      dir_.file("folder.jpg"),
                                      dir_.file("missing.jpg"),
                                      textFile("empty.png"),
                                      tiny_,
                                      tiny_};
    test::writeFile(files[3], std::string());
    for (bool dropped : {false, true}) {
        PictureList list;
        std::vector<std::string> steps;
        // Both callbacks write into one list, so their order is checked as well as their number: a
        // report, then events, for each file, the failing ones included. Six files give twelve
        // steps.
        BatchSteps batch{[&](const std::string& path) { steps.push_back("report " + path); },
                         [&] { steps.push_back("events"); }};
        if (dropped)
            list.addDroppedFiles(files, FACTORY_SETTINGS, batch);
        else
            list.addSelectedFiles(files, FACTORY_SETTINGS, batch);
        // The same file twice gives two rows.
        EXPECT_EQ(paths(list), (std::vector<std::string>{tiny_, tiny_}));
        std::vector<std::string> expectedSteps;
        for (const std::string& path : files) {
            expectedSteps.push_back("report " + path);
            expectedSteps.push_back("events");
        }
        EXPECT_EQ(steps, expectedSteps);
        EXPECT_EQ(list.currentRow(), 1);
        EXPECT_FALSE(list.insertMode());
    }
}

TEST_F(PictureListTest, EveryFileThatDecodesIsHandedOverWithItsRowOnce) {
    const std::vector<std::string> files = {textFile("text.jpg"), jpeg("wide.jpg", 64, 32),
                                            dir_.file("missing.jpg"), jpeg("tall.jpg", 32, 64)};
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        // The picture comes by reference, so its size is copied during the call instead of keeping
        // a pointer to it.
        struct Handed {
            PictureEntry row;
            uint64_t length;
            uint32_t width, height;
        };
        std::mutex mutex;
        std::vector<Handed> handed;
        BatchSteps batch;
        batch.decoded = [&](const PictureEntry& row, uint64_t length, Picture& picture) {
            // With four jobs the calls may come from several threads at once, and the vector is
            // shared.
            std::lock_guard lock(mutex);
            handed.push_back({row, length, picture.GetWidth(), picture.GetHeight()});
        };
        PictureList list;
        list.addSelectedFiles(files, FACTORY_SETTINGS, batch, jobs);
        ASSERT_EQ(list.rowCount(), 2);
        ASSERT_EQ(handed.size(), 2u);
        // The order of the calls is not fixed with several jobs, so they are sorted by path before
        // being compared.
        std::sort(handed.begin(), handed.end(),
                  [](const Handed& a, const Handed& b) { return a.row.path < b.row.path; });
        // tall.jpg before wide.jpg; the rows as the list has them.
        for (int i = 0; i < 2; ++i) {
            const Handed& h = handed[size_t(i)];
            // The list keeps the order given, wide.jpg in row 0 and tall.jpg in row 1, while the
            // sort put tall.jpg first; 1 - i turns one into the other.
            EXPECT_EQ(h.row, list.row(1 - i));
            EXPECT_EQ(h.length, std::filesystem::file_size(h.row.path));
            EXPECT_EQ(std::to_string(h.width), h.row.widthText);
            EXPECT_EQ(std::to_string(h.height), h.row.heightText);
        }
    }
}

TEST_F(PictureListTest, TheTwoAddRoutesCountTheLimitDifferently) {
    // Three failing files, then seven that decode.
    std::vector<std::string> files;
    for (int i = 1; i <= 3; ++i) files.push_back(textFile("bad" + std::to_string(i) + ".jpg"));
    for (int i = 4; i <= 10; ++i)
        files.push_back(jpeg("good" + std::to_string(i) + ".jpg", 16, 32));
    // The list holds at most 999 rows, so from 995 there are 4 places. The dialog route goes on
    // until rows fill them: three failures, then good4 to good7, so 7 files are reported and 4
    // added. A drop takes the first 4 files and no more: the three failures and good4, so one row
    // is added. At 999 neither route reports a file.
    struct Case {
        bool dropped;
        int startRows;
        std::vector<std::string> reported, added;
    } cases[] = {
        // The open dialog tests the limit against the rows actually listed.
        {false, 995, {files.begin(), files.begin() + 7}, {files.begin() + 3, files.begin() + 7}},
        // A drop fixes its count first, and failing files use up places.
        {true, 995, {files.begin(), files.begin() + 4}, {files[3]}},
        {false, 999, {}, {}},
        {true, 999, {}, {}},
    };
    for (const Case& c : cases) {
        PictureList list;
        fill(list, c.startRows);
        // Row 3 is not the last, so the next line turns insert mode on and new rows start at 4.
        list.setCurrentRow(3);
        list.updateAddMode();
        std::vector<std::string> reported;
        BatchSteps batch{[&](const std::string& path) { reported.push_back(path); }, {}};
        if (c.dropped)
            list.addDroppedFiles(files, FACTORY_SETTINGS, batch);
        else
            list.addSelectedFiles(files, FACTORY_SETTINGS, batch);
        SCOPED_TRACE(std::string(c.dropped ? "dropped" : "selected") + " onto " +
                     std::to_string(c.startRows));
        EXPECT_EQ(reported, c.reported);
        ASSERT_EQ(list.rowCount(), c.startRows + int(c.added.size()));
        // Inserted after row 3, in the order given.
        for (size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(list.row(int(4 + i)).path, c.added[i]);
        // This holds for a full list too: nothing is added at 999 rows, yet the current row goes
        // from 3 to 998 and the mode back to append.
        EXPECT_EQ(list.currentRow(), list.rowCount() - 1);
        EXPECT_FALSE(list.insertMode());
    }
}

TEST_F(PictureListTest, InsertModeAddsAfterTheCurrentRowInTheOrderGiven) {
    std::string a = jpeg("a.jpg", 16, 16), b = jpeg("b.jpg", 32, 16), c = jpeg("c.jpg", 48, 16);
    std::string x = jpeg("x.jpg", 16, 32), y = jpeg("y.jpg", 16, 48);
    for (bool dropped : {false, true}) {
        PictureList list;
        list.addSelectedFiles({a, b, c}, FACTORY_SETTINGS);
        // Row 1 of 0 to 2 is not the last, so the add mode becomes insert. x goes to row 2 and y
        // to row 3: each new row becomes the one the next goes after, or the order would be
        // reversed.
        list.setCurrentRow(1);
        list.updateAddMode();
        ASSERT_TRUE(list.insertMode());
        if (dropped)
            list.addDroppedFiles({x, y}, FACTORY_SETTINGS);
        else
            list.addSelectedFiles({x, y}, FACTORY_SETTINGS);
        EXPECT_EQ(paths(list), (std::vector<std::string>{a, b, x, y, c})) << dropped;
        // A batch ends with the last row current, here c, and not the last one added.
        EXPECT_EQ(list.currentRow(), 4);
        EXPECT_FALSE(list.insertMode());
    }
    // With no current row, insert mode puts the picture first.
    PictureList list;
    list.addSelectedFiles({a, b}, FACTORY_SETTINGS);
    // The position after row -1 is row 0, which is why x comes first.
    list.setCurrentRow(-1);
    list.updateAddMode();
    ASSERT_TRUE(list.insertMode());
    // probeAndAdd is the single step without the end of a batch: the new row stays current and
    // insert mode stays on.
    list.probeAndAdd(x, FACTORY_SETTINGS);
    EXPECT_EQ(paths(list), (std::vector<std::string>{x, a, b}));
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_TRUE(list.insertMode());
}

TEST_F(PictureListTest, ARowClickedDuringABatchMovesWhereTheNextPicturesGo) {
    std::string a = jpeg("a.jpg", 16, 16), b = jpeg("b.jpg", 32, 16), c = jpeg("c.jpg", 48, 16);
    std::string x = jpeg("x.jpg", 16, 32), y = jpeg("y.jpg", 16, 48);
    PictureList list;
    list.addSelectedFiles({a, b, c}, FACTORY_SETTINGS);
    int probes = 0;
    // Before the second probe the user clicks row 0 and the window updates
    // the add mode; the defaults change for the following picture too.
    PictureSettings defaults = FACTORY_SETTINGS;
    // events runs before each probe. At the first call nothing changes, so x is appended as row 3.
    // At the second, row 0 becomes current and insert mode comes on, so y goes to row 1 and pushes
    // x to row 4.
    BatchSteps batch{{}, [&] {
                         if (++probes == 2) {
                             list.setCurrentRow(0);
                             list.updateAddMode();
                             list.setCurrentQuality(10);
                             // The batch must read the defaults anew for each picture: y gets 50,
                             // while x keeps the 85 it was added with.
                             defaults.jpegQuality = 50;
                         }
                     }};
    list.addSelectedFiles({x, y}, defaults, batch);
    EXPECT_EQ(paths(list), (std::vector<std::string>{a, y, b, c, x}));
    EXPECT_EQ(list.row(0).settings.jpegQuality, 10u);
    EXPECT_EQ(list.row(1).settings.jpegQuality, 50u);
    EXPECT_EQ(list.row(4).settings.jpegQuality, 85u);
}

TEST_F(PictureListTest, MovesKeepTheMovedPictureCurrentWithItsSettings) {
    std::string a = jpeg("a.jpg", 16, 16), b = jpeg("b.jpg", 32, 16), c = jpeg("c.jpg", 48, 16);
    // At either end a move does nothing: row 0 up and row 2 down keep the order and the current
    // row, and so does -1 both ways.
    struct Case {
        int current;
        bool down;
        std::vector<std::string> order;
        int newCurrent;
    } cases[] = {
        {1, true, {a, c, b}, 2},   {1, false, {b, a, c}, 0},   {0, false, {a, b, c}, 0},
        {2, true, {a, b, c}, 2},   {2, false, {a, c, b}, 1},   {0, true, {b, a, c}, 1},
        {-1, true, {a, b, c}, -1}, {-1, false, {a, b, c}, -1},
    };
    for (const Case& t : cases) {
        PictureList list;
        list.addSelectedFiles({a, b, c}, FACTORY_SETTINGS);
        list.setCurrentRow(1);
        // Gives b settings that no other row has, so that a move which swapped paths but not
        // settings would be seen.
        list.setCurrentQuality(33);
        list.toggleCurrentRotate();
        PictureEntry moved = list.row(1);
        list.setCurrentRow(t.current);
        list.updateAddMode();
        // A move must not recompute the mode. Row 1 moved down becomes row 2, the last, which
        // updateAddMode would turn into append, yet insert mode stays.
        bool mode = list.insertMode();
        if (t.down)
            list.moveCurrentDown();
        else
            list.moveCurrentUp();
        SCOPED_TRACE(std::to_string(t.current) + (t.down ? " down" : " up"));
        EXPECT_EQ(paths(list), t.order);
        EXPECT_EQ(list.currentRow(), t.newCurrent);
        EXPECT_EQ(list.insertMode(), mode);
        for (const PictureEntry& entry : list.rows()) {
            if (entry.path == b) {
                EXPECT_EQ(entry, moved);
            }
        }
    }
    PictureList single;
    single.probeAndAdd(a, FACTORY_SETTINGS);
    single.moveCurrentDown();
    single.moveCurrentUp();
    EXPECT_EQ(single.currentRow(), 0);
    single.swapRows(0, 1);  // out of range: nothing
    EXPECT_EQ(paths(single), (std::vector<std::string>{a}));
}

TEST_F(PictureListTest, RemovalsMoveTheCurrentRowAndTheAddMode) {
    std::vector<std::string> files = {jpeg("a.jpg", 16, 16), jpeg("b.jpg", 32, 16),
                                      jpeg("c.jpg", 48, 16), jpeg("d.jpg", 64, 16)};
    struct Case {
        int rows, current;
        // The mode can only go from insert to append here: that happens when the row that becomes
        // current is the last one, or when no row is left. In the first case d moves up from 3 to
        // 2, the last of three rows.
        bool insertBefore;
        int remaining, newCurrent;
        bool insertAfter;
        std::string currentPath;
    } cases[] = {
        // The next-to-last of four: the former last row is current, append mode.
        {4, 2, true, 3, 2, false, files[3]},
        // A middle row: the following row takes its place, the mode stays.
        {4, 1, true, 3, 1, true, files[2]},
        // The last row of a longer list: the new last row is current.
        {4, 3, false, 3, 2, false, files[2]},
        // The only row: empty list, no current row, append mode.
        {1, 0, true, 0, -1, false, ""},
        // No current row: nothing removed.
        {4, -1, true, 4, -1, true, ""},
    };
    for (const Case& c : cases) {
        PictureList list;
        list.addSelectedFiles({files.begin(), files.begin() + c.rows}, FACTORY_SETTINGS);
        // The mode as a click elsewhere left it (the user may then select
        // another row without the mode following).
        list.setCurrentRow(c.insertBefore ? -1 : c.rows - 1);
        list.updateAddMode();
        // Changes the row without the mode, since setCurrentRow leaves the mode alone; the
        // assertion below relies on that.
        list.setCurrentRow(c.current);
        ASSERT_EQ(list.insertMode(), c.insertBefore);
        std::string removed = c.current >= 0 ? list.row(c.current).path : "";
        list.removeCurrent();
        SCOPED_TRACE(std::to_string(c.rows) + " rows, current " + std::to_string(c.current));
        EXPECT_EQ(list.rowCount(), c.remaining);
        EXPECT_EQ(list.currentRow(), c.newCurrent);
        EXPECT_EQ(list.insertMode(), c.insertAfter);
        if (c.newCurrent >= 0) {
            EXPECT_EQ(list.row(c.newCurrent).path, c.currentPath);
        }
        for (const PictureEntry& entry : list.rows()) EXPECT_NE(entry.path, removed);
    }
}

TEST_F(PictureListTest, ClearThenAddGivesOneRowWithTheDefaultsOfThatMoment) {
    PictureList list;
    list.addSelectedFiles({tiny_, tiny_, tiny_}, FACTORY_SETTINGS);
    // Row 0 of three turns insert mode on, so the clear has a mode to set back.
    list.setCurrentRow(0);
    list.updateAddMode();
    list.clearAll();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.insertMode());
    PictureSettings defaults{RESIZE_EXACT, RESAMPLE_POINT, 12, 34, 1};
    list.addSelectedFiles({tiny_}, defaults);
    ASSERT_EQ(list.rowCount(), 1);
    PictureSettings expected = defaults;
    expected.rotate = 0;  // a square picture is not turned
    EXPECT_EQ(list.row(0).settings, expected);
}

TEST_F(PictureListTest, SettingOperationsClampAndLeaveTheTextsAlone) {
    PictureList list;
    list.addSelectedFiles({tiny_, tiny_}, FACTORY_SETTINGS);
    list.setCurrentRow(0);
    PictureEntry before = list.row(0);
    list.setCurrentResizeType(RESIZE_FIT);
    list.setCurrentResampleMethod(RESAMPLE_BICUBIC);
    list.toggleCurrentRotate();
    // Values are brought into range, not refused: quality into 1 to 99, gamma into 0 to 99. So 0
    // becomes 1 for quality but stays 0 for gamma, and 100 and 250 both become 99.
    struct Case {
        uint32_t entered, quality, gamma;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {99, 99, 99}, {100, 99, 99}, {250, 99, 99}};
    for (const Case& c : cases) {
        list.setCurrentQuality(c.entered);
        list.setCurrentGamma(c.entered);
        EXPECT_EQ(list.row(0).settings.jpegQuality, c.quality) << c.entered;
        EXPECT_EQ(list.row(0).settings.gammaStep, c.gamma) << c.entered;
    }
    const PictureEntry& after = list.row(0);
    EXPECT_EQ(after.settings.resizeType, RESIZE_FIT);
    EXPECT_EQ(after.settings.resampleMethod, RESAMPLE_BICUBIC);
    EXPECT_EQ(after.settings.rotate, 1u);
    list.toggleCurrentRotate();
    EXPECT_EQ(list.row(0).settings.rotate, 0u);
    // The status stays "OK!" whatever the settings say.
    EXPECT_EQ(after.status, "OK!");
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.sizeText, before.sizeText);
    // before was taken from row 0, but both rows began equal: the same file with the same
    // defaults.
    EXPECT_EQ(list.row(1), before);  // the other row untouched

    // Without a current row nothing changes.
    list.setCurrentRow(-1);
    std::vector<PictureEntry> rows = list.rows();
    list.setCurrentQuality(5);
    list.setCurrentGamma(5);
    list.setCurrentResizeType(RESIZE_EXACT);
    list.setCurrentResampleMethod(RESAMPLE_POINT);
    list.toggleCurrentRotate();
    EXPECT_EQ(list.rows(), rows);
}

TEST_F(PictureListTest, CurrentRowAndAddModeStayInRange) {
    PictureList list;
    // -1 stands for no current row and is accepted even when the list is empty, while 0 needs a
    // row.
    EXPECT_TRUE(list.setCurrentRow(-1));
    EXPECT_FALSE(list.setCurrentRow(0));
    list.updateAddMode();
    EXPECT_FALSE(list.insertMode());  // empty list: -1 is the last row index
    list.addSelectedFiles({tiny_, tiny_, tiny_}, FACTORY_SETTINGS);
    // A refused index must leave the current row as it was: still 2, set by the batch.
    EXPECT_FALSE(list.setCurrentRow(3));
    EXPECT_FALSE(list.setCurrentRow(-2));
    EXPECT_EQ(list.currentRow(), 2);
    list.updateAddMode();
    EXPECT_FALSE(list.insertMode());
    list.setCurrentRow(1);
    // The mode is insert whenever the current row is not the last: 1 against 2 here, while 2
    // against 2 gave append above.
    list.updateAddMode();
    EXPECT_TRUE(list.insertMode());
}

}  // namespace
}  // namespace picarta
