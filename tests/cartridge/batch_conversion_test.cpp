/*
 * Checks that preparing a batch of picture files on several workers gives the same rows, streams
 * and failures as handling the files one by one. The fixture writes a mixed set of good and
 * unusable files, and most tests pass it through prepareBatch, whose callback receives the results
 * in file order and returns whether to go on. Expected values come from the one-file path:
 * PictureList::probeAndAdd for rows and test::expectedConversion for streams. Where a test needs
 * control over the work, it gives prepareBatch its own prepare function, to record threads, feign
 * failures, inject read faults or add up memory. Later tests carry prepared streams on into
 * runBuild, from memory or through KeptStreams.
 */
#include "batch_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "allocation_hook.h"
#include "build_run.h"
#include "build_fakes.h"
#include "decode_estimate.h"
#include "expected_conversion.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "row_conversion.h"
#include "test_support.h"
#include "thread_shares.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh scratch folder and the same ten batch entries. Several tests rely on the
// positions in files_, so inserting or reordering entries changes what they check:
// files_[5].defaults, for instance, is borrowed elsewhere as the fitted settings.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two variations on the factory settings, so that the same picture can appear in the batch
        // twice with different results. A worker that mixed up the settings of two entries would
        // then give a wrong row or stream.
        PictureSettings lowQuality = FACTORY_SETTINGS;
        lowQuality.jpegQuality = 30;
        PictureSettings fitted = FACTORY_SETTINGS;
        fitted.resizeType = RESIZE_FIT;
        fitted.gammaStep = 9;
        fitted.rotate = 0;
        test::writeJpegFixture(file("ok.jpg"), 240, 160, 90, 1);
        test::writePngFixture(file("portrait.png"), 100, 260, 2);
        test::writeJpegFixture(file("wide.jpg"), 900, 300, 85, 3);
        test::writeJpegFixture(file("big.jpg"), 1600, 1200, 85, 4);
        // Two entries have a picture's name but are no picture: one holds text, the other is a
        // folder. With missing.png, listed below but not created here, they are the three entries
        // expected to fail.
        test::writeFile(file("notes.jpg"), "not a picture\n");
        fs::create_directory(dir_.path() / "folder.jpg");
        // Good and failing entries alternate, so file positions and row numbers drift apart:
        // notes.jpg at position 2 gives no row, which makes portrait.png at position 3 row 2.
        files_ = {{file("big.jpg"), FACTORY_SETTINGS},      {file("ok.jpg"), FACTORY_SETTINGS},
                  {file("notes.jpg"), FACTORY_SETTINGS},    {file("portrait.png"), lowQuality},
                  {file("missing.png"), FACTORY_SETTINGS},  {file("wide.jpg"), fitted},
                  {file("folder.jpg"), FACTORY_SETTINGS},   {file("portrait.png"), fitted},
                  {file("big.jpg"), fitted},                {file("ok.jpg"), lowQuality}};
    }
    std::string file(const std::string& name) { return dir_.file(name); }

    // Runs files_ through prepareBatch with its default prepare function and collects the results
    // by file position. Failed files are collected too, so the result normally has one element for
    // each entry of files_.
    std::vector<PreparedFile> prepare(unsigned jobs, bool convert) {
        std::vector<PreparedFile> all;
        prepareBatch(files_, jobs, convert, [&](size_t index, PreparedFile& prepared) {
            // The vector grows by one for each call, so its size before the push is the index that
            // must come next. A skipped, repeated or early file shows up here.
            EXPECT_EQ(index, all.size()) << "handed over out of order";
            all.push_back(std::move(prepared));
            return true;
        });
        return all;
    }

    test::ScratchDir dir_;
    std::vector<BatchFile> files_;
};

