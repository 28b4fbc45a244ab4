// Whole builds with one file operation failing: every operation a clean
// build of a few pictures makes ("OK!" rows copied, others read, converted
// and written) is failed in turn, once with no image at the output path and
// once with the user's previous image there, and both the window's way (the
// run converts each row as it reaches it) and the command line's (streams
// made ahead). Each time the run must say which file and what failed, leave
// no file of its own, leave the previous image as it was, clear busy, leave
// the list alone, and the next build must work. The window's probe, its
// previews, its view of a row as on the handheld and the screens written
// into a folder are put through the same: every call they make fails in
// turn.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "batch_conversion.h"
#include "decode_estimate.h"
#include "build_run.h"
#include "handheld_view.h"
#include "fake_file_system.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "preview.h"
#include "preview_cache.h"
#include "screen_conversion.h"
#include "screen_folder.h"
#include "test_support.h"
#include "viewer_program.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

using test::FakeFileSystem;
using test::FileCall;
using Op = test::FileOp;

// The reason a fault injected into the file system gives.
constexpr const char* INJECTED = "injected fault";

class QuietFrontEnd : public BuildFrontEnd {
public:
    std::optional<std::string> output;
    std::vector<std::string> messages;
    std::optional<std::string> askOutputPath() override { return output; }
    void setStatus(const std::string&) override {}
    void runPendingEvents() override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

Snapshot snapshot(const fs::path& folder) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? std::vector<uint8_t>{'<', 'd', '>'}
                                 : test::readFile(entry.path().string());
    return files;
}

// What a message says about the failed action.
const char* const ACTIONS[] = {"cannot be opened",      "could not be read",
                               "could not be written",  "could not be created",
                               "could not be deleted",  "its length cannot be read",
                               "not found!",            "could not be examined",
                               "cannot create files in this folder"};

// Whether `message` names the file of `call`, the image, or, for a file of
// the run's own in the output folder, that folder ("out: cannot create
// files in this folder (...)").
bool namesTheFile(const std::string& message, const std::string& path, const std::string& image,
                  const fs::path& folder) {
    if (message.find(path) != std::string::npos || message.find(image) != std::string::npos)
        return true;
    const std::string prefix = (folder / "").string();
    return path.rfind(prefix, 0) == 0 && message.rfind(folder.string() + ": ", 0) == 0;
}

// (previous image at the output path, streams made ahead as the command line does)
class FaultInjection : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        fs::create_directory(src_);
        fs::create_directory(out_);
        // Two rows go in unchanged, two are converted (a PNG and a JPEG
        // that is not a multiple of 16).
        const std::vector<std::string> paths = {jpeg("ok-240x160.jpg", 240, 160, 1),
                                                png("wide.png", 300, 120, 2),
                                                jpeg("ok-32x16.jpg", 32, 16, 3),
                                                jpeg("odd-100x75.jpg", 100, 75, 4)};
        list_.addSelectedFiles(paths, FACTORY_SETTINGS);
        ASSERT_EQ(list_.rowCount(), 4) << "the fixtures did not decode";
        ASSERT_EQ(list_.row(0).status, STATUS_OK);
        ASSERT_EQ(list_.row(1).status, STATUS_PROCESS);
        ASSERT_EQ(list_.row(2).status, STATUS_OK);
        ASSERT_EQ(list_.row(3).status, STATUS_PROCESS);
        test::writeFile(viewer_, test::viewerStandIn(3000, 7));
        options_.viewerPath = viewer_;
        frontEnd_.output = image_;
        if (std::get<0>(GetParam())) test::writeFile(image_, "the user's previous image");
        if (std::get<1>(GetParam())) {
            options_.convertedStream = [](int, const PictureEntry& entry,
                                          std::vector<uint8_t>& stream, std::string& error) {
                Picture picture;
                if (!picture.Load(entry.path, 0)) {
                    error = picture.lastError();
                    return false;
                }
                convertToScreen(picture, entry.settings);
                picture.SetJpegQuality(uint8_t(entry.settings.jpegQuality));
                if (!picture.SaveToMemory(stream, FORMAT_JPEG, entry.path)) {
                    error = picture.lastError();
                    return false;
                }
                return true;
            };
        }
    }

    std::string jpeg(const std::string& name, int w, int h, int seed) {
        std::string path = (src_ / name).string();
        test::writeJpegFixture(path, w, h, 90, seed);
        return path;
    }
    std::string png(const std::string& name, int w, int h, int seed) {
        std::string path = (src_ / name).string();
        test::writePngFixture(path, w, h, seed);
        return path;
    }

    BuildResult build(FileSystem& fileSystem) {
        options_.fileSystem = &fileSystem;
        frontEnd_.messages.clear();
        return runBuild(list_, frontEnd_, busy_, options_);
    }

    test::ScratchDir dir_;
    fs::path src_ = dir_.path() / "src";
    fs::path out_ = dir_.path() / "out";
    std::string image_ = (out_ / "show.gba").string();
    std::string viewer_ = (src_ / "main.bin").string();
    PictureList list_;
    bool busy_ = false;
    QuietFrontEnd frontEnd_;
    BuildOptions options_;
};

