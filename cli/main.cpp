// picarta-build: the cartridge build for scripts, makefiles and machines
// without a display. It runs the same build as the window, so the same
// pictures and settings give the same image.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch_conversion.h"
#include "build_run.h"
#include "command_line.h"
#include "console.h"
#include "console_io.h"
#include "output_plan.h"
#include "picture.h"
#include "picture_list.h"
#include "picture_lists.h"
#include "screen_folder.h"
#include "stop_signals.h"
#include "system_folders.h"
#include "system_memory.h"
#include "thread_shares.h"
#include "viewer_location.h"
#include "viewer_program.h"

namespace picarta::cli {

namespace {

constexpr const char* PROGRAM = "picarta-build";
constexpr const char* STANDARD_OUTPUT = "standard output";
constexpr const char* STRICT_STOP = "--strict: stopped at the warning above; nothing was written";

// The run's steps as shares of its time: the probe, which decodes every file
// and makes the converted streams, is nearly all of it; the build's first
// pass (the streams into their temporary files), its second (the image) and
// the screens, when they are asked for, share the rest.
struct Shares {
    double probe, firstPass, secondPass;  // the screens take what is left
    double build() const { return probe + firstPass + secondPass; }
};
constexpr Shares IMAGE_ONLY{0.94, 0.03, 0.03};
constexpr Shares WITH_SCREENS{0.90, 0.03, 0.03};

enum ExitStatus { BUILT = 0, FAILED = 1, USAGE = 2 };

// The build's side of the console: progress, the status texts, the lines of
// --verbose, and a stop asked for by a signal.
class ConsoleFrontEnd final : public BuildFrontEnd {
public:
    ConsoleFrontEnd(Console& console, const Shares& shares, std::string output,
                    std::string imageName, bool verbose)
        : console_(console),
          shares_(shares),
          output_(std::move(output)),
          imageName_(std::move(imageName)),
          verbose_(verbose) {}

    std::optional<std::string> askOutputPath() override { return output_; }
    void setStatus(const std::string& text) override { console_.status(text); }
    void runPendingEvents() override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool stopRequested() override { return stopSignal() != 0; }

    void rowStarted(int row, int rowCount, const std::string& path) override {
        console_.progress(shares_.probe + shares_.firstPass * row / rowCount, rowCount, path);
    }
    void streamMade(int row, int rowCount, bool copied, uint64_t bytes) override {
        if (verbose_ && list != nullptr) {
            console_.message("picture " + std::to_string(row + 1) + ": " + list->row(row).path +
                             (copied ? ": copied, " : ": converted, ") + std::to_string(bytes) +
                             " bytes");
        }
        console_.progress(shares_.probe + shares_.firstPass * (row + 1) / rowCount, rowCount,
                          list != nullptr ? list->row(row).path : "");
    }
    void streamWritten(int row, int rowCount) override {
        console_.progress(
            shares_.probe + shares_.firstPass + shares_.secondPass * (row + 1) / rowCount,
            rowCount, imageName_);
    }

    const PictureList* list = nullptr;
    std::vector<std::string> messages;

private:
    Console& console_;
    const Shares& shares_;
    std::string output_;
    std::string imageName_;
    bool verbose_;
};

// A path as one field of a --list line: tabs, line ends and backslashes
// would break the line apart, so they are written as \t, \n, \r and \\.
std::string listField(const std::string& text) {
    std::string field;
    field.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t': field += "\\t"; break;
            case '\n': field += "\\n"; break;
            case '\r': field += "\\r"; break;
            case '\\': field += "\\\\"; break;
            default: field += c;
        }
    }
    return field;
}

bool printRow(const PictureEntry& row) {
    const PictureSettings& s = row.settings;
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%u\t%u\t%u\n", listField(row.path).c_str(),
                row.sizeText.c_str(), row.widthText.c_str(), row.heightText.c_str(),
                row.formatLabel.c_str(), row.status.c_str(), resizeName(s.resizeType),
                resampleName(s.resampleMethod), s.jpegQuality, s.gammaStep, s.rotate);
    // Each row as soon as it is known, for whoever reads the other end.
    return std::fflush(stdout) == 0;
}

std::string standardOutputFailure(const std::string& reason) {
    return std::string(STANDARD_OUTPUT) + ": could not be written (" + reason + ")";
}