// Whatever the number of workers, each file gives the row probeAndAdd gives
// and, for rows that are not "OK!", the stream the build would save.
TEST_F(BatchTest, EveryFileGivesItsProbedRowAndConvertedStreamInOrder) {
    PictureList expectedList;
    for (const BatchFile& f : files_) expectedList.probeAndAdd(f.path, f.defaults);
    // Ten entries less notes.jpg, missing.png and folder.jpg leave seven rows.
    ASSERT_EQ(expectedList.rowCount(), 7);
    const std::string scratch = file("expected.jpg");

    // One worker is the plain case, two and three must share the ten files, and sixteen are more
    // workers than there are files.
    for (unsigned jobs : {1u, 2u, 3u, 16u}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        std::vector<PreparedFile> all = prepare(jobs, true);
        ASSERT_EQ(all.size(), files_.size());
        PictureList list;
        for (size_t i = 0; i < all.size(); ++i) {
            const PreparedFile& p = all[i];
            SCOPED_TRACE(files_[i].path);
            if (!p.probed) {
                EXPECT_FALSE(p.failure.empty());
                // With a start position of 0, rfind can match only at the beginning, so this
                // checks that the reason starts with the path, a colon and a space.
                EXPECT_EQ(p.failure.rfind(files_[i].path + ": ", 0), 0u) << p.failure;
                continue;
            }
            // Only probed files are added, as probeAndAdd does for expectedList, so the two lists
            // can be compared row for row after the loop.
            list.addProbed(p.entry);
            if (p.entry.status == STATUS_OK) {
                // An "OK!" row is copied from its source file by the build, so a stream made for
                // it here would be wasted work and memory.
                EXPECT_FALSE(p.converted);
                EXPECT_TRUE(p.stream.empty());
            } else {
                // Stops the test here if there was no conversion, since the comparison of streams
                // would then only hide the reason given in conversionError.
                ASSERT_TRUE(p.converted) << p.conversionError;
                EXPECT_TRUE(p.stream == test::expectedConversion(files_[i].path, p.entry.settings, scratch));
            }
        }
        EXPECT_EQ(list.rows(), expectedList.rows());
        // Probing only: the same rows, nothing converted.
        std::vector<PreparedFile> probed = prepare(jobs, false);
        for (size_t i = 0; i < probed.size(); ++i) {
            EXPECT_EQ(probed[i].probed, all[i].probed);
            EXPECT_EQ(probed[i].entry, all[i].entry);
            EXPECT_EQ(probed[i].failure, all[i].failure);
            EXPECT_FALSE(probed[i].converted);
            EXPECT_TRUE(probed[i].stream.empty());
        }
    }
}

// The command line's batch gives the status the list gives: a JPEG that may
// be copied by its size but that the viewer cannot show as it is, is
// converted.
TEST_F(BatchTest, JpegsTheViewerCannotShowAreConverted) {
    using test::JpegCoding;
    // All four pictures measure 240 x 160, so size cannot tell them apart. These bytes serve
    // twice: unchanged as fit.jpg, the one that must stay "OK!", and without their end marker as
    // no-end.jpg.
    const std::vector<uint8_t> baseline = test::jpegFixtureBytes(240, 160, JpegCoding::baseline);
    test::writeFile(file("arithmetic.jpg"),
                    test::jpegFixtureBytes(240, 160, JpegCoding::arithmetic));
    test::writeFile(file("4x1.jpg"), test::jpegFixtureBytes(240, 160, JpegCoding::sampling4x1));
    test::writeFile(file("no-end.jpg"), test::jpegWithoutEndMarker(baseline));
    test::writeFile(file("fit.jpg"), baseline);
    const std::vector<BatchFile> files = {{file("arithmetic.jpg"), FACTORY_SETTINGS},
                                          {file("4x1.jpg"), FACTORY_SETTINGS},
                                          {file("fit.jpg"), FACTORY_SETTINGS},
                                          {file("no-end.jpg"), FACTORY_SETTINGS}};
    const std::string scratch = file("expected.jpg");
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        std::vector<PreparedFile> all;
        prepareBatch(files, jobs, true, [&](size_t, PreparedFile& prepared) {
            all.push_back(std::move(prepared));
            return true;
        });
        ASSERT_EQ(all.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].path);
            ASSERT_TRUE(all[i].probed) << all[i].failure;
            // A new list for each file, so that the row to compare with is always row 0.
            PictureList list;
            ASSERT_TRUE(list.probeAndAdd(files[i].path, FACTORY_SETTINGS));
            EXPECT_EQ(all[i].entry, list.row(0));
            const bool fit = files[i].path == file("fit.jpg");
            EXPECT_EQ(all[i].entry.status, fit ? STATUS_OK : STATUS_PROCESS);
            // Conversion must follow the status exactly: the three unfit files are converted, and
            // fit.jpg is left alone.
            EXPECT_EQ(all[i].converted, !fit);
            if (!fit) {
                EXPECT_TRUE(all[i].stream ==
                            test::expectedConversion(files[i].path, all[i].entry.settings, scratch));
            }
        }
    }
}