TEST_P(FaultInjection, EveryOperationFailingOnceLosesNothing) {
    const bool previousImage = std::get<0>(GetParam());
    const bool streamsAhead = std::get<1>(GetParam());
    const Snapshot outBefore = snapshot(out_);
    const Snapshot srcBefore = snapshot(src_);
    const std::vector<PictureEntry> rowsBefore = list_.rows();

    FakeFileSystem counting;
    BuildResult clean = build(counting);
    ASSERT_EQ(clean.outcome, BuildOutcome::Succeeded) << clean.message;
    const std::vector<uint8_t> cleanImage = test::readFile(image_);
    const std::vector<FileCall> calls = counting.calls();
    // Every kind of operation the build makes is among them.
    std::map<Op, int> kinds;
    for (const FileCall& call : calls) ++kinds[call.op];
    for (Op op : {Op::OpenRead, Op::Read, Op::ReadLength, Op::CloseRead, Op::CreateNew,
                  Op::Write, Op::CloseWrite, Op::Remove, Op::Rename, Op::Examine, Op::ReadLink}) {
        EXPECT_GT(kinds[op], 0) << test::fileOpName(op);
    }
    // Only an image that is there keeps its permission bits.
    EXPECT_EQ(kinds[Op::SetPermissions], previousImage ? 1 : 0);
    // Each source is read through the interface: copied ones in chunks,
    // converted ones whole, by their length, to be decoded from memory;
    // with streams handed over, the run does not read converted sources.
    // Each is examined once when there is an image it might be.
    for (const PictureEntry& row : rowsBefore) {
        SCOPED_TRACE(row.path);
        std::map<Op, int> onSource;
        for (const FileCall& call : calls)
            if (call.path == row.path) ++onSource[call.op];
        EXPECT_EQ(onSource[Op::Examine], previousImage ? 1 : 0);
        onSource.erase(Op::Examine);
        const bool converted = row.status != STATUS_OK;
        if (converted && streamsAhead) {
            EXPECT_TRUE(onSource.empty());
            continue;
        }
        EXPECT_EQ(onSource[Op::OpenRead], 1);
        EXPECT_GT(onSource[Op::Read], 0);
        EXPECT_EQ(onSource[Op::ReadLength], converted ? 1 : 0);
        EXPECT_EQ(onSource[Op::CloseRead], 1);
    }

    int failed = 0, tolerated = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const FileCall& call = calls[i];
        SCOPED_TRACE("operation " + std::to_string(i) + " of " + std::to_string(calls.size()) +
                     ": " + test::fileOpName(call.op) + " " + call.path);
        // Each run starts from the folder as the user left it.
        fs::remove_all(out_);
        fs::create_directory(out_);
        if (previousImage) test::writeFile(image_, "the user's previous image");

        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        BuildResult result = build(faulty);
        EXPECT_FALSE(busy_);
        EXPECT_EQ(list_.rows(), rowsBefore);
        EXPECT_EQ(snapshot(src_), srcBefore);
        // The same operations up to the failing one: the fault hit the
        // operation it was meant for.
        const std::vector<FileCall> made = faulty.calls();
        ASSERT_GT(made.size(), i);
        EXPECT_EQ(made[i].op, call.op);
        EXPECT_EQ(made[i].path, call.path);

        if (result.outcome == BuildOutcome::Succeeded) {
            // Only a failure that loses nothing may pass unreported, and the
            // image must then be the whole image.
            ++tolerated;
            EXPECT_EQ(call.op, Op::CloseRead);
            EXPECT_EQ(test::readFile(image_), cleanImage);
            Snapshot after = snapshot(out_);
            EXPECT_EQ(after.size(), 1u);
        } else {
            ++failed;
            EXPECT_EQ(result.outcome, BuildOutcome::Failed);
            EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{result.message});
            // It names the file: the one operated on, or the image when the
            // operation was on the image's temporary file.
            EXPECT_TRUE(namesTheFile(result.message, call.path, image_, out_)) << result.message;
            bool namesAction = false;
            for (const char* action : ACTIONS)
                namesAction = namesAction || result.message.find(action) != std::string::npos;
            EXPECT_TRUE(namesAction) << result.message;
            // No temporary file, no partial image, the previous image as it was.
            EXPECT_EQ(snapshot(out_), outBefore) << result.message;
        }

        // The next build, with nothing failing, makes the same image.
        FakeFileSystem healthy;
        BuildResult again = build(healthy);
        EXPECT_EQ(again.outcome, BuildOutcome::Succeeded) << again.message;
        EXPECT_EQ(test::readFile(image_), cleanImage);
    }
    std::printf("fault injection (%s, %s): %zu operations, %d refused with a message, %d harmless\n",
                previousImage ? "previous image present" : "no previous image",
                streamsAhead ? "streams made ahead" : "converted during the run", calls.size(),
                failed, tolerated);
    EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(OutputFile, FaultInjection,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Present" : "Absent") +
                                    (std::get<1>(info.param) ? "StreamsAhead" : "ConvertedInRun");
                         });

