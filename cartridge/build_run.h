#pragma once
// The build run: turns the whole picture list into one cartridge image.
//
// Before any work the output is planned (output_plan.h): an output that is
// one of the pictures or the viewer program, or that is no regular file, is
// refused. First pass: each row becomes a JPEG stream in a temporary file of
// the output folder, "_tmp.N" for row N ("OK!" rows copied unchanged, other
// rows converted to the screen and saved at the row's quality). Second pass:
// the viewer program, the zero fill, the table and the streams are written
// to a temporary image "_tmp.gba" in the output folder, which replaces the
// output only once it is complete, keeping the permission bits of the file
// it replaces. Temporary files are created exclusively (".1", ".2", ... are
// appended when a name is taken), so no file of the user's is ever
// overwritten or deleted; every end of a run, a stop asked for by the front
// end included, removes the run's own temporary files and clears `busy`.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_system.h"
#include "memory_budget.h"
#include "output_plan.h"
#include "picture_list.h"
#include "picture_table.h"

namespace picarta {

// What only a front end (the window, the command line, a test) can do.
class BuildFrontEnd {
public:
    virtual ~BuildFrontEnd() = default;
    // The path the image is to be written to, or nullopt when the user
    // cancels. The window asks with its save dialog and returns
    // gbaOutputPath() of the chosen name; the command line returns -o as given.
    virtual std::optional<std::string> askOutputPath() = 0;
    // Sets the status line's text and repaints that line at once.
    virtual void setStatus(const std::string& text) = 0;
    // Runs every pending window event, then returns. Handlers that change
    // the list must do nothing while `busy` is set.
    virtual void runPendingEvents() = 0;
    // A message with an OK button; returns once the user has dismissed it.
    virtual void showMessage(const std::string& text) = 0;
    // Called before each row of the first pass, right before its status text,
    // for a front end that draws its own progress. Default: nothing.
    virtual void rowStarted(int /*row*/, int /*rowCount*/, const std::string& /*path*/) {}
    // Row `row`'s stream of `bytes` bytes is made (first pass); `copied` for
    // an "OK!" row, whose file went in unchanged. Default: nothing.
    virtual void streamMade(int /*row*/, int /*rowCount*/, bool /*copied*/, uint64_t /*bytes*/) {}
    // Row `row`'s stream is in the image (second pass). Default: nothing.
    virtual void streamWritten(int /*row*/, int /*rowCount*/) {}
    // Asked between the steps of the run (every row, every piece of a file
    // copied): true stops the run, which removes its own files, leaves the
    // output as it was and ends with BuildOutcome::Stopped. Default: never.
    virtual bool stopRequested() { return false; }
};

// An image that goes to a stream (standard output) instead of a file.
struct ImageStream {
    std::string name;    // for messages: "standard output"
    std::string folder;  // where the run's temporary files go, final separator included
    // Takes the finished image's bytes, in order; false with `error` (naming
    // the stream) stops the run.
    std::function<bool(std::span<const uint8_t> bytes, std::string& error)> write;
};

struct BuildOptions {
    // The viewer program; empty: defaultViewerPath() (viewer_location.h).
    std::string viewerPath;
    // Every file operation of the run: the sources read, converted rows
    // decoded from their bytes and their streams written; null: the real one.
    // With `jobs` above 1 the workers call it from their threads too.
    FileSystem* fileSystem = nullptr;
    // The JPEG stream of a row that is converted (not "OK!"), made by the
    // caller ahead of the run; false with `error` stops the run there.
    // Empty: the run loads the row's file and converts it when it reaches
    // the row, by the settings the row has then (the window's way).
    std::function<bool(int row, const PictureEntry& entry, std::vector<uint8_t>& stream,
                       std::string& error)>
        convertedStream;
    // Without `convertedStream`: how many worker threads of the work-ahead
    // pool (work_ahead.h) convert rows ahead of the run. The run still goes
    // row by row and takes a row's stream only when the worker used exactly
    // the settings the row has when the run reaches it and succeeded;
    // otherwise the row is converted again on the run's thread with no
    // other row in work. 1: no workers.
    unsigned jobs = 1;
    // Without `convertedStream`: what the rows in work on the workers hold
    // together at most, each weighed by its file's header (memoryInWork); a
    // row that alone needs more is converted with no other in work.
    uintmax_t memoryBudget = WORK_MEMORY_BUDGET;
    // Without `convertedStream`: makes a converted row's stream from its
    // file's bytes; empty: convertRowToJpeg. Called on the workers, several
    // at once, and on the run's thread (tests see here what each row is
    // given).
    std::function<bool(std::vector<uint8_t>& bytes, const PictureSettings& settings,
                       const std::string& name, unsigned threads, std::vector<uint8_t>& stream,
                       std::string& error)>
        rowConversion;
    // Set: the image is built as usual and then handed to the stream, and
    // the front end is not asked for an output path.
    std::optional<ImageStream> imageStream;
    // Called once every stream is made and the viewer program is read, before
    // the image is written: false with `error` stops the run as a failure.
    std::function<bool(const PictureTable& table, uint64_t imageBytes, std::string& error)>
        beforeWriting;
};

enum class BuildOutcome {
    NotRun,     // busy was set or the list was empty: nothing happened
    Cancelled,  // no output path given: nothing changed
    Failed,     // message shown and in `message`; no image written, no temporary file left
    Stopped,    // the front end asked to stop: no image written, no temporary file left
    Succeeded,
};

struct BuildResult {
    BuildOutcome outcome = BuildOutcome::NotRun;
    std::string message;    // the failure, naming the file and what failed
    std::string imagePath;  // where the image was written
    uint64_t imageBytes = 0;
    PictureTable table;  // the finished table on success
};

// The run. Reads `list` row by row as it reaches each row (settings changed
// during the run apply to rows not yet reached); the caller's `busy` flag is
// read first, set for the run and cleared at every end of it.
// Status texts, in order: "Building GBA Rom [p%].  Processing file: PATH" per
// row, "Finalizing Rom...", and after the message "GBA rom successfully
// created!" is dismissed, readyStatusText(rowCount).
BuildResult runBuild(const PictureList& list, BuildFrontEnd& frontEnd, bool& busy,
                     const BuildOptions& options = {});

inline constexpr const char* FINALIZING_STATUS = "Finalizing Rom...";
inline constexpr const char* BUILD_SUCCESS_MESSAGE = "GBA rom successfully created!";
// "Building GBA Rom [p%].  Processing file: PATH", p = 100 * row / rowCount.
std::string buildProgressText(int row, int rowCount, const std::string& path);

// The window's rule for the name chosen in its save dialog: ".gba" is
// appended unless the name already ends in exactly ".gba" (case-sensitive).
std::string gbaOutputPath(const std::string& chosenPath);

// "main.bin" in the folder of the running executable.
std::string viewerPathBesideExecutable();

}  // namespace picarta
