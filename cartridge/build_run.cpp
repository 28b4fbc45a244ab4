#include "build_run.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "decode_estimate.h"
#include "picture_file.h"
#include "row_conversion.h"
#include "system_folders.h"
#include "viewer_program.h"
#include "viewer_location.h"
#include "work_ahead.h"

namespace picarta {

namespace {

// One buffer serves every whole-file copy of a run.
constexpr size_t TRANSFER_BUFFER_BYTES = 256000;

// The image's file, remembering why its last write failed, so that a full
// disk is told as such whatever the cartridge writer makes of the failure.
class ImageFile final : public WritableFile {
public:
    explicit ImageFile(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}
    bool write(std::span<const uint8_t> bytes, std::string& error) override {
        if (file_->write(bytes, error)) return true;
        lastFailure = error;
        return false;
    }
    bool close(std::string& error) override { return file_->close(error); }
    std::string lastFailure;

private:
    std::unique_ptr<WritableFile> file_;
};

// A row's stream made by the work-ahead pool, with the settings it was made
// by; `error` when it could not be made.
struct AheadStream {
    PictureSettings settings;
    bool made = false;
    std::vector<uint8_t> stream;
    std::string error;
};

class Run {
public:
    Run(const PictureList& list, BuildFrontEnd& frontEnd, bool& busy, const BuildOptions& options)
        : list_(list),
          frontEnd_(frontEnd),
          busy_(busy),
          fs_(options.fileSystem != nullptr ? *options.fileSystem : realFileSystem()),
          viewerPath_(options.viewerPath.empty() ? defaultViewerPath() : options.viewerPath),
          convertedStream_(options.convertedStream),
          imageStream_(options.imageStream),
          beforeWriting_(options.beforeWriting),
          jobs_(std::max(1u, options.jobs)),
          memoryBudget_(options.memoryBudget),
          rowConversion_(options.rowConversion ? options.rowConversion
                                               : RowConversion(convertRowToJpeg)) {}

    // Whatever way the run ends, it leaves none of its own files behind, no
    // worker running and the list free for editing again.
    ~Run() {
        stopAhead();
        removeOwnFiles();
        busy_ = false;
    }

    BuildResult run();

private:
    BuildResult fail(std::string message);
    BuildResult stop();
    bool planImage(std::string& error);
    bool stopping();
    uint64_t neededBytes(uint64_t currentStream) const;
    bool firstPass(std::string& error);
    bool makeStream(int row, const PictureEntry& entry, uint64_t& length, std::string& error);
    bool copyUnchanged(const PictureEntry& entry, WritableFile& temp, uint64_t& length,
                       std::string& error);
    void startAhead();
    void refreshAhead(int fromRow);
    JobEstimate estimateAhead(size_t row);
    AheadStream convertAhead(size_t row, unsigned threads);
    bool usableAhead(size_t row, const AheadStream& made);
    void stopAhead();
    bool writeStream(const std::vector<uint8_t>& stream, WritableFile& temp, uint64_t& length,
                     std::string& error);
    bool secondPass(const std::vector<uint8_t>& viewer, std::string& error);
    bool appendStream(CartridgeWriter& writer, ImageFile& image, const std::string& tempPath,
                      std::string& error);
    bool deliverImage(const std::string& partPath, std::string& error);
    bool sendToStream(const std::string& partPath, std::string& error);
    // Reads the file at `path` in pieces of the transfer buffer and hands
    // each to `take`, asking before each whether to stop. False when
    // stopped, or with `error` set by the read or by `take`.
    using PieceTaker = std::function<bool(std::span<const uint8_t> piece, std::string& error)>;
    bool readInPieces(const std::string& path, const PieceTaker& take, std::string& error);
    std::unique_ptr<WritableFile> createOwnFile(const std::string& wanted, std::string& path,
                                                std::string& error);
    bool removeOwnFile(const std::string& path, std::string& error);
    void removeOwnFiles();