// The files are weighed by their headers: a picture much larger than the
// rest of a batch is given every core for its decode, the others one
// thread each, and the streams are those of the ordinary conversion.
TEST_F(BatchTest, APictureHoldingMostOfTheBatchMayDecodeOnEveryCore) {
    // 1900 x 1100 is 2,090,000 pixels, beside 270,000 for wide.jpg and 26,000 for portrait.png:
    // about 88 percent of the batch's pixels are in this one file.
    test::writeJpegFixture(file("huge.jpg"), 1900, 1100, 95, 5, 0, true);
    const std::vector<BatchFile> files = {{file("portrait.png"), FACTORY_SETTINGS},
                                          {file("huge.jpg"), FACTORY_SETTINGS},
                                          {file("wide.jpg"), FACTORY_SETTINGS}};
    std::mutex mutex;
    std::map<std::string, unsigned> threads;
    // Notes the thread count prepareBatch chose for each file, then does the ordinary work with
    // it. The workers call this at the same time, so the map needs the mutex; the lock ends before
    // the conversion, which would otherwise run for one file at a time.
    const PrepareFunction prepare = [&](const BatchFile& f, bool convert, unsigned given) {
        {
            std::lock_guard lock(mutex);
            threads[f.path] = given;
        }
        return prepareBatchFile(f, convert, given);
    };
    std::vector<PreparedFile> all;
    prepareBatch(files, 4, true, [&](size_t, PreparedFile& prepared) {
        all.push_back(std::move(prepared));
        return true;
    }, prepare);
    // The expected count is computed on the machine running the test rather than written as 4,
    // because it depends on the cores available.
    EXPECT_EQ(threads[file("huge.jpg")], threadsAlone(4));  // no more than the cores
    EXPECT_EQ(threads[file("portrait.png")], 1u);
    EXPECT_EQ(threads[file("wide.jpg")], 1u);
    ASSERT_EQ(all.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].path);
        ASSERT_TRUE(all[i].converted) << all[i].conversionError;
        EXPECT_TRUE(all[i].stream ==
                    test::expectedConversion(files[i].path, all[i].entry.settings, file("expected.jpg")));
    }
}

// A file that fails while other pictures are in memory (as when there is no
// memory left for it) is prepared again alone, so the result is what one
// worker gives; files that fail alone too stay failed.
TEST_F(BatchTest, FilesThatFailBesideOthersAreTriedAgainAlone) {
    // The reference comes from one worker and the real prepare function, so no file in it was
    // prepared beside another.
    const std::vector<PreparedFile> expected = prepare(1, true);
    std::atomic<int> inWork{0};
    std::atomic<int> crowdedFailures{0}, aloneCalls{0};
    // Feigns a shortage of memory. A call that begins while another is in work discards its good
    // result and reports a failure; a call that begins alone gives the real result. With two
    // workers starting together, the first sees 0 others and succeeds, the second sees 1 and
    // fails. A second try made beside other files would fail again, and the comparison below would
    // show it.
    auto crowded = [&](const BatchFile& f, bool convert, unsigned threads) {
        // The increment returns the value before it, which is the number of calls already in work
        // when this one began.
        const int others = inWork++;
        // Long enough that the workers overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PreparedFile prepared = prepareBatchFile(f, convert, threads);
        // Files that fail by themselves keep their own reason, so the counter below counts only
        // good files that were made to fail.
        if (others > 0 && prepared.probed) {
            // Starting from an empty result drops the row and the stream as well, so nothing of
            // the successful conversion can reach the batch.
            prepared = PreparedFile{};
            prepared.failure = f.path + ": out of memory for a picture";
            ++crowdedFailures;
        }
        if (others == 0) ++aloneCalls;
        --inWork;
        return prepared;
    };
    std::vector<PreparedFile> all;
    prepareBatch(
        files_, 4, true,
        [&](size_t, PreparedFile& prepared) {
            all.push_back(std::move(prepared));
            return true;
        },
        crowded);
    // Without a feigned failure there would have been nothing to try again, and the comparisons
    // below would pass without testing it.
    EXPECT_GT(crowdedFailures.load(), 0) << "the workers never overlapped";
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(files_[i].path);
        EXPECT_EQ(all[i].probed, expected[i].probed);
        // For a good file both texts must match the reference, so a feigned reason that was not
        // replaced by a second try is caught. For the three unusable files the real reason must
        // have survived.
        EXPECT_EQ(all[i].failure, expected[i].failure);
        EXPECT_EQ(all[i].entry, expected[i].entry);
        EXPECT_EQ(all[i].converted, expected[i].converted);
        EXPECT_TRUE(all[i].stream == expected[i].stream);
    }
}