// The command line's whole way with one file operation failing: every source
// read by the probe, the file the streams wait in and the build. A source
// that cannot be read is skipped with a warning naming it and what failed;
// any other failure stops before or during the build with a message naming
// the file and what failed. Either way the output folder ends as it was, or
// holds the whole image of the pictures that could be read.
class CommandLineFaults : public FaultInjection {
protected:
    struct Outcome {
        std::vector<std::string> skipped;
        // The output or the viewer was refused, or the streams could not be
        // kept: no build.
        std::string keepError;
        BuildResult result;
    };

    // What cli/main.cpp does, on `fileSystem`: the output planned and the
    // viewer program read before any picture, the probe, the build; the
    // kept streams are gone when it returns.
    Outcome commandLine(FileSystem& fileSystem) {
        Outcome outcome;
        std::vector<BatchFile> files;
        std::vector<BuildInput> inputs;
        for (const PictureEntry& row : list_.rows()) {
            files.push_back({row.path, FACTORY_SETTINGS});
            inputs.push_back({row.path, "picture"});
        }
        inputs.push_back({viewer_, "viewer program"});
        OutputPlan plan;
        OutputRefusal refusal = OutputRefusal::None;
        std::vector<uint8_t> viewer;
        if (!planOutput(fileSystem, image_, inputs, plan, refusal, outcome.keepError) ||
            !readViewerProgram(fileSystem, viewer_, viewer, outcome.keepError))
            return outcome;
        PictureList list;
        KeptStreams kept((out_ / "_streams").string(), fileSystem);
        kept.setFailureWording([&](bool creating, const std::string& reason) {
            return creating ? plan.cannotCreate(reason, 0) : plan.cannotWrite(reason, 0);
        });
        prepareBatch(
            files, 1, true,
            [&](size_t, PreparedFile& prepared) {
                if (!prepared.probed) {
                    outcome.skipped.push_back(prepared.failure);
                    return true;
                }
                list.addProbed(prepared.entry);
                return kept.add(prepared, outcome.keepError);
            },
            [&](const BatchFile& file, bool convert, unsigned threads) {
                return prepareBatchFile(file, convert, threads, fileSystem);
            });
        if (!outcome.keepError.empty()) return outcome;
        BuildOptions options = options_;
        options.fileSystem = &fileSystem;
        options.convertedStream = [&](int row, const PictureEntry&, std::vector<uint8_t>& stream,
                                      std::string& error) { return kept.take(row, stream, error); };
        frontEnd_.messages.clear();
        outcome.result = runBuild(list, frontEnd_, busy_, options);
        return outcome;
    }

