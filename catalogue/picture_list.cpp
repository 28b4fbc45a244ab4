#include "picture_list.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "decode_estimate.h"
#include "picture.h"
#include "picture_file.h"
#include "viewer_check.h"
#include "work_ahead.h"

namespace picarta {

bool measurePictureFile(FileSystem& fileSystem, const std::string& path, uint64_t& length) {
    // Opened, not only looked at: a file that cannot be read is no picture.
    std::string ignored;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, ignored);
    if (!file || !file->length(length, ignored)) return false;
    file->close(ignored);
    return true;
}

PictureEntry probedEntry(const std::string& path, uint64_t length, const Picture& picture,
                         std::span<const uint8_t> stream,
                         const PictureSettings& newPictureDefaults) {
    return probedEntry(path, length, picture.GetType(), picture.GetWidth(), picture.GetHeight(),
                       stream, newPictureDefaults);
}

PictureEntry probedEntry(const std::string& path, uint64_t length, int formatCode,
                         uint32_t width, uint32_t height, std::span<const uint8_t> stream,
                         const PictureSettings& newPictureDefaults) {
    PictureEntry entry;
    entry.path = path;
    entry.sizeText = std::to_string(length);
    entry.widthText = std::to_string(width);
    entry.heightText = std::to_string(height);
    entry.formatLabel = formatLabelForCode(formatCode);
    entry.status = statusFor(formatCode, width, height, stream);
    entry.settings = settingsForNewPicture(newPictureDefaults, width, height);
    return entry;
}

bool sizeAllowsCopy(int formatCode, uint32_t width, uint32_t height) {
    return formatCode == FORMAT_JPEG && width <= uint32_t(SCREEN_WIDTH) &&
           height <= uint32_t(SCREEN_HEIGHT) && width % 16 == 0 && height % 16 == 0;
}

const char* statusFor(int formatCode, uint32_t width, uint32_t height,
                      std::span<const uint8_t> stream, std::string* why) {
    if (!sizeAllowsCopy(formatCode, width, height)) return STATUS_PROCESS;
    std::string reason;
    if (viewerShowsUnchanged(stream, reason)) return STATUS_OK;
    if (why) *why = std::move(reason);
    return STATUS_PROCESS;
}

std::string readyStatusText(int pictureCount) {
    char text[64];
    std::snprintf(text, sizeof text, "Ready.   %d pictures processed", pictureCount);
    return text;
}

namespace {

// What the probe of one file learns, or nullopt when the file cannot be
// opened or decoded. The settings follow from the defaults of the moment the
// row is added, so the size is kept with the row.
struct ProbedFile {
    PictureEntry entry;
    uint32_t width = 0;
    uint32_t height = 0;
};

std::optional<ProbedFile> probeFile(FileSystem& fileSystem, const std::string& path,
                                    const PictureSettings& newPictureDefaults,
                                    const BatchSteps& steps, unsigned threads) {
    uint64_t length = 0;
    if (!measurePictureFile(fileSystem, path, length)) return std::nullopt;
    // Read here rather than by Load: the status rule looks at the bytes too.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readPictureFile(path, bytes, error, fileSystem)) return std::nullopt;
    Picture picture;
    if (!picture.LoadFromMemory(bytes, FORMAT_NONE, path, threads) || !picture.IsValid())
        return std::nullopt;
    ProbedFile probed{probedEntry(path, length, picture, bytes, newPictureDefaults),
                      picture.GetWidth(), picture.GetHeight()};
    if (steps.decoded) steps.decoded(probed.entry, length, picture);
    return probed;
}

}  // namespace

bool PictureList::setCurrentRow(int index) {
    if (index < -1 || index >= rowCount()) return false;
    currentRow_ = index;
    return true;
}

bool PictureList::probeAndAdd(const std::string& path, const PictureSettings& newPictureDefaults,
                              const BatchSteps& steps) {
    if (steps.processPendingEvents) steps.processPendingEvents();
    // Nothing between the pending events and the insert changes the add
    // position, so it is the one the events left.
    std::optional<ProbedFile> probed = probeFile(*fileSystem_, path, newPictureDefaults, steps, 1);
    if (!probed) return false;
    addProbed(std::move(probed->entry));
    return true;
}

void PictureList::addProbed(PictureEntry entry) {
    const int position = std::clamp(insertMode_ ? currentRow_ + 1 : rowCount(), 0, rowCount());
    rows_.insert(rows_.begin() + position, std::move(entry));
    currentRow_ = position;
}