TEST_F(BatchTest, StoppingHandsOverNothingMore) {
    for (unsigned jobs : {1u, 4u}) {
        std::vector<size_t> seen;
        prepareBatch(files_, jobs, true, [&](size_t index, PreparedFile&) {
            seen.push_back(index);
            // The result is false first at index 3. That file has already been handed over and so
            // is in the list, but with four workers the files after it may be prepared by then and
            // must still be withheld.
            return index < 3;
        });
        EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3})) << jobs << " jobs";
    }
    // No files: nothing is handed over.
    int calls = 0;
    prepareBatch({}, 4, true, [&](size_t, PreparedFile&) { return ++calls > 0; });
    EXPECT_EQ(calls, 0);
}

// JPEG and PNG files that are damaged, cut short or too large give the row,
// stream or failure the ordinary path (probeAndAdd, Load and convertToScreen)
// gives, also where the conversion from decoded rows would otherwise apply.
TEST_F(BatchTest, DamagedFilesGiveTheOrdinaryResult) {
    const std::vector<uint8_t> big = test::readFile(file("big.jpg"));
    test::writePngFixture(file("big.png"), 800, 600, 5);
    const std::vector<uint8_t> png = test::readFile(file("big.png"));
    std::vector<uint8_t> oversized = big;
    // Looks for the baseline frame header, marker FF C0, starting after the two bytes that open
    // the file. The bound keeps i + 8, the last byte changed, inside the data.
    for (size_t i = 2; i + 9 < oversized.size(); ++i) {
        if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) {
            // 12000 x 9000: over the picture limit.
            oversized[i + 5] = 9000 >> 8;
            // After the marker come two bytes of length and one of precision, then height and
            // width, each with the high byte first. 9000 is 0x2328, giving 0x23 and 0x28; 12000 is
            // 0x2EE0, giving 0x2E and 0xE0.
            oversized[i + 6] = 9000 & 0xFF;
            oversized[i + 7] = 12000 >> 8;
            oversized[i + 8] = 12000 & 0xFF;
            break;
        }
    }
    // Proves that a frame header was found and changed. Otherwise oversized.jpg would be an intact
    // picture, and its case would fail for a misleading reason.
    ASSERT_NE(oversized, big);
    // The formats differ in what they tolerate. A JPEG cut at three fifths of its data still
    // decodes, while a PNG is refused even when only its last 12 bytes are gone: the IEND chunk,
    // made of a length, a type and a checksum of four bytes each. whole.png is the undamaged
    // control.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {
        {"cut-in-data.jpg", std::vector<uint8_t>(big.begin(), big.begin() + big.size() * 3 / 5), true},
        {"cut-in-headers.jpg", std::vector<uint8_t>(big.begin(), big.begin() + 300), false},
        {"oversized.jpg", oversized, false},
        {"soi-only.jpg", std::vector<uint8_t>(big.begin(), big.begin() + 2), false},
        {"cut-in-data.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), false},
        {"cut-before-iend.png", std::vector<uint8_t>(png.begin(), png.end() - 12), false},
        {"whole.png", png, true},
    };
    const std::string scratch = file("expected.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        test::writeFile(path, c.bytes);
        // Each file is tried with the factory settings and with the fitted ones of files_[5],
        // since the settings help decide how a picture is converted.
        for (const PictureSettings& defaults : {FACTORY_SETTINGS, files_[5].defaults}) {
            const PreparedFile prepared = prepareBatchFile({path, defaults}, true);
            PictureList list;
            EXPECT_EQ(list.probeAndAdd(path, defaults), c.decodes);
            ASSERT_EQ(prepared.probed, c.decodes) << prepared.failure;
            if (!c.decodes) {
                // probeAndAdd only tells that a file was refused. The wording to expect comes from
                // loading it directly, and both must give the same text.
                Picture picture;
                EXPECT_FALSE(picture.Load(path, FORMAT_NONE));
                EXPECT_EQ(prepared.failure, picture.lastError());
                // A refused file added no row, so there is no row 0 to compare with.
                continue;
            }
            EXPECT_EQ(prepared.entry, list.row(0));
            ASSERT_TRUE(prepared.converted) << prepared.conversionError;
            EXPECT_TRUE(prepared.stream ==
                        test::expectedConversion(path, prepared.entry.settings, scratch));
        }
    }
}