    static bool namesAction(const std::string& message) {
        for (const char* action : ACTIONS)
            if (message.find(action) != std::string::npos) return true;
        return false;
    }
};

TEST_P(CommandLineFaults, EveryOperationFailingOnceLosesNothing) {
    const bool previousImage = std::get<0>(GetParam());
    const Snapshot outBefore = snapshot(out_);
    const Snapshot srcBefore = snapshot(src_);
    const std::string spill = (out_ / "_streams").string();

    FakeFileSystem counting;
    Outcome clean = commandLine(counting);
    ASSERT_TRUE(clean.skipped.empty() && clean.keepError.empty());
    ASSERT_EQ(clean.result.outcome, BuildOutcome::Succeeded) << clean.result.message;
    EXPECT_EQ(snapshot(out_).size(), 1u) << "the image alone is left";
    const std::vector<uint8_t> cleanImage = test::readFile(image_);
    const std::vector<FileCall> calls = counting.calls();
    std::map<Op, int> spillCalls;
    for (const FileCall& call : calls)
        if (call.path == spill) ++spillCalls[call.op];
    // Created, opened again for reading back, its name removed at once, two
    // streams written and read.
    EXPECT_EQ(spillCalls[Op::CreateNew], 1);
    EXPECT_EQ(spillCalls[Op::OpenRead], 1);
#ifdef _WIN32
    // Windows cannot remove an open file's name: it is removed again, and
    // then for good, when the spill is dropped.
    EXPECT_EQ(spillCalls[Op::Remove], 2);
#else
    EXPECT_EQ(spillCalls[Op::Remove], 1);
#endif
    EXPECT_EQ(spillCalls[Op::Write], 2);
    EXPECT_EQ(spillCalls[Op::Read], 2);

    int skipped = 0, stopped = 0, failed = 0, tolerated = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const FileCall& call = calls[i];
        SCOPED_TRACE("operation " + std::to_string(i) + " of " + std::to_string(calls.size()) +
                     ": " + test::fileOpName(call.op) + " " + call.path);
        fs::remove_all(out_);
        fs::create_directory(out_);
        if (previousImage) test::writeFile(image_, "the user's previous image");

        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        Outcome outcome = commandLine(faulty);
        EXPECT_FALSE(busy_);
        EXPECT_EQ(snapshot(src_), srcBefore);
        const std::vector<FileCall> made = faulty.calls();
        ASSERT_GT(made.size(), i);
        EXPECT_EQ(made[i].op, call.op);
        EXPECT_EQ(made[i].path, call.path);

        if (!outcome.skipped.empty()) {
            // A source that could not be read: that picture is left out.
            ++skipped;
            ASSERT_EQ(outcome.skipped.size(), 1u);
            EXPECT_EQ(outcome.skipped[0].rfind(call.path + ": ", 0), 0u) << outcome.skipped[0];
            EXPECT_TRUE(namesAction(outcome.skipped[0])) << outcome.skipped[0];
            EXPECT_EQ(outcome.result.outcome, BuildOutcome::Succeeded) << outcome.result.message;
            EXPECT_EQ(test::streamsOf(test::readFile(image_)).size(), 3u);
            EXPECT_EQ(snapshot(out_).size(), 1u);
        } else if (!outcome.keepError.empty()) {
            ++stopped;
            EXPECT_TRUE(namesTheFile(outcome.keepError, call.path, image_, out_)) << outcome.keepError;
            EXPECT_TRUE(namesAction(outcome.keepError)) << outcome.keepError;
            EXPECT_EQ(snapshot(out_), outBefore) << outcome.keepError;
        } else if (outcome.result.outcome == BuildOutcome::Succeeded) {
            // Only a failure that loses nothing may pass unreported: a close
            // after everything was read (the spill's own close comes after
            // the build has read every stream back whole), or the spill's
            // name, which then goes when the spill does.
            ++tolerated;
            EXPECT_TRUE(call.op == Op::CloseRead ||
                        (call.path == spill && (call.op == Op::CloseWrite || call.op == Op::Remove)));
            EXPECT_EQ(test::readFile(image_), cleanImage);
            EXPECT_EQ(snapshot(out_).size(), 1u);
        } else {
            ++failed;
            const std::string& message = outcome.result.message;
            EXPECT_EQ(outcome.result.outcome, BuildOutcome::Failed);
            EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{message});
            EXPECT_TRUE(namesTheFile(message, call.path, image_, out_)) << message;
            EXPECT_TRUE(namesAction(message)) << message;
            EXPECT_EQ(snapshot(out_), outBefore) << message;
        }

        FakeFileSystem healthy;
        Outcome again = commandLine(healthy);
        EXPECT_EQ(again.result.outcome, BuildOutcome::Succeeded) << again.result.message;
        EXPECT_EQ(test::readFile(image_), cleanImage);
    }
    std::printf("command line faults (%s): %zu operations, %d sources skipped, %d stopped before "
                "the build, %d builds refused, %d harmless\n",
                previousImage ? "previous image present" : "no previous image", calls.size(),
                skipped, stopped, failed, tolerated);
    EXPECT_GT(skipped, 0);
    EXPECT_GT(stopped, 0);
    EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(OutputFile, CommandLineFaults,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(true)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Present" : "Absent");
                         });

