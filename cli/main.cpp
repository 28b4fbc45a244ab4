// picarta-build: the cartridge build for scripts, makefiles and machines
// without a display. It runs the same build as the window, so the same
// pictures and settings give the same image.

#include <malloc.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch_conversion.h"
#include "build_run.h"
#include "command_line.h"
#include "console.h"
#include "output_plan.h"
#include "picture.h"
#include "picture_list.h"
#include "picture_lists.h"
#include "stop_signals.h"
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
// pass (the streams into their temporary files) and its second (the image)
// share the rest.
constexpr double PROBE_SHARE = 0.94;
constexpr double FIRST_PASS_SHARE = 0.03;
constexpr double SECOND_PASS_SHARE = 0.03;

enum ExitStatus { BUILT = 0, FAILED = 1, USAGE = 2 };

// The build's side of the console: progress, the status texts, the lines of
// --verbose, and a stop asked for by a signal.
class ConsoleFrontEnd final : public BuildFrontEnd {
public:
    ConsoleFrontEnd(Console& console, std::string output, std::string imageName, bool verbose)
        : console_(console),
          output_(std::move(output)),
          imageName_(std::move(imageName)),
          verbose_(verbose) {}

    std::optional<std::string> askOutputPath() override { return output_; }
    void setStatus(const std::string& text) override { console_.status(text); }
    void runPendingEvents() override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool stopRequested() override { return stopSignal() != 0; }

    void rowStarted(int row, int rowCount, const std::string& path) override {
        console_.progress(PROBE_SHARE + FIRST_PASS_SHARE * row / rowCount, rowCount, path);
    }
    void streamMade(int row, int rowCount, bool copied, uint64_t bytes) override {
        if (verbose_ && list != nullptr) {
            console_.message("picture " + std::to_string(row + 1) + ": " + list->row(row).path +
                             (copied ? ": copied, " : ": converted, ") + std::to_string(bytes) +
                             " bytes");
        }
        console_.progress(PROBE_SHARE + FIRST_PASS_SHARE * (row + 1) / rowCount, rowCount,
                          list != nullptr ? list->row(row).path : "");
    }
    void streamWritten(int row, int rowCount) override {
        console_.progress(PROBE_SHARE + FIRST_PASS_SHARE + SECOND_PASS_SHARE * (row + 1) / rowCount,
                          rowCount, imageName_);
    }

    const PictureList* list = nullptr;
    std::vector<std::string> messages;

private:
    Console& console_;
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

std::string standardOutputFailure() {
    return std::string(STANDARD_OUTPUT) + ": could not be written (" + std::strerror(errno) + ")";
}

// --help and --version: their text, or a failure when it cannot be written.
int printText(Console& console, const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        console.message(standardOutputFailure());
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

// Where the image goes, checked before any work. Standard output takes the
// image once it is whole; meanwhile it is built in the system's temporary
// folder.
int planImage(const CommandLine& line, const std::vector<BatchFile>& files,
              const std::vector<std::string>& listFiles, const std::string& viewer,
              OutputPlan& plan, std::string& error) {
    if (line.output == "-") {
        if (::isatty(STDOUT_FILENO) == 1) {
            error = "standard output is a terminal; send the image to a file or a pipe, or give -o FILE";
            return USAGE;
        }
        std::error_code code;
        std::string folder = std::filesystem::temp_directory_path(code).string();
        if (code) folder.clear();
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        return planStreamOutput(realFileSystem(), STANDARD_OUTPUT, folder, plan, error) ? BUILT
                                                                                       : FAILED;
    }
    std::vector<BuildInput> inputs;
    inputs.reserve(files.size() + listFiles.size() + 1);
    for (const BatchFile& file : files) inputs.push_back({file.path, "picture"});
    for (const std::string& list : listFiles) inputs.push_back({list, "list of pictures"});
    inputs.push_back({viewer, "viewer program"});
    OutputRefusal refusal = OutputRefusal::None;
    if (planOutput(realFileSystem(), line.output, inputs, plan, refusal, error)) return BUILT;
    return refusal == OutputRefusal::IsAnInput ? USAGE : FAILED;
}

// The image to standard output, written whole or not at all.
bool writeToStandardOutput(std::span<const uint8_t> bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            error = standardOutputFailure();
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Every picture needs buffers of tens of megabytes. glibc would map each one
// afresh and unmap it when freed, so that every picture pays again for the
// kernel's faulting and clearing of its pages (about a tenth of a one-core
// build). Kept in the heap and not given back, the pages of one picture serve
// the next. Not with several workers: each keeps its own heap, and what they
// all keep (hundreds of megabytes) is given back only when the process ends,
// on one core, after the image is written.
void keepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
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
    if (!line.list) {
        if (const int status = planImage(line, files, listFiles, viewer, plan, error); status != BUILT) {
            console.message(error);
            return status;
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
    const bool rowsOnTerminal = line.list && ::isatty(STDOUT_FILENO) == 1;
    Console progress(line.quiet || rowsOnTerminal, ::isatty(STDERR_FILENO) == 1);
    const bool convert = !line.list;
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
        const double done = PROBE_SHARE * double(i + 1) / double(files.size());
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
            listFailure = standardOutputFailure();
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

    ConsoleFrontEnd frontEnd(progress, line.output, plan.imageName(), line.verbose);
    frontEnd.list = &list;
    bool busy = false;
    BuildOptions options;
    options.viewerPath = viewer;
    // The streams were made from the probe's decode; the run writes them.
    options.convertedStream = [&](int row, const PictureEntry&, std::vector<uint8_t>& stream,
                                  std::string& failure) { return streams.take(row, stream, failure); };
    if (line.output == "-") {
        options.imageStream = ImageStream{STANDARD_OUTPUT, plan.folder, writeToStandardOutput};
#ifdef _WIN32
        ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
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
    progress.finish(true);
    if (!line.quiet) {
        progress.message("wrote " + result.imagePath + ": " + std::to_string(result.imageBytes) +
                         " bytes, " + std::to_string(result.table.count()) + " pictures");
    }
    return BUILT;
}

}  // namespace

#ifdef _WIN32
// The arguments as UTF-8, which every path below takes. The C library's
// argv holds them in the system's narrow code page, where a file name
// outside it becomes question marks.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size_t(bytes > 0 ? bytes : 1), '\0');
        if (bytes > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        arg.pop_back();  // the terminating zero
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
}
#endif

}  // namespace picarta::cli

int main(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = picarta::cli::utf8Arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    const int status = picarta::cli::run(args);
    if (picarta::cli::stopSignal() != 0) picarta::cli::endByStopSignal();
    return status;
}
