// picarta-build: the cartridge build for scripts, makefiles and machines
// without a display. It runs the same build as the window, so the same
// pictures and settings give the same image.

#include <malloc.h>
#ifndef _WIN32
#include <sys/ioctl.h>
#endif
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "batch_conversion.h"
#include "build_run.h"
#include "command_line.h"
#include "picture.h"
#include "picture_list.h"

namespace picarta::cli {

namespace {

constexpr const char* PROGRAM = "picarta-build";

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str()); }

int terminalColumns() {
#ifndef _WIN32
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
#endif
    return 80;
}

// Progress on stderr: a bar that redraws itself on a terminal, the run's own
// status texts as plain lines otherwise, nothing when quiet. The run's
// messages are kept for main() to report.
class ConsoleFrontEnd final : public BuildFrontEnd {
public:
    ConsoleFrontEnd(std::string output, bool quiet)
        : output_(std::move(output)), quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

    std::optional<std::string> askOutputPath() override { return output_; }

    void setStatus(const std::string& text) override {
        if (quiet_) return;
        if (!terminal_) {
            std::fprintf(stderr, "%s\n", text.c_str());
        } else if (text == FINALIZING_STATUS) {
            std::fprintf(stderr, "\r\033[K%s\n", text.c_str());
        }
    }

    void rowStarted(int row, int rowCount, const std::string& path) override {
        if (quiet_ || !terminal_) return;
        constexpr int BAR = 24;
        int filled = rowCount > 0 ? BAR * row / rowCount : 0;
        std::string line =
            "[" + std::string(size_t(filled), '#') + std::string(size_t(BAR - filled), '-') + "] ";
        char counts[48];
        std::snprintf(counts, sizeof counts, "%3d%% %d/%d ", 100 * row / rowCount, row + 1,
                      rowCount);
        line += counts;
        // Keep the end of a long path: the file name is what tells files apart.
        size_t width = size_t(terminalColumns() - 1);
        size_t room = width > line.size() ? width - line.size() : 0;
        if (path.size() <= room) {
            line += path;
        } else if (room > 3) {
            line += "..." + path.substr(path.size() - (room - 3));
        }
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    }

    void runPendingEvents() override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }

    std::vector<std::string> messages;

private:
    std::string output_;
    bool quiet_;
    bool terminal_;
};

// The list the window would hold after adding the operands one by one, each
// with the setting options given before it; files that do not decode are
// skipped with a warning. Each file is decoded once: with `convert`, the
// stream of every row that is not "OK!" is made from the same decode and kept
// in `streams` (on disk) until the build takes it. The files are spread over
// `jobs` threads; rows, warnings and streams come out in operand order.
// False with `error` when a stream could not be kept.
bool listPictures(const CommandLine& line, unsigned jobs, bool convert, ConsoleFrontEnd& progress,
                  PictureList& list, KeptStreams& streams, std::string& error) {
    error.clear();
    std::vector<BatchFile> files;
    files.reserve(line.pictures.size());
    for (const PictureOperand& operand : line.pictures) files.push_back({operand.path, operand.defaults});
    const int operandCount = int(files.size());
    prepareBatch(files, jobs, convert, [&](size_t i, PreparedFile& prepared) {
        if (list.rowCount() >= MAX_PICTURES) {
            say("warning: more than " + std::to_string(MAX_PICTURES) +
                " pictures; only the first " + std::to_string(MAX_PICTURES) + " are used, " +
                files[i].path + " and " + std::to_string(files.size() - i - 1) +
                " more are left out");
            return false;
        }
        if (convert) progress.rowStarted(int(i), operandCount, files[i].path);
        if (!prepared.probed) {
            say("warning: skipped " + prepared.failure);
            return true;
        }
        list.addProbed(prepared.entry);
        return !convert || streams.add(prepared, error);
    });
    return error.empty();
}

void printList(const PictureList& list) {
    for (const PictureEntry& row : list.rows()) {
        const PictureSettings& s = row.settings;
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%u\t%u\t%u\n", row.path.c_str(),
                    row.sizeText.c_str(), row.widthText.c_str(), row.heightText.c_str(),
                    row.formatLabel.c_str(), row.status.c_str(), resizeName(s.resizeType),
                    resampleName(s.resampleMethod), s.jpegQuality, s.gammaStep, s.rotate);
    }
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

int run(const std::vector<std::string>& args) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        say(error + " (see --help)");
        return 2;
    }
    if (line.help) {
        std::fputs(USAGE_TEXT, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s %s\n", PROGRAM, PICARTA_VERSION);
        return 0;
    }

    ConsoleFrontEnd frontEnd(line.output, line.quiet);
    // Beside the image, where the build's own temporary files go; created
    // only once a stream is to be kept.
    KeptStreams streams(outputFolderOf(line.output) + "_streams");
    const unsigned jobs = line.jobs != 0 ? line.jobs : defaultJobs();
    if (jobs == 1) keepFreedMemory();
    PictureList list;
    if (!listPictures(line, jobs, !line.list, frontEnd, list, streams, error)) {
        say(error);
        return 1;
    }
    if (list.rowCount() == 0) {
        say("no picture could be read; nothing to build");
        return 1;
    }
    if (line.list) {
        printList(list);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    bool busy = false;
    BuildOptions options;
    options.viewerPath = line.viewer;
    // The streams were made from the probe's decode; the run writes them.
    options.convertedStream = [&](int row, const PictureEntry&, std::vector<uint8_t>& stream,
                                  std::string& failure) { return streams.take(row, stream, failure); };
    BuildResult result = runBuild(list, frontEnd, busy, options);
    if (result.outcome != BuildOutcome::Succeeded) {
        say(result.message.empty() ? "the build did not run" : result.message);
        return 1;
    }
    uint32_t beyond = firstStreamBeyond(result.table, result.imageBytes);
    if (beyond < result.table.count()) {
        say("warning: " + result.imagePath + " is " + std::to_string(result.imageBytes) +
            " bytes; the handheld addresses only the first 32 MiB, so pictures from number " +
            std::to_string(beyond + 1) + " (" + list.row(int(beyond)).path +
            ") on cannot be shown");
    }
    if (!line.quiet) {
        say("wrote " + result.imagePath + ": " + std::to_string(result.imageBytes) + " bytes, " +
            std::to_string(result.table.count()) + " pictures");
    }
    return 0;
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
    return picarta::cli::run(args);
}