// The window's probe with one file operation failing: a file that cannot
// be read is left out of the list and nothing else is; a failure while the
// batch weighs its files only changes the order the work is done in, never
// the rows.
TEST(ProbeFaults, EveryOperationFailingOnceLeavesOutThatFileAlone) {
    test::ScratchDir dir;
    const std::vector<std::string> paths = {dir.file("ok-240x160.jpg"), dir.file("wide.png"),
                                            dir.file("odd-100x75.jpg")};
    test::writeJpegFixture(paths[0], 240, 160, 90, 1);
    test::writePngFixture(paths[1], 300, 120, 2);
    test::writeJpegFixture(paths[2], 100, 75, 90, 3);

    // One job: each file is measured and read whole, on its own, and nothing
    // is weighed first.
    FakeFileSystem counting;
    PictureList clean(counting);
    clean.addSelectedFiles(paths, FACTORY_SETTINGS);
    ASSERT_EQ(clean.rowCount(), 3);
    const std::vector<FileCall> calls = counting.calls();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::map<Op, int> onFile;
        for (const FileCall& call : calls)
            if (call.path == path) ++onFile[call.op];
        EXPECT_EQ(onFile[Op::OpenRead], 2);
        EXPECT_EQ(onFile[Op::ReadLength], 2);
        EXPECT_EQ(onFile[Op::CloseRead], 2);
        EXPECT_GT(onFile[Op::Read], 0);
    }
    // Several jobs: the files are weighed first from their heads, on the
    // calling thread, before any worker starts.
    FakeFileSystem weighing;
    for (const std::string& path : paths) estimatedDecode(weighing, path);
    const std::vector<FileCall> weighingCalls = weighing.calls();
    FakeFileSystem countingOnJobs;
    PictureList cleanOnJobs(countingOnJobs);
    cleanOnJobs.addSelectedFiles(paths, FACTORY_SETTINGS, {}, 2);
    EXPECT_EQ(cleanOnJobs.rows(), clean.rows());
    const std::vector<FileCall> callsOnJobs = countingOnJobs.calls();
    ASSERT_GT(callsOnJobs.size(), weighingCalls.size());
    for (size_t i = 0; i < weighingCalls.size(); ++i) {
        EXPECT_EQ(callsOnJobs[i].op, weighingCalls[i].op) << i;
        EXPECT_EQ(callsOnJobs[i].path, weighingCalls[i].path) << i;
    }

    int leftOut = 0, harmless = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const FileCall& call = calls[i];
        SCOPED_TRACE("operation " + std::to_string(i) + " of " + std::to_string(calls.size()) +
                     ": " + test::fileOpName(call.op) + " " + call.path);
        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        PictureList list(faulty);
        list.addSelectedFiles(paths, FACTORY_SETTINGS);
        EXPECT_TRUE(faulty.faultFired());
        std::vector<PictureEntry> expected;
        for (const PictureEntry& row : clean.rows())
            if (row.path != call.path) expected.push_back(row);
        if (list.rows() == clean.rows()) {
            ++harmless;
            EXPECT_EQ(call.op, Op::CloseRead);
        } else {
            ++leftOut;
            EXPECT_EQ(list.rows(), expected);
        }
        EXPECT_EQ(list.currentRow(), list.rowCount() - 1);
    }
    for (size_t i = 0; i < weighingCalls.size(); ++i) {
        SCOPED_TRACE("weighing operation " + std::to_string(i) + ": " +
                     test::fileOpName(weighingCalls[i].op) + " " + weighingCalls[i].path);
        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        PictureList list(faulty);
        list.addSelectedFiles(paths, FACTORY_SETTINGS, {}, 2);
        EXPECT_TRUE(faulty.faultFired());
        EXPECT_EQ(list.rows(), clean.rows());
        ++harmless;
    }
    std::printf("probe faults: %zu operations, %d files left out, %d harmless\n",
                calls.size() + weighingCalls.size(), leftOut, harmless);
    EXPECT_GT(leftOut, 0);
    EXPECT_GT(harmless, 0);
}