void PictureList::addSelectedFiles(const std::vector<std::string>& paths,
                                   const PictureSettings& newPictureDefaults,
                                   const BatchSteps& steps, unsigned jobs) {
    addBatch(paths, paths.size(), true, newPictureDefaults, steps, jobs);
}

void PictureList::addDroppedFiles(const std::vector<std::string>& paths,
                                  const PictureSettings& newPictureDefaults,
                                  const BatchSteps& steps, unsigned jobs) {
    // Every tried file uses up a place, whether or not it decodes.
    size_t places = size_t(std::max(0, MAX_PICTURES - rowCount()));
    addBatch(paths, std::min(paths.size(), places), false, newPictureDefaults, steps, jobs);
}

void PictureList::addBatch(const std::vector<std::string>& paths, size_t tries, bool limited,
                           const PictureSettings& newPictureDefaults, const BatchSteps& steps,
                           unsigned jobs) {
    // The workers' own copy: the caller's defaults are read on this thread
    // only, when each row is added.
    const PictureSettings workerDefaults = newPictureDefaults;
    // A file that fails on a worker (perhaps for the memory the others held)
    // is probed again alone, as one thread would probe it.
    WorkAhead<std::optional<ProbedFile>> ahead(
        {.count = tries,
         .estimate =
             [&](size_t i) {
                 const DecodeEstimate estimate = estimatedDecode(*fileSystem_, paths[i]);
                 return JobEstimate{estimate.work, estimate.memory.bytes};
             },
         .run =
             [&](size_t i, unsigned threads) {
                 return probeFile(*fileSystem_, paths[i], workerDefaults, steps, threads);
             },
         .usable = [](size_t, const std::optional<ProbedFile>& probed) { return probed.has_value(); }},
        jobs);
    for (size_t i = 0; i < tries; ++i) {
        if (limited && rowCount() >= MAX_PICTURES) break;
        if (steps.reportPath) steps.reportPath(paths[i]);
        if (steps.processPendingEvents) steps.processPendingEvents();
        std::optional<ProbedFile> probed = ahead.take(i);
        if (!probed) continue;
        PictureEntry& entry = probed->entry;
        entry.settings = settingsForNewPicture(newPictureDefaults, probed->width, probed->height);
        addProbed(std::move(entry));
    }
    ahead.stop();
    currentRow_ = rowCount() - 1;
    insertMode_ = false;
}

void PictureList::removeCurrent() {
    if (currentRow_ < 0 || currentRow_ >= rowCount()) return;
    rows_.erase(rows_.begin() + currentRow_);
    // The following row takes the removed row's index; after the last row,
    // the new last row becomes current.
    if (currentRow_ >= rowCount()) currentRow_ = rowCount() - 1;
    if (rows_.empty() || currentRow_ == rowCount() - 1) insertMode_ = false;
}

void PictureList::clearAll() {
    rows_.clear();
    currentRow_ = -1;
    insertMode_ = false;
}

void PictureList::swapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rowCount() || b >= rowCount()) return;
    std::swap(rows_[size_t(a)], rows_[size_t(b)]);
}

void PictureList::moveCurrentUp() {
    if (rowCount() < 2 || currentRow_ < 1) return;
    swapRows(currentRow_, currentRow_ - 1);
    --currentRow_;
}

void PictureList::moveCurrentDown() {
    if (rowCount() < 2 || currentRow_ < 0 || currentRow_ > rowCount() - 2) return;
    swapRows(currentRow_, currentRow_ + 1);
    ++currentRow_;
}

void PictureList::updateAddMode() { insertMode_ = currentRow_ != rowCount() - 1; }

PictureEntry* PictureList::current() {
    if (currentRow_ < 0 || currentRow_ >= rowCount()) return nullptr;
    return &rows_[size_t(currentRow_)];
}

void PictureList::setCurrentResizeType(ResizeType type) {
    if (PictureEntry* entry = current()) entry->settings.resizeType = type;
}

void PictureList::setCurrentResampleMethod(ResampleMethod method) {
    if (PictureEntry* entry = current()) entry->settings.resampleMethod = method;
}

void PictureList::setCurrentQuality(uint32_t quality) {
    if (PictureEntry* entry = current()) entry->settings.jpegQuality = clampJpegQuality(quality);
}

void PictureList::setCurrentGamma(uint32_t step) {
    if (PictureEntry* entry = current()) entry->settings.gammaStep = clampGammaStep(step);
}

void PictureList::toggleCurrentRotate() {
    if (PictureEntry* entry = current())
        entry->settings.rotate = entry->settings.rotate == 0 ? 1 : 0;
}

}  // namespace picarta