// --help and --version: their text, or a failure when it cannot be written.
int printText(Console& console, const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        console.message(standardOutputFailure(std::strerror(errno)));
        return FAILED;
    }
    return BUILT;
}

// The operands with every --files-from list read in its place.
bool expandLists(const CommandLine& line, std::vector<BatchFile>& files,
                 std::vector<std::string>& listFiles, std::string& error) {
    for (const PictureOperand& operand : line.pictures) {
        if (!operand.isList) {
            files.push_back({operand.path, operand.defaults});
            continue;
        }
        std::vector<std::string> paths;
        if (!readPictureList(operand.path, line.nullSeparated, paths, error)) return false;
        if (operand.path != "-") listFiles.push_back(operand.path);
        for (std::string& path : paths) files.push_back({std::move(path), operand.defaults});
    }
    return true;
}

// The files the run reads, which nothing it writes may replace.
std::vector<BuildInput> buildInputs(const std::vector<BatchFile>& files,
                                    const std::vector<std::string>& listFiles,
                                    const std::string& viewer) {
    std::vector<BuildInput> inputs;
    inputs.reserve(files.size() + listFiles.size() + 1);
    for (const BatchFile& file : files) inputs.push_back({file.path, "picture"});
    for (const std::string& list : listFiles) inputs.push_back({list, "list of pictures"});
    inputs.push_back({viewer, "viewer program"});
    return inputs;
}

// Where the image goes, checked before any work. Standard output takes the
// image once it is whole; meanwhile it is built in the system's temporary
// folder.
int planImage(const CommandLine& line, const std::vector<BuildInput>& inputs, OutputPlan& plan,
              std::string& error) {
    if (line.output == "-") {
        if (isTerminal(StandardStream::Output)) {
            error = "standard output is a terminal; send the image to a file or a pipe, or give -o FILE";
            return USAGE;
        }
        return planStreamOutput(realFileSystem(), STANDARD_OUTPUT, temporaryFolder(), plan, error)
                   ? BUILT
                   : FAILED;
    }
    OutputRefusal refusal = OutputRefusal::None;
    if (planOutput(realFileSystem(), line.output, inputs, plan, refusal, error)) return BUILT;
    return refusal == OutputRefusal::IsAnInput ? USAGE : FAILED;
}

// The image built into a file, read back for its screens.
bool readImage(const OutputPlan& plan, std::vector<uint8_t>& bytes, std::string& error) {
    std::string reason;
    std::unique_ptr<ReadableFile> file = realFileSystem().openRead(plan.targetPath, reason);
    uint64_t length = 0;
    bool read = file && file->length(length, reason);
    if (read) {
        bytes.resize(size_t(length));
        size_t filled = 0;
        read = readInto(*file, bytes, filled, reason) && file->close(reason);
        if (read && filled != bytes.size()) {
            read = false;
            reason = "it was cut short meanwhile";
        }
    }
    if (!read) error = plan.imagePath + ": could not be read back for its screens (" + reason + ")";
    return read;
}

