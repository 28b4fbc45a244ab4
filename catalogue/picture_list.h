#pragma once
// The ordered list of pictures a cartridge image is built from.
//
// Rows enter only through probeAndAdd (which decodes the file completely) or
// addProbed (the same row from a decode made by the caller),
// leave only through removeCurrent and clearAll, and change place only
// through swapRows. Each row carries its own settings, so settings can never
// drift away from their row. No operation reports an error: a file that
// cannot be opened or decoded is simply not added.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "file_system.h"
#include "format_labels.h"
#include "picture_settings.h"

namespace picarta {

inline constexpr int MAX_PICTURES = 999;

inline constexpr const char* STATUS_OK = "OK!";
inline constexpr const char* STATUS_PROCESS = "Process it";

struct PictureEntry {
    std::string path;         // "File name": exactly as the caller gave it
    std::string sizeText;     // "Size": the file's length in bytes, decimal
    std::string widthText;    // "Width": decoded width in pixels, decimal
    std::string heightText;   // "Height": decoded height in pixels, decimal
    std::string formatLabel;  // "Format": formatLabelForCode of the decoder
    std::string status;       // "Status": STATUS_OK or STATUS_PROCESS
    PictureSettings settings;
    bool operator==(const PictureEntry&) const = default;
};

// The status rule: "OK!" exactly for a picture that goes into the image
// unchanged, a JPEG of at most 240 x 160 with both sides multiples of 16
// (sizeAllowsCopy) whose file's bytes, `stream`, the handheld shows as the
// desktop does (viewerShowsUnchanged); "Process it" otherwise. `why`, when
// given, receives the reason a JPEG of that size is not copied.
const char* statusFor(int formatCode, uint32_t width, uint32_t height,
                      std::span<const uint8_t> stream, std::string* why = nullptr);
// The size half of the rule, which the stream is looked at only after.
bool sizeAllowsCopy(int formatCode, uint32_t width, uint32_t height);

class Picture;

// What the probe needs of a file before decoding it: false when `path` is not
// a regular file that can be opened for reading through `fileSystem`, else
// its length.
bool measurePictureFile(FileSystem& fileSystem, const std::string& path, uint64_t& length);

// The row a probe gives for the file at `path`, `length` bytes long, whose
// bytes `stream` decoded as `picture`, with the settings a new picture of
// its size gets from `newPictureDefaults`.
PictureEntry probedEntry(const std::string& path, uint64_t length, const Picture& picture,
                         std::span<const uint8_t> stream,
                         const PictureSettings& newPictureDefaults);
// The same row for a file that decodes (format `formatCode`) to a width x
// height picture.
PictureEntry probedEntry(const std::string& path, uint64_t length, int formatCode,
                         uint32_t width, uint32_t height, std::span<const uint8_t> stream,
                         const PictureSettings& newPictureDefaults);

// "Ready.   N pictures processed" (three blanks after the full stop).
std::string readyStatusText(int pictureCount);

// The two steps of a batch that belong to the window. Either may be empty.
struct BatchSteps {
    // Called with each file's path before it is tried; the window shows it in
    // its status line and repaints that line at once.
    std::function<void(const std::string& path)> reportPath;
    // Called at the start of every probe; the window processes its pending
    // events, which may run handlers that change currentRow, insertMode or
    // the current row's settings.
    std::function<void()> processPendingEvents;
    // Called with each file that decoded, before its row is added, on the
    // thread that decoded it (a worker, possibly several at once, or the
    // calling thread): the row as the probe gives it and the decoded
    // picture, which the batch no longer needs. The window keeps the row's
    // preview from it.
    std::function<void(const PictureEntry& row, uint64_t fileLength, Picture& decoded)> decoded = {};
};

class PictureList {
public:
    // Every file the list probes is read through `fileSystem`.
    explicit PictureList(FileSystem& fileSystem = realFileSystem()) : fileSystem_(&fileSystem) {}

    int rowCount() const { return int(rows_.size()); }
    // -1 when there is no current row; otherwise 0 .. rowCount() - 1.
    int currentRow() const { return currentRow_; }
    // false: new pictures are appended; true: inserted after the current row
    // (at index 0 when there is none).
    bool insertMode() const { return insertMode_; }
    // `index` must be 0 .. rowCount() - 1.
    const PictureEntry& row(int index) const { return rows_.at(size_t(index)); }
    const std::vector<PictureEntry>& rows() const { return rows_; }

    // The user selected a row (-1: none). Values outside -1 .. rowCount() - 1
    // are ignored and false is returned.
    bool setCurrentRow(int index);

    // Probes one file and, when it decodes, adds a row at the add position
    // (fixed before decoding) and makes it current. Does not test
    // MAX_PICTURES. Returns whether a row was added.
    bool probeAndAdd(const std::string& path, const PictureSettings& newPictureDefaults,
                     const BatchSteps& steps = {});
    // Adds a row probed elsewhere (probedEntry of a decode the caller made
    // and keeps using) at the add position and makes it current, as
    // probeAndAdd would. Does not test MAX_PICTURES.
    void addProbed(PictureEntry entry);
    // The open dialog's files: the limit is tested before every file against
    // the rows actually listed, so files that fail do not use up places.
    // Afterwards the last row is current and insertMode is false.
    //
    // Both batches may decode files ahead on `jobs` worker threads of the
    // work-ahead pool (work_ahead.h), which holds the files in work to its
    // memory budget; the rows are still added on the calling thread one by
    // one, each after its file's steps and at the add position of that
    // moment, so the list comes out as with jobs = 1: a row's settings come
    // from `newPictureDefaults` as it is when the row is added. A file
    // decoded ahead but not reached (the limit was hit) is dropped.
    void addSelectedFiles(const std::vector<std::string>& paths,
                          const PictureSettings& newPictureDefaults, const BatchSteps& steps = {},
                          unsigned jobs = 1);
    // Dropped files: only the first 999 - rowCount() paths are tried (fixed
    // before the first), whether or not they decode. Afterwards the last row
    // is current and insertMode is false.
    void addDroppedFiles(const std::vector<std::string>& paths,
                         const PictureSettings& newPictureDefaults, const BatchSteps& steps = {},
                         unsigned jobs = 1);

    // Removes the current row. The following row becomes current; when the
    // last row was removed, the new last row does. Sets append mode when the
    // current row is then the last one or the list is empty.
    void removeCurrent();
    void clearAll();
    // Exchanges rows a and b, texts and settings. Out-of-range indexes: nothing.
    void swapRows(int a, int b);
    // Exchange the current row with its neighbour; it stays current.
    void moveCurrentUp();
    void moveCurrentDown();
    // insertMode = false when the current row is the last row, else true.
    void updateAddMode();

    // Change the current row's settings; nothing without a current row.
    void setCurrentResizeType(ResizeType type);
    void setCurrentResampleMethod(ResampleMethod method);
    void setCurrentQuality(uint32_t quality);  // clamped to 1-99
    void setCurrentGamma(uint32_t step);       // clamped to 0-99
    void toggleCurrentRotate();

private:
    PictureEntry* current();
    // The batch steps and adds for paths[0 .. tries - 1]; with `limited` the
    // batch stops once the list is full.
    void addBatch(const std::vector<std::string>& paths, size_t tries, bool limited,
                  const PictureSettings& newPictureDefaults, const BatchSteps& steps,
                  unsigned jobs);

    FileSystem* fileSystem_;
    std::vector<PictureEntry> rows_;
    int currentRow_ = -1;
    bool insertMode_ = false;
};

}  // namespace picarta