// The preview with one file operation failing: an empty preview (the summary
// all 0, no pictures), the same preview when nothing is lost, never half a
// one; a file that cannot be examined gets no stamp, so nothing is kept for
// it or given out for it.
TEST(PreviewFaults, EveryOperationFailingOnceGivesNoPreviewOrTheWholeOne) {
    test::ScratchDir dir;
    const std::string path = dir.file("wide.png");
    test::writePngFixture(path, 300, 120, 2);
    PictureSettings settings = FACTORY_SETTINGS;

    FakeFileSystem counting;
    const PreviewPictures clean = makePreview(path, settings, 1, counting);
    ASSERT_TRUE(clean.source.IsValid() && clean.destination.IsValid());
    ASSERT_EQ(clean.summary.sourceWidth, 300u);
    const std::vector<FileCall> calls = counting.calls();
    std::map<Op, int> kinds;
    for (const FileCall& call : calls) {
        EXPECT_EQ(call.path, path);
        ++kinds[call.op];
    }
    EXPECT_EQ(kinds[Op::OpenRead], 1);
    EXPECT_EQ(kinds[Op::ReadLength], 1);
    EXPECT_GT(kinds[Op::Read], 0);
    EXPECT_EQ(kinds[Op::CloseRead], 1);

    int empty = 0, whole = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i) + ": " + test::fileOpName(calls[i].op));
        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        const PreviewPictures preview = makePreview(path, settings, 1, faulty);
        EXPECT_TRUE(faulty.faultFired());
        if (calls[i].op == Op::CloseRead) {
            ++whole;
            EXPECT_EQ(preview.summary, clean.summary);
            EXPECT_EQ(preview.destination.raster().pixels, clean.destination.raster().pixels);
        } else {
            ++empty;
            EXPECT_EQ(preview.summary, PreviewSummary{});
            EXPECT_FALSE(preview.source.IsValid());
            EXPECT_FALSE(preview.destination.IsValid());
        }
    }
    EXPECT_GT(empty, 0);
    EXPECT_EQ(whole, 1);

    // The stamp: examined once; when that fails there is none, and a cache
    // that cannot examine the file keeps nothing for it.
    FakeFileSystem examined;
    const std::optional<FileStamp> stamp = fileStampOf(path, examined);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->length, test::readFile(path).size());
    ASSERT_EQ(examined.calls().size(), 1u);
    EXPECT_EQ(examined.calls()[0].op, Op::Examine);
    FakeFileSystem unexamined;
    unexamined.fail({Op::Examine, "wide.png"});
    EXPECT_EQ(fileStampOf(path, unexamined), std::nullopt);
    unexamined.fail({Op::Examine, "wide.png"});
    PreviewCache cache(PREVIEW_CACHE_BYTES, unexamined);
    Picture decoded;
    ASSERT_TRUE(decoded.Load(path, FORMAT_NONE));
    cache.keepDecoded(path, stamp->length, settings, std::move(decoded));
    EXPECT_TRUE(unexamined.faultFired());
    EXPECT_EQ(cache.previewsKept(), 0u);
}