// A JPEG or PNG that is area-averaged is converted without a buffer of the
// whole picture; one that is not (B-spline here) still gets one.
TEST_F(BatchTest, AreaAveragedFilesAreNeverHeldWhole) {
    // Same dimensions as big.jpg, so one figure for the whole picture serves all the cases.
    test::writePngFixture(file("big.png"), 1600, 1200, 5);
    PictureSettings bSpline = FACTORY_SETTINGS;
    bSpline.resampleMethod = RESAMPLE_BICUBIC;
    // Three bytes a pixel make 5,760,000 bytes. The cast comes first so that the product is
    // computed as size_t.
    const size_t whole = size_t(1600) * 1200 * 3;
    const struct {
        const char* name;
        PictureSettings settings;
        bool held;
    } cases[] = {
        {"big.jpg", FACTORY_SETTINGS, false},
        {"big.jpg", files_[5].defaults, false},
        {"big.png", FACTORY_SETTINGS, false},
        {"big.jpg", bSpline, true},
        {"big.png", bSpline, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.held ? ", B-spline" : ""));
        // The maximum is cleared before tracking starts and tracking ends right after the call, so
        // the allocations of the test itself and of earlier cases do not count.
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        const PreparedFile prepared = prepareBatchFile({file(c.name), c.settings}, true);
        test::gTrackAllocations = false;
        ASSERT_TRUE(prepared.converted) << prepared.failure << prepared.conversionError;
        // The figure is the largest single allocation, not the total. A held picture needs one
        // block of at least 5,760,000 bytes; an averaged one must stay below a quarter of that,
        // 1,440,000, which leaves room for rows and the output stream.
        if (c.held)
            EXPECT_GE(test::gLargestAllocation.load(), whole);
        else
            EXPECT_LT(test::gLargestAllocation.load(), whole / 4);
    }
}

// The run takes converted rows' streams from the caller and copies "OK!"
// rows itself; a stream the caller cannot make stops the run there, leaving
// nothing behind.
TEST_F(BatchTest, BuildRunWritesTheStreamsItIsGiven) {
    // The order fixes the row numbers used below: 0 and 2 are converted, and 1 is the "OK!" row
    // between them.
    PictureList list;
    list.probeAndAdd(file("portrait.png"), FACTORY_SETTINGS);
    list.probeAndAdd(file("ok.jpg"), FACTORY_SETTINGS);
    list.probeAndAdd(file("wide.jpg"), FACTORY_SETTINGS);
    // The image gets a folder of its own, so that an empty folder proves a failed run left neither
    // an image nor a temporary file.
    fs::create_directory(dir_.path() / "out");
    const std::string image = (dir_.path() / "out" / "show.gba").string();
    const std::string viewer = file("main.bin");
    test::writeFile(viewer, test::viewerStandIn(500));

    std::vector<int> asked;
    bool busy = false;
    test::FakeFrontEnd frontEnd(busy);
    frontEnd.output = image;
    BuildOptions options;
    options.viewerPath = viewer;
    options.convertedStream = [&](int row, const PictureEntry& entry, std::vector<uint8_t>& stream,
                                  std::string&) {
        asked.push_back(row);
        EXPECT_EQ(entry, list.row(row));
        // Length and content both depend on the row: row 0 gives 100 bytes of 'a' and row 2 gives
        // 102 bytes of 'c'. A stream that was swapped, cut or put in the wrong place therefore
        // shows in the image.
        stream.assign(size_t(100 + row), uint8_t('a' + row));
        return true;
    };
    ASSERT_EQ(runBuild(list, frontEnd, busy, options).outcome, BuildOutcome::Succeeded);
    EXPECT_EQ(asked, (std::vector<int>{0, 2}));
    const std::vector<uint8_t> bytes = test::readFile(image);
    const std::vector<uint8_t> ok = test::readFile(file("ok.jpg"));
    // The streams begin at 0x9000 and follow one another without padding: 100 bytes for row 0, the
    // whole of ok.jpg for row 1, then 102 bytes for row 2.
    ASSERT_EQ(bytes.size(), 0x9000u + 100 + ok.size() + 102);
    EXPECT_EQ(bytes[0x9000], 'a');
    EXPECT_TRUE(std::equal(ok.begin(), ok.end(), bytes.begin() + 0x9000 + 100));
    EXPECT_EQ(bytes.back(), 'c');

    // The image of the successful run has to go first, or the check for an empty folder would fail
    // whatever the next run does.
    fs::remove(image);
    options.convertedStream = [&](int row, const PictureEntry&, std::vector<uint8_t>& stream,
                                  std::string& error) {
        // The failure comes at the last row, after rows 0 and 1 have had their streams, so the run
        // has to clear away work it had already begun.
        if (row == 2) {
            error = "wide.jpg: no memory for the conversion";
            return false;
        }
        stream.assign(10, 1);
        return true;
    };
    BuildResult failed = runBuild(list, frontEnd, busy, options);
    EXPECT_EQ(failed.outcome, BuildOutcome::Failed);
    // The caller's text is passed on unchanged, without the path being added again.
    EXPECT_EQ(failed.message, "wide.jpg: no memory for the conversion");
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
    EXPECT_FALSE(busy);

    // An empty stream is no stream.
    options.convertedStream = [&](int, const PictureEntry&, std::vector<uint8_t>& stream,
                                  std::string&) {
        // Claims success but gives no bytes. The run must treat that as a failure at row 0, naming
        // that row's file.
        stream.clear();
        return true;
    };
    BuildResult empty = runBuild(list, frontEnd, busy, options);
    EXPECT_EQ(empty.outcome, BuildOutcome::Failed);
    EXPECT_EQ(empty.message, file("portrait.png") + ": the JPEG stream is empty");
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
}