// One run of the program; the caller ends it by the stop signal if one came.
// Everything the run made is gone when this returns.
int run(const std::vector<std::string>& args) {
    Console console(false, false);
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        console.message(error + " (see --help)");
        return USAGE;
    }
    if (line.help) return printText(console, USAGE_TEXT);
    if (line.version) return printText(console, std::string(PROGRAM) + " " + PICARTA_VERSION + "\n");

    catchStopSignals();
    std::vector<BatchFile> files;
    std::vector<std::string> listFiles;
    if (!expandLists(line, files, listFiles, error)) {
        console.message(error);
        return USAGE;
    }
    if (files.empty()) {
        console.message("no picture files given (the lists are empty)");
        return USAGE;
    }
    const std::string viewer = line.viewer.empty() ? defaultViewerPath() : line.viewer;
    OutputPlan plan;
    ScreenFolder screenFolder;
    if (!line.list) {
        std::vector<BuildInput> inputs = buildInputs(files, listFiles, viewer);
        if (const int status = planImage(line, inputs, plan, error); status != BUILT) {
            console.message(error);
            return status;
        }
        if (!line.screens.empty()) {
            // An image there now may be one of the screens' names.
            if (line.output != "-") inputs.push_back({line.output, "cartridge image"});
            OutputRefusal refusal = OutputRefusal::None;
            const uint32_t pictures = uint32_t(std::min<size_t>(files.size(), MAX_PICTURES));
            if (!planScreenFolder(realFileSystem(), line.screens, pictures, inputs, screenFolder,
                                  refusal, error)) {
                console.message(error);
                return refusal == OutputRefusal::IsAnInput ? USAGE : FAILED;
            }
        }
        // A viewer that will not do is told now, not after every picture is made.
        std::vector<uint8_t> viewerBytes;
        if (!readViewerProgram(realFileSystem(), viewer, viewerBytes, error)) {
            console.message(error);
            return FAILED;
        }
    }
    if (stopSignal() != 0) return FAILED;

    // Rows listed on the terminal the bar is drawn on would be drawn over.
    const bool rowsOnTerminal = line.list && isTerminal(StandardStream::Output);
    Console progress(line.quiet || rowsOnTerminal, isTerminal(StandardStream::Error));
    const bool convert = !line.list;
    const Shares& shares = line.screens.empty() ? IMAGE_ONLY : WITH_SCREENS;
    // Beside the image, where the build's own temporary files go; created
    // only once a stream is to be kept.
    KeptStreams streams(plan.folder + "_streams");
    // The image's size as the rows so far make it, for a full disk's message.
    uint64_t streamBytes = 0;
    int rowsSoFar = 0;
    const int rowsExpected = std::min<int>(int(files.size()), MAX_PICTURES);
    auto neededBytes = [&] {
        const uint64_t perRow = rowsSoFar == 0 ? 0 : streamBytes / uint64_t(rowsSoFar);
        return uint64_t(TABLE_FILE_OFFSET) + TABLE_BYTES + perRow * uint64_t(rowsExpected);
    };
    streams.setFailureWording([&](bool creating, const std::string& reason) {
        return creating ? plan.cannotCreate(reason, neededBytes())
                        : plan.cannotWrite(reason, neededBytes());
    });

    const unsigned jobs = line.jobs != 0 ? line.jobs : machineCores();
    // Not with several workers (system_memory.h).
    if (jobs == 1) keepFreedMemory();
    PictureList list;
    bool warned = false;
    std::string listFailure;
    auto warn = [&](const std::string& text) {
        progress.message("warning: " + text);
        warned = true;
        return !line.strict;
    };
    // The list the window would hold after adding the files one by one, each
    // with the setting options given before it; each file is decoded once,
    // and the stream of every row that is not "OK!" is made from the same
    // decode and kept on disk until the build takes it. Rows, warnings and
    // streams come out in the files' order, whatever the number of workers.
    progress.progress(0, 0, files.front().path);
    prepareBatch(files, jobs, convert, [&](size_t i, PreparedFile& prepared) {
        if (stopSignal() != 0) return false;
        if (list.rowCount() >= MAX_PICTURES) {
            warn("more than " + std::to_string(MAX_PICTURES) + " pictures; only the first " +
                 std::to_string(MAX_PICTURES) + " are used, " + files[i].path + " and " +
                 std::to_string(files.size() - i - 1) + " more are left out");
            return false;
        }
        const double done = shares.probe * double(i + 1) / double(files.size());
        if (!prepared.probed) {
            const bool goOn = warn("skipped " + prepared.failure);
            progress.progress(done, list.rowCount(), files[i].path);
            return goOn;
        }
        if (!prepared.damage.empty() &&
            !warn(files[i].path + ": damaged data; libjpeg decoded what it could (" +
                  prepared.damage + ")"))
            return false;
        list.addProbed(prepared.entry);
        ++rowsSoFar;
        streamBytes += prepared.converted ? prepared.stream.size()
                                          : std::strtoull(prepared.entry.sizeText.c_str(), nullptr, 10);
        progress.progress(done, list.rowCount(), files[i].path);
        if (line.list && !printRow(prepared.entry)) {
            listFailure = standardOutputFailure(std::strerror(errno));
            return false;
        }
        return !convert || streams.add(prepared, error);
    });
    if (stopSignal() != 0) {
        progress.finish(false);
        return FAILED;
    }
    if (!listFailure.empty()) {
        progress.finish(false);
        progress.message(listFailure);
        return FAILED;
    }
    if (!error.empty()) {
        progress.finish(false);
        progress.message(error);
        return FAILED;
    }
    if (warned && line.strict) {
        progress.finish(false);
        progress.message(line.list ? "--strict: stopped at the warning above" : STRICT_STOP);
        return FAILED;
    }
    if (list.rowCount() == 0) {
        progress.finish(false);
        progress.message("no picture could be read; nothing to build");
        return FAILED;
    }
    if (line.list) {
        progress.finish(true);
        return BUILT;
    }

    ConsoleFrontEnd frontEnd(progress, shares, line.output, plan.imageName(), line.verbose);
    frontEnd.list = &list;
    bool busy = false;
    BuildOptions options;
    options.viewerPath = viewer;
    // The streams were made from the probe's decode; the run writes them.
    options.convertedStream = [&](int row, const PictureEntry&, std::vector<uint8_t>& stream,
                                  std::string& failure) { return streams.take(row, stream, failure); };
    // The image's bytes as they go to standard output, for its screens.
    std::vector<uint8_t> imageBytes;
    const bool keepBytes = !line.screens.empty();
    // The image to standard output, written whole or not at all.
    std::unique_ptr<WritableFile> output;
    if (line.output == "-") {
        output = standardOutput();
        options.imageStream = ImageStream{
            STANDARD_OUTPUT, plan.folder,
            [&](std::span<const uint8_t> bytes, std::string& failure) {
                if (keepBytes) imageBytes.insert(imageBytes.end(), bytes.begin(), bytes.end());
                std::string reason;
                if (output->write(bytes, reason)) return true;
                failure = standardOutputFailure(reason);
                return false;
            }};
    }
    options.beforeWriting = [&](const PictureTable& table, uint64_t imageBytes, std::string& failure) {
        const uint32_t beyond = firstStreamBeyond(table, imageBytes);
        if (beyond >= table.count()) return true;
        const bool goOn = warn(plan.imagePath + " is " + std::to_string(imageBytes) +
                               " bytes; the handheld addresses only the first 32 MiB, so pictures "
                               "from number " + std::to_string(beyond + 1) + " (" +
                               list.row(int(beyond)).path + ") on cannot be shown");
        if (!goOn) failure = STRICT_STOP;
        return goOn;
    };
    const BuildResult result = runBuild(list, frontEnd, busy, options);
    if (result.outcome == BuildOutcome::Stopped) {
        progress.finish(false);
        return FAILED;
    }
    if (result.outcome != BuildOutcome::Succeeded) {
        progress.finish(false);
        progress.message(result.message.empty() ? "the build did not run" : result.message);
        return FAILED;
    }
    const std::string wroteImage = "wrote " + result.imagePath + ": " +
                                   std::to_string(result.imageBytes) + " bytes, " +
                                   std::to_string(result.table.count()) + " pictures";
    if (line.screens.empty()) {
        progress.finish(true);
        if (!line.quiet) progress.message(wroteImage);
        return BUILT;
    }
    // Above the bar, which goes on over the screens.
    if (!line.quiet) progress.message(wroteImage);

    std::vector<BuildInput> keep;
    if (line.output != "-") {
        if (!readImage(plan, imageBytes, error)) {
            progress.finish(false);
            progress.message(error);
            return FAILED;
        }
        keep.push_back({line.output, "cartridge image"});
    }
    progress.status("Writing the screens into " + line.screens + "...");
    const auto beforeScreen = [&](uint32_t index, uint32_t count) {
        progress.progress(shares.build() + (1 - shares.build()) * index / count, int(count),
                          line.screens);
        return stopSignal() == 0;
    };
    uint32_t written = 0;
    if (!writeScreens(realFileSystem(), screenFolder, imageBytes, keep, beforeScreen, written,
                      error)) {
        progress.finish(false);
        if (stopSignal() == 0) progress.message(error);
        return FAILED;
    }
    progress.finish(true);
    if (!line.quiet) {
        progress.message("wrote " + std::to_string(written) + " screens into " + line.screens);
    }
    return BUILT;
}

}  // namespace

}  // namespace picarta::cli

int main(int argc, char** argv) {
    const int status = picarta::cli::run(picarta::programArguments(argc, argv));
    if (picarta::stopSignal() != 0) picarta::endByStopSignal();
    return status;
}