// The handheld's view of an "OK!" row, whose own file it reads, with one
// file operation failing: no screen or the whole one.
TEST(HandheldViewFaults, EveryOperationFailingOnceGivesNoScreenOrTheWholeOne) {
    test::ScratchDir dir;
    PictureEntry row;
    row.path = dir.file("ok-240x160.jpg");
    row.status = STATUS_OK;
    test::writeJpegFixture(row.path, 240, 160, 90, 1);

    FakeFileSystem counting;
    const HandheldScreen clean = handheldScreenOfRow(row, Picture{}, 0, counting);
    ASSERT_EQ(clean.size(), size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    const std::vector<FileCall> calls = counting.calls();
    ASSERT_FALSE(calls.empty());
    int empty = 0, whole = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i) + ": " + test::fileOpName(calls[i].op));
        EXPECT_EQ(calls[i].path, row.path);
        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        const HandheldScreen screen = handheldScreenOfRow(row, Picture{}, 0, faulty);
        EXPECT_TRUE(faulty.faultFired());
        if (calls[i].op == Op::CloseRead) {
            ++whole;
            EXPECT_EQ(screen, clean);
        } else {
            ++empty;
            EXPECT_TRUE(screen.empty());
        }
    }
    EXPECT_GT(empty, 0);
    EXPECT_EQ(whole, 1);
}