// The probe reads each file through the file system it is given, so that
// every failure of that read is the file's failure, named as the build names
// it; nothing but the failing file is affected.
TEST_F(BatchTest, FileReadFailuresSkipThatFileWithTheReason) {
    using test::FileFault;
    using test::FileOp;
    const std::string wide = file("wide.jpg");
    // With a fault, the fake file system makes the named operation fail on wide.jpg, an intact
    // file that occurs once in files_. Without one, the failure is real: the file does not exist
    // or is a folder.
    struct Case {
        std::optional<FileFault> fault;
        std::string path, failure;
    } const cases[] = {
        {FileFault{FileOp::OpenRead, "wide.jpg"}, wide,
         wide + ": cannot be opened (Input/output error)"},
        {FileFault{FileOp::ReadLength, "wide.jpg"}, wide,
         wide + ": its length cannot be read (Input/output error)"},
        {FileFault{FileOp::Read, "wide.jpg"}, wide,
         wide + ": could not be read (Input/output error)"},
        {std::nullopt, file("missing.png"), file("missing.png") + ": cannot be opened (No such file or directory)"},
        {std::nullopt, file("folder.jpg"), file("folder.jpg") + ": cannot be opened (is a folder)"},
    };
    const std::vector<PreparedFile> healthy = prepare(1, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        // A new file system for each case, so that no fault carries over to the next.
        test::FakeFileSystem faulty;
        if (c.fault) faulty.fail(*c.fault);
        std::vector<PreparedFile> all;
        prepareBatch(
            files_, 1, true,
            [&](size_t, PreparedFile& prepared) {
                all.push_back(std::move(prepared));
                return true;
            },
            [&](const BatchFile& f, bool convert, unsigned threads) {
                return prepareBatchFile(f, convert, threads, faulty);
            });
        ASSERT_EQ(all.size(), files_.size());
        // An injected fault must really have been met. If the probe read the file some other way,
        // the fault would not fire and this would say so.
        EXPECT_EQ(faulty.faultFired(), c.fault.has_value());
        for (size_t i = 0; i < all.size(); ++i) {
            if (files_[i].path == c.path) {
                EXPECT_FALSE(all[i].probed);
                EXPECT_EQ(all[i].failure, c.failure);
                continue;
            }
            // The other entries must equal the run without faults, which includes the files that
            // fail there too.
            EXPECT_EQ(all[i].probed, healthy[i].probed) << files_[i].path;
            EXPECT_EQ(all[i].entry, healthy[i].entry);
            EXPECT_TRUE(all[i].stream == healthy[i].stream);
        }
    }
}