    const PictureList& list_;
    BuildFrontEnd& frontEnd_;
    bool& busy_;
    FileSystem& fs_;
    std::string viewerPath_;
    std::function<bool(int, const PictureEntry&, std::vector<uint8_t>&, std::string&)>
        convertedStream_;
    const std::optional<ImageStream>& imageStream_;
    const std::function<bool(const PictureTable&, uint64_t, std::string&)>& beforeWriting_;
    OutputPlan plan_;
    bool stopped_ = false;
    PictureTable table_;
    std::vector<uint8_t> buffer_;
    std::vector<std::string> streamFiles_;  // row order
    std::vector<std::string> ownFiles_;     // every file this run created and still holds
    unsigned jobs_;
    uintmax_t memoryBudget_;
    using RowConversion = decltype(BuildOptions::rowConversion);
    RowConversion rowConversion_;
    // What the pool's jobs read of the list: the paths and statuses cannot
    // change during a run; the settings are copied from the list on the
    // run's thread.
    std::vector<std::string> aheadPaths_;
    std::vector<bool> aheadConverts_;
    std::mutex aheadMutex_;
    std::vector<PictureSettings> aheadSettings_;
    // Last, so that it is stopped before the state its workers use goes.
    std::unique_ptr<WorkAhead<AheadStream>> ahead_;
};

BuildResult Run::fail(std::string message) {
    stopAhead();
    removeOwnFiles();
    frontEnd_.showMessage(message);
    busy_ = false;
    BuildResult result;
    result.outcome = BuildOutcome::Failed;
    result.message = std::move(message);
    return result;
}

BuildResult Run::stop() {
    stopAhead();
    removeOwnFiles();
    busy_ = false;
    BuildResult result;
    result.outcome = BuildOutcome::Stopped;
    return result;
}

bool Run::stopping() {
    stopped_ = stopped_ || frontEnd_.stopRequested();
    return stopped_;
}

// The pictures and the viewer program are the files the image must never
// replace.
bool Run::planImage(std::string& error) {
    if (imageStream_)
        return planStreamOutput(fs_, imageStream_->name, imageStream_->folder, plan_, error);
    std::vector<BuildInput> inputs;
    inputs.reserve(size_t(list_.rowCount()) + 1);
    for (const PictureEntry& row : list_.rows()) inputs.push_back({row.path, "picture"});
    inputs.push_back({viewerPath_, "viewer program"});
    OutputRefusal refusal = OutputRefusal::None;
    const std::string chosen = plan_.imagePath;
    return planOutput(fs_, chosen, inputs, plan_, refusal, error);
}

// The image's size: exact once every stream is made; before, what the rows
// made so far (and `currentStream`, the bytes of the row in hand) come to for
// every row.
uint64_t Run::neededBytes(uint64_t currentStream) const {
    const uint64_t rows = uint64_t(list_.rowCount());
    uint64_t made = table_.endOffset() - FIRST_STREAM_OFFSET;
    uint64_t counted = table_.count();
    if (currentStream > 0 && counted < rows) {
        made += currentStream;
        ++counted;
    }
    const uint64_t streams = counted == 0 ? 0 : made / counted * rows + made % counted * rows / counted;
    return uint64_t(TABLE_FILE_OFFSET) + TABLE_BYTES + streams;
}

BuildResult Run::run() {
    busy_ = true;
    int count = list_.rowCount();
    if (count > MAX_PICTURES) {
        return fail("The list holds " + std::to_string(count) + " pictures; at most " +
                    std::to_string(MAX_PICTURES) + " fit in a cartridge image.");
    }
    if (!imageStream_) {
        std::optional<std::string> output = frontEnd_.askOutputPath();
        if (!output || output->empty()) {
            busy_ = false;
            BuildResult result;
            result.outcome = BuildOutcome::Cancelled;
            return result;
        }
        plan_.imagePath = *output;
    }

    std::string error;
    try {
        if (!planImage(error)) return fail(error);
        buffer_.resize(TRANSFER_BUFFER_BYTES);
        if (!firstPass(error)) return stopped_ ? stop() : fail(error);
        frontEnd_.setStatus(FINALIZING_STATUS);
        std::vector<uint8_t> viewer;
        if (!readViewerProgram(fs_, viewerPath_, viewer, error)) return fail(error);
        if (beforeWriting_ &&
            !beforeWriting_(table_, uint64_t(TABLE_FILE_OFFSET) + table_.endOffset(), error))
            return fail(error);
        if (!secondPass(viewer, error)) return stopped_ ? stop() : fail(error);
    } catch (const std::bad_alloc&) {
        return fail(plan_.imagePath + ": not enough memory to build the image");
    } catch (const std::exception& e) {
        return fail(plan_.imagePath + ": " + e.what());
    }

    BuildResult result;
    result.outcome = BuildOutcome::Succeeded;
    result.imagePath = plan_.imagePath;
    result.imageBytes = uint64_t(TABLE_FILE_OFFSET) + table_.endOffset();
    result.table = table_;
    busy_ = false;
    frontEnd_.showMessage(BUILD_SUCCESS_MESSAGE);
    frontEnd_.setStatus(readyStatusText(count));
    return result;
}

// Every converted row's stream comes from the work-ahead pool: made ahead
// on its workers, or on the run's thread when the run reaches the row (with
// one job, or a list of one picture).
void Run::startAhead() {
    if (convertedStream_) return;
    const int count = list_.rowCount();
    for (int row = 0; row < count; ++row) {
        aheadPaths_.push_back(list_.row(row).path);
        aheadConverts_.push_back(list_.row(row).status != STATUS_OK);
        aheadSettings_.push_back(list_.row(row).settings);
    }
    ahead_ = std::make_unique<WorkAhead<AheadStream>>(
        WorkAhead<AheadStream>::Jobs{
            .count = size_t(count),
            .estimate = [this](size_t row) { return estimateAhead(row); },
            .run = [this](size_t row, unsigned threads) { return convertAhead(row, threads); },
            .usable = [this](size_t row, const AheadStream& made) { return usableAhead(row, made); }},
        jobs_, memoryBudget_);
}

// The settings the pool's jobs use for the rows not converted yet follow the
// list, so that a change made early is not converted twice, and a row made
// again uses those it has now.
void Run::refreshAhead(int fromRow) {
    if (!ahead_) return;
    std::lock_guard lock(aheadMutex_);
    for (int row = fromRow; row < list_.rowCount(); ++row)
        aheadSettings_[size_t(row)] = list_.row(row).settings;
}

// Before the workers start: only converted rows are decoded, and a file
// that cannot be read counts as nothing to decode.
JobEstimate Run::estimateAhead(size_t row) {
    if (!aheadConverts_[row]) return {};
    const DecodeEstimate estimate = estimatedDecode(fs_, aheadPaths_[row]);
    return {estimate.work, memoryInWork(estimate.memory, aheadSettings_[row], true)};
}

// On a worker, or on the run's thread.
AheadStream Run::convertAhead(size_t row, unsigned threads) {
    AheadStream result;
    if (!aheadConverts_[row]) return result;
    {
        std::lock_guard lock(aheadMutex_);
        result.settings = aheadSettings_[row];
    }
    const std::string& path = aheadPaths_[row];
    std::vector<uint8_t> bytes;
    uint64_t length = 0;
    result.made = readPictureSource(fs_, path, length, bytes, result.error) &&
                  rowConversion_(bytes, result.settings, path, threads, result.stream, result.error);
    if (!result.made) result.stream.clear();
    return result;
}

// On the run's thread, as it reaches the row: a failure, or a stream made by
// settings the row no longer has, is made again (by the pool, alone).
bool Run::usableAhead(size_t row, const AheadStream& made) {
    if (!aheadConverts_[row]) return true;
    std::lock_guard lock(aheadMutex_);
    return made.made && !made.stream.empty() && made.settings == aheadSettings_[row];
}

void Run::stopAhead() {
    if (ahead_) ahead_->stop();
    ahead_.reset();
}

bool Run::firstPass(std::string& error) {
    int count = list_.rowCount();
    startAhead();
    for (int row = 0; row < count; ++row) {
        frontEnd_.runPendingEvents();
        if (stopping()) return false;
        // The window holds back every edit of the list while busy is set; a
        // front end that does not would leave rows unaccounted for.
        if (list_.rowCount() != count) {
            error = "The picture list changed during the build.";
            return false;
        }
        refreshAhead(row);
        // A copy: the row's settings as they are now, even if a later
        // event changes them.
        PictureEntry entry = list_.row(row);
        frontEnd_.rowStarted(row, count, entry.path);
        frontEnd_.setStatus(buildProgressText(row, count, entry.path));
        uint64_t length = 0;
        if (!makeStream(row, entry, length, error)) return false;
        std::string tableError;
        if (!table_.addStream(length, tableError)) {
            error = plan_.imagePath + ": " + tableError;
            return false;
        }
        frontEnd_.streamMade(row, count, entry.status == STATUS_OK, length);
    }
    stopAhead();
    return true;
}

bool Run::makeStream(int row, const PictureEntry& entry, uint64_t& length, std::string& error) {
    std::string tempPath;
    std::unique_ptr<WritableFile> temp =
        createOwnFile(plan_.folder + "_tmp." + std::to_string(row), tempPath, error);
    if (!temp) return false;
    streamFiles_.push_back(tempPath);
    // Taken for every row, so that the workers move on past it.
    std::optional<AheadStream> ahead;
    if (ahead_) ahead.emplace(ahead_->take(size_t(row)));
    std::string reason;
    if (entry.status == STATUS_OK) {
        bool copied = copyUnchanged(entry, *temp, length, error);
        // Closed after a failed copy too, so that the file can be removed.
        bool closed = temp->close(reason);
        if (copied && !closed) error = plan_.cannotWrite(reason, neededBytes(length));
        return copied && closed;
    }
    std::vector<uint8_t> stream;
    bool made = false;
    if (convertedStream_) {
        made = convertedStream_(row, entry, stream, error);
    } else {
        made = ahead->made;
        if (made) stream = std::move(ahead->stream);
        else error = std::move(ahead->error);
    }
    if (made && stream.empty()) {
        error = entry.path + ": the JPEG stream is empty";
        made = false;
    }
    if (!made) {
        // Closed after a failure too, so that the file can be removed.
        temp->close(reason);
        return false;
    }
    return writeStream(stream, *temp, length, error);
}

bool Run::writeStream(const std::vector<uint8_t>& stream, WritableFile& temp, uint64_t& length,
                      std::string& error) {
    std::string reason;
    const bool written = temp.write(stream, reason);
    if (!written) error = plan_.cannotWrite(reason, neededBytes(stream.size()));
    // Closed after a failure too, so that the file can be removed.
    std::string closeReason;
    const bool closed = temp.close(closeReason);
    if (written && !closed) error = plan_.cannotWrite(closeReason, neededBytes(stream.size()));
    length = stream.size();
    return written && closed;
}

bool Run::copyUnchanged(const PictureEntry& entry, WritableFile& temp, uint64_t& length,
                        std::string& error) {
    // The whole file, however long, in pieces of the transfer buffer: a cut
    // stream would leave a broken JPEG in the image.
    length = 0;
    const bool copied = readInPieces(
        entry.path,
        [&](std::span<const uint8_t> piece, std::string& failure) {
            std::string reason;
            if (!temp.write(piece, reason)) {
                failure = plan_.cannotWrite(reason, neededBytes(length + piece.size()));
                return false;
            }
            length += piece.size();
            return true;
        },
        error);
    if (!copied) return false;
    if (length == 0) {
        error = entry.path + ": is empty";
        return false;
    }
    return true;
}

bool Run::secondPass(const std::vector<uint8_t>& viewer, std::string& error) {
    // The image is written beside its destination under a name of its own
    // and replaces the destination only once it is complete.
    std::string partPath;
    std::unique_ptr<WritableFile> created = createOwnFile(plan_.folder + "_tmp.gba", partPath, error);
    if (!created) return false;
    ImageFile image(std::move(created));
    std::string reason;
    CartridgeWriter writer(image, table_);
    if (!writer.writeHead(viewer, reason)) {
        error = image.lastFailure.empty() ? plan_.imagePath + ": " + reason
                                          : plan_.cannotWrite(image.lastFailure, neededBytes(0));
        return false;
    }
    const int count = int(streamFiles_.size());
    for (int row = 0; row < count; ++row) {
        const std::string& tempPath = streamFiles_[size_t(row)];
        if (!appendStream(writer, image, tempPath, error)) return false;
        if (!removeOwnFile(tempPath, error)) return false;
        frontEnd_.streamWritten(row, count);
    }
    if (!image.close(reason)) {
        error = plan_.cannotWrite(reason, neededBytes(0));
        return false;
    }
    if (!writer.complete()) {
        error = plan_.imagePath + ": the image is incomplete";
        return false;
    }
    return deliverImage(partPath, error);
}

bool Run::deliverImage(const std::string& partPath, std::string& error) {
    if (imageStream_) return sendToStream(partPath, error);
    std::string reason;
    if (plan_.replaces && !fs_.setPermissions(partPath, plan_.permissions, reason)) {
        error = plan_.imagePath + ": could not be written (its permissions could not be kept: " +
                reason + ")";
        return false;
    }
    // The last moment at which a stop leaves the previous image as it was.
    if (stopping()) return false;
    if (!fs_.rename(partPath, plan_.targetPath, reason)) {
        error = plan_.imagePath + ": could not be written (" + reason + ")";
        return false;
    }
    std::erase(ownFiles_, partPath);
    return true;
}

bool Run::sendToStream(const std::string& partPath, std::string& error) {
    return readInPieces(partPath, imageStream_->write, error) && removeOwnFile(partPath, error);
}

bool Run::appendStream(CartridgeWriter& writer, ImageFile& image, const std::string& tempPath,
                       std::string& error) {
    const bool appended = readInPieces(
        tempPath,
        [&](std::span<const uint8_t> piece, std::string& failure) {
            std::string reason;
            if (writer.writeStreamBytes(piece, reason)) return true;
            failure = image.lastFailure.empty() ? plan_.imagePath + ": " + reason
                                                : plan_.cannotWrite(image.lastFailure, neededBytes(0));
            return false;
        },
        error);
    if (!appended) return false;
    std::string reason;
    if (!writer.endStream(reason)) {
        error = tempPath + ": " + reason;
        return false;
    }
    return true;
}

bool Run::readInPieces(const std::string& path, const PieceTaker& take, std::string& error) {
    std::string reason;
    std::unique_ptr<ReadableFile> file = fs_.openRead(path, reason);
    if (!file) {
        error = path + ": cannot be opened (" + reason + ")";
        return false;
    }
    while (true) {
        if (stopping()) return false;
        size_t got = 0;
        if (!file->read(buffer_, got, reason)) {
            error = path + ": could not be read (" + reason + ")";
            return false;
        }
        if (got == 0) break;
        if (!take(std::span<const uint8_t>(buffer_).first(got), error)) return false;
    }
    if (!file->close(reason)) {
        error = path + ": could not be read (" + reason + ")";
        return false;
    }
    return true;
}

std::unique_ptr<WritableFile> Run::createOwnFile(const std::string& wanted, std::string& path,
                                                 std::string& error) {
    std::string reason;
    std::unique_ptr<WritableFile> file = createUnusedFile(fs_, wanted, path, reason);
    if (file) {
        ownFiles_.push_back(path);
        return file;
    }
    error = !reason.empty() ? plan_.cannotCreate(reason, neededBytes(0))
                            : wanted + ": could not be created (that name and " +
                                  std::to_string(ALTERNATIVE_NAMES) + " others are taken)";
    return nullptr;
}

bool Run::removeOwnFile(const std::string& path, std::string& error) {
    std::string reason;
    if (!fs_.remove(path, reason)) {
        error = path + ": could not be deleted (" + reason + ")";
        return false;
    }
    std::erase(ownFiles_, path);
    return true;
}

void Run::removeOwnFiles() {
    std::string ignored;
    for (const std::string& path : ownFiles_) fs_.remove(path, ignored);
    ownFiles_.clear();
}

}  // namespace

BuildResult runBuild(const PictureList& list, BuildFrontEnd& frontEnd, bool& busy,
                     const BuildOptions& options) {
    if (busy || list.rowCount() == 0) return {};
    Run run(list, frontEnd, busy, options);
    return run.run();
}

std::string buildProgressText(int row, int rowCount, const std::string& path) {
    int percent = rowCount > 0 ? int((100LL * row) / rowCount) : 0;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Building GBA Rom [%d%%].  Processing file: ", percent);
    return prefix + path;
}

std::string gbaOutputPath(const std::string& chosenPath) {
    if (chosenPath.size() >= 4 && chosenPath.compare(chosenPath.size() - 4, 4, ".gba") == 0)
        return chosenPath;
    return chosenPath + ".gba";
}

std::string viewerPathBesideExecutable() { return executableFolder() + "main.bin"; }

}  // namespace picarta