// The screens of an image written into a folder that is made for them, with
// one file operation failing: the run fails saying what failed, and only
// whole screens, each as a clean run writes it, are left; no temporary file.
TEST(ScreenFaults, EveryOperationFailingOnceLeavesOnlyWholeScreens) {
    test::ScratchDir dir;
    const std::vector<uint8_t> image = test::assembleCartridge(
        test::viewerStandIn(3000),
        {test::jpegFixtureBytes(240, 160, test::JpegCoding::baseline, 85, 1),
         test::jpegFixtureBytes(100, 60, test::JpegCoding::grey, 85, 2)});
    const std::string shots = dir.file("shots");
    ScreenFolder folder;
    OutputRefusal refusal = OutputRefusal::None;
    std::string error;
    ASSERT_TRUE(planScreenFolder(realFileSystem(), shots, 2, {}, folder, refusal, error)) << error;
    ASSERT_TRUE(folder.create);

    FakeFileSystem counting;
    uint32_t written = 0;
    ASSERT_TRUE(writeScreens(counting, folder, image, {}, {}, written, error)) << error;
    ASSERT_EQ(written, 2u);
    const Snapshot clean = snapshot(shots);
    ASSERT_EQ(clean.size(), 2u);
    const std::vector<FileCall> calls = counting.calls();
    std::map<Op, int> kinds;
    for (const FileCall& call : calls) ++kinds[call.op];
    EXPECT_EQ(kinds[Op::CreateFolder], 1);
    EXPECT_EQ(kinds[Op::CreateNew], 2);
    EXPECT_EQ(kinds[Op::Rename], 2);

    std::map<uint32_t, int> screensLeft;
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i) + ": " + test::fileOpName(calls[i].op) +
                     " " + calls[i].path);
        fs::remove_all(shots);
        FakeFileSystem faulty;
        faulty.failCall(i, INJECTED);
        EXPECT_FALSE(writeScreens(faulty, folder, image, {}, {}, written, error));
        EXPECT_TRUE(faulty.faultFired());
        EXPECT_NE(error.find(INJECTED), std::string::npos) << error;
        EXPECT_EQ(error.rfind(dir.path().string(), 0), 0u) << error;
        ++screensLeft[written];
        if (!fs::exists(shots)) {
            EXPECT_EQ(written, 0u);
            continue;
        }
        const Snapshot left = snapshot(shots);
        EXPECT_EQ(left.size(), size_t(written)) << "a temporary or half-written file is left";
        for (const auto& [name, bytes] : left) {
            ASSERT_EQ(clean.count(name), 1u) << name;
            EXPECT_EQ(bytes, clean.at(name)) << name;
        }
    }
    std::printf("screen faults: %zu operations, each failing the run: %d left no screen, %d one\n",
                calls.size(), screensLeft[0], screensLeft[1]);
    // Failures before the first screen, and after it.
    EXPECT_GT(screensLeft[0], 0);
    EXPECT_GT(screensLeft[1], 0);
}

// A real full disk: a 192 KiB tmpfs that holds the streams but not the
// image as well. Needs the right to mount (root, outside a locked-down
// container); skipped with the reason otherwise.
TEST(DiskFull, SmallFilesystemRefusesTheBuildAndKeepsThePreviousImage) {
#ifndef __linux__
    GTEST_SKIP() << "a small file system to fill is a Linux tmpfs mount";
#else
    test::ScratchDir dir;
    const fs::path src = dir.path() / "src", small = dir.path() / "small";
    fs::create_directory(src);
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=192k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{small.string()};

    // About 120 KiB of JPEG that goes in unchanged, so the stream fits and
    // the image (viewer area, table and stream) does not.
    const std::string big = (src / "big-240x160.jpg").string();
    test::writeJpegFixture(big, 240, 160, 95, 5, 110 * 1024);
    const std::string converted = (src / "wide.png").string();
    test::writePngFixture(converted, 300, 120, 6);
    PictureList list;
    list.addSelectedFiles({big, converted}, FACTORY_SETTINGS);
    ASSERT_EQ(list.rowCount(), 2);
    const std::string viewer = (src / "main.bin").string();
    test::writeFile(viewer, test::viewerStandIn(2000, 0));
    const std::string image = (small / "show.gba").string();
    test::writeFile(image, "the user's previous image");
    const Snapshot before = snapshot(small);

    QuietFrontEnd frontEnd;
    BuildOptions options;
    options.viewerPath = viewer;
    bool busy = false;
    // The same image where there is room, for the size the message names.
    frontEnd.output = (src / "roomy.gba").string();
    ASSERT_EQ(runBuild(list, frontEnd, busy, options).outcome, BuildOutcome::Succeeded);
    const uint64_t needed = fs::file_size(src / "roomy.gba");
    frontEnd.output = image;
    BuildResult result = runBuild(list, frontEnd, busy, options);
    std::printf("disk full: %s\n", result.message.c_str());
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_EQ(result.message, small.string() + ": no space left on the disk for show.gba (needs about " +
                                  roughSize(needed) + ")");
    EXPECT_FALSE(busy);
    EXPECT_EQ(snapshot(small), before);
#endif
}

}  // namespace
}  // namespace picarta