#ifdef __linux__
// Open files of this process on a spill file, whose name is already gone.
int openSpillHandles() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // On Linux the link of a deleted but still open file keeps its old path with a suffix, so
        // searching for the name still finds it. A link that cannot be read gives an empty path
        // instead of an exception and is not counted.
        std::error_code ignored;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.find("/_streams") != std::string::npos) ++count;
    }
    return count;
}
#endif

// Kept streams leave the prepared files' memory at once and come back to the
// build unchanged: the image is the one made from streams held in memory.
TEST_F(BatchTest, KeptStreamsGiveTheBuildTheSameImage) {
    fs::create_directory(dir_.path() / "out");
    const std::string viewer = file("main.bin");
    test::writeFile(viewer, test::viewerStandIn(700, 9));
    bool busy = false;
    // Runs one build with a new front end, so that the builds differ only in their rows, the image
    // path and where the streams come from.
    auto build = [&](const PictureList& list, const std::string& image,
                     const decltype(BuildOptions::convertedStream)& take) {
        test::FakeFrontEnd frontEnd(busy);
        frontEnd.output = image;
        BuildOptions options;
        options.viewerPath = viewer;
        options.convertedStream = take;
        return runBuild(list, frontEnd, busy, options);
    };

    PictureList list;
    std::vector<PreparedFile> held;
    prepareBatch(files_, 3, true, [&](size_t, PreparedFile& prepared) {
        // Failed files get no row, so they are left out of both containers. That keeps held[i] the
        // result for row i, which the callback below depends on.
        if (prepared.probed) {
            list.addProbed(prepared.entry);
            held.push_back(std::move(prepared));
        }
        return true;
    });
    const std::string inMemory = (dir_.path() / "out" / "memory.gba").string();
    BuildResult fromMemory = build(list, inMemory, [&](int row, const PictureEntry&,
                                                       std::vector<uint8_t>& stream, std::string&) {
        stream = held.at(size_t(row)).stream;
        return true;
    });
    ASSERT_EQ(fromMemory.outcome, BuildOutcome::Succeeded) << fromMemory.message;

    for (unsigned jobs : {1u, 2u, 16u}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        PictureList keptList;
        const std::string image = (dir_.path() / "out" / "kept.gba").string();
        {
            // Lives in an inner block so that it is destroyed before the folder's contents are
            // counted below.
            KeptStreams kept((dir_.path() / "out" / "_streams").string());
            std::string error;
            prepareBatch(files_, jobs, true, [&](size_t, PreparedFile& prepared) {
                if (!prepared.probed) return true;
                keptList.addProbed(prepared.entry);
                EXPECT_TRUE(kept.add(prepared, error)) << error;
                // A capacity of zero means the memory was given back; a stream that was merely
                // cleared would still hold its buffer.
                EXPECT_EQ(prepared.stream.capacity(), 0u) << "the stream stays in memory";
                return true;
            });
            // "OK!" rows are added too, although they have no stream, so that a row number means
            // the same in both.
            EXPECT_EQ(kept.rowCount(), keptList.rowCount());
            EXPECT_EQ(keptList.rows(), list.rows());
#ifdef __linux__
            EXPECT_EQ(openSpillHandles(), 2) << "written and read through two handles";
#endif
            BuildResult result = build(keptList, image, [&](int row, const PictureEntry&,
                                                            std::vector<uint8_t>& stream,
                                                            std::string& failure) {
                return kept.take(row, stream, failure);
            });
            ASSERT_EQ(result.outcome, BuildOutcome::Succeeded) << result.message;
#ifdef __linux__
            // The handles must be closed once the build has taken the last stream, while the
            // object itself still exists.
            EXPECT_EQ(openSpillHandles(), 0) << "the spill outlived its last stream";
#endif
            std::vector<uint8_t> stream;
            // A stream can be taken once. Asking again must fail with a reason that names the
            // spill file, rather than give stale or empty bytes.
            EXPECT_FALSE(kept.take(0, stream, error));
            EXPECT_EQ(error, (dir_.path() / "out" / "_streams").string() +
                                 ": could not be read (every stream was taken already)");
        }
        EXPECT_TRUE(test::readFile(image) == test::readFile(inMemory));
        // Removed so that each number of workers builds a new image and the count below finds just
        // memory.gba.
        fs::remove(image);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()), 1)
            << "only the image made from memory is left";
    }

    // A row whose conversion failed gives its reason when the build asks.
    KeptStreams kept((dir_.path() / "out" / "_streams").string());
    // A file that was probed but could not be converted. Adding it succeeds because its row
    // exists; the stored reason comes out of take when that row's stream is asked for.
    PreparedFile failed;
    failed.probed = true;
    failed.conversionError = "x.png: could not be raised to 24 bits per pixel";
    std::string error;
    ASSERT_TRUE(kept.add(failed, error));
    std::vector<uint8_t> stream;
    EXPECT_FALSE(kept.take(0, stream, error));
    EXPECT_EQ(error, "x.png: could not be raised to 24 bits per pixel");
    EXPECT_TRUE(fs::exists(dir_.path() / "out" / "memory.gba"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()), 1)
        << "no spill file for a batch without streams";
}

// Files whose headers declare large pictures, at 8 workers under a small
// budget: the files in work never hold more than the budget together, and
// every file is handed over in order.
TEST(BatchMemory, TheFilesInWorkHoldAtMostTheBudget) {
    test::ScratchDir dir;
    std::vector<BatchFile> files;
    std::map<std::string, uintmax_t> weight;
    const uint32_t sides[] = {1000, 2000, 500, 3000, 1500, 800, 2500, 1200, 600, 2200, 900, 1800};
    for (size_t i = 0; i < std::size(sides); ++i) {
        // A PNG header alone is all the estimate reads.
        std::vector<uint8_t> header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                       0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // Writes the side twice, as width and then height, with the high byte first: 1000 becomes
        // 0, 0, 3, 0xE8.
        for (int twice = 0; twice < 2; ++twice)
            for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(sides[i] >> shift));
        // The rest of the header: 8 bits a sample, colour type 2 (RGB), three zeros for
        // compression, filter and interlace, then four bytes in the place of the checksum.
        header.insert(header.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
        files.push_back({dir.file("p" + std::to_string(i) + ".png"), FACTORY_SETTINGS});
        test::writeFile(files.back().path, header);
        // The file has to be written first, since the estimate reads it. The last argument is
        // false to match the probing-only batch below.
        weight[files.back().path] =
            memoryInWork(estimatedDecode(files.back().path).memory, files.back().defaults, false);
        // Three bytes a pixel is the least a decoded RGB picture takes. If the header were not
        // understood and the weight came out near zero, the budget check below would prove
        // nothing.
        EXPECT_GE(weight[files.back().path], uintmax_t(sides[i]) * sides[i] * 3);
    }
    // The largest file (36 MB) fits, with room for one of 9 MB beside it; all
    // twelve hold 136 MB.
    const uintmax_t budget = 48'000'000;
    std::mutex mutex;
    uintmax_t inWork = 0, mostInWork = 0;
    // Decodes nothing; it adds the file's weight while the call lasts and records the highest sum
    // reached. The sleep is outside the lock, so that calls can overlap.
    const PrepareFunction prepare = [&](const BatchFile& file, bool, unsigned) {
        {
            std::lock_guard lock(mutex);
            inWork += weight[file.path];
            mostInWork = std::max(mostInWork, inWork);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        {
            std::lock_guard lock(mutex);
            // The weight is taken off before returning, because prepareBatch may start another
            // file as soon as this call ends, and both would then be counted.
            inWork -= weight[file.path];
        }
        PreparedFile prepared;
        // Reported as probed so that the result counts as a success; the path lets the order of
        // handing over be checked.
        prepared.probed = true;
        prepared.entry.path = file.path;
        return prepared;
    };
    std::vector<std::string> handedOver;
    prepareBatch(files, 8, false, [&](size_t, PreparedFile& prepared) {
        handedOver.push_back(prepared.entry.path);
        return true;
    }, prepare, budget);
    EXPECT_LE(mostInWork, budget);
    // files[3] has the largest side, 3000, so no file alone can exceed its weight. A higher sum
    // proves that at least two were in work at once, and that the budget was not kept simply by
    // running one at a time.
    EXPECT_GT(mostInWork, weight[files[3].path]) << "files that fit together were in work together";
    ASSERT_EQ(handedOver.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(handedOver[i], files[i].path);
}

}  // namespace
}  // namespace picarta
