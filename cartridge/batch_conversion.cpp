#include "batch_conversion.h"

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "decode_estimate.h"
#include "picture.h"
#include "picture_file.h"
#include "row_conversion.h"
#include "screen_conversion.h"
#include "screen_jpeg.h"
#include "work_ahead.h"

namespace picarta {

namespace {

// A JPEG or PNG that the conversion shrinks by area averaging is converted
// from its rows as they are decoded, never held whole: the same row and
// stream (made only with `convert`) as the ordinary path gives. A probe alone
// takes this way too, so that it needs no more memory than a build. False
// when the file is not such a picture or does not decode; the ordinary path
// then makes the result, failures included.
bool prepareStreamed(const BatchFile& file, uint64_t length, std::span<const uint8_t> bytes,
                     bool convert, unsigned threads, PreparedFile& prepared) {
    PictureEntry entry;
    const StreamedSettings settingsFor =
        [&](int formatCode, uint32_t width, uint32_t height) -> std::optional<PictureSettings> {
        // A picture that may be copied is left to the ordinary path, which
        // looks at its whole stream for the status.
        if (sizeAllowsCopy(formatCode, width, height)) return std::nullopt;
        entry = probedEntry(file.path, length, formatCode, width, height, bytes, file.defaults);
        return entry.settings;
    };
    Picture picture;
    if (!convertStreamed(bytes, settingsFor, picture, threads)) return false;
    prepared.entry = std::move(entry);
    prepared.probed = true;
    prepared.damage = picture.decodeDamage();
    if (convert) {
        prepared.converted = saveScreenJpeg(picture, prepared.entry.settings.jpegQuality,
                                            file.path, prepared.stream, prepared.conversionError);
    }
    return true;
}

bool failed(const PreparedFile& prepared, bool convert) {
    return !prepared.probed ||
           (convert && prepared.entry.status != STATUS_OK && !prepared.converted);
}

}  // namespace

PreparedFile prepareBatchFile(const BatchFile& file, bool convert, unsigned threads,
                              FileSystem& fileSystem) {
    PreparedFile prepared;
    try {
        uint64_t length = 0;
        std::vector<uint8_t> bytes;
        if (!readPictureSource(fileSystem, file.path, length, bytes, prepared.failure))
            return prepared;
        if (prepareStreamed(file, length, bytes, convert, threads, prepared)) return prepared;
        Picture picture;
        if (!picture.LoadFromMemory(bytes, FORMAT_NONE, file.path, threads) || !picture.IsValid()) {
            prepared.failure = picture.lastError();
            return prepared;
        }
        prepared.entry = probedEntry(file.path, length, picture, bytes, file.defaults);
        prepared.probed = true;
        prepared.damage = picture.decodeDamage();
        // The file's bytes are not needed past the decode and the status.
        std::vector<uint8_t>().swap(bytes);
        if (convert && prepared.entry.status != STATUS_OK) {
            prepared.converted = convertPictureToJpeg(picture, prepared.entry.settings, file.path,
                                                      prepared.stream, prepared.conversionError);
        }
    } catch (const std::exception& e) {
        // Out of memory in a row's texts or its stream: the file counts as
        // failed where it failed.
        (prepared.probed ? prepared.conversionError : prepared.failure) =
            file.path + ": " + e.what();
        prepared.converted = false;
        prepared.stream.clear();
    }
    return prepared;
}

void prepareBatch(const std::vector<BatchFile>& files, unsigned jobs, bool convert,
                  const std::function<bool(size_t, PreparedFile&)>& take,
                  const PrepareFunction& prepareFunction, uintmax_t memoryBudget) {
    const PrepareFunction prepare =
        prepareFunction ? prepareFunction
                        : PrepareFunction([](const BatchFile& file, bool convert, unsigned threads) {
                              return prepareBatchFile(file, convert, threads);
                          });
    WorkAhead<PreparedFile> ahead(
        {.count = files.size(),
         .estimate =
             [&](size_t i) {
                 const DecodeEstimate estimate = estimatedDecode(files[i].path);
                 return JobEstimate{estimate.work,
                                    memoryInWork(estimate.memory, files[i].defaults, convert)};
             },
         .run = [&](size_t i, unsigned threads) { return prepare(files[i], convert, threads); },
         .usable = [&](size_t, const PreparedFile& prepared) { return !failed(prepared, convert); }},
        jobs, memoryBudget);
    for (size_t i = 0; i < files.size(); ++i) {
        PreparedFile prepared = ahead.take(i);
        if (!take(i, prepared)) break;
    }
}

KeptStreams::KeptStreams(std::string spillPath, FileSystem& fileSystem)
    : spillPath_(spillPath), spill_(std::make_unique<StreamSpill>(std::move(spillPath), fileSystem)) {}

bool KeptStreams::add(PreparedFile& prepared, std::string& error) {
    Row row{prepared.converted, std::move(prepared.conversionError), {}};
    if (prepared.converted) {
        if (!spill_) {
            error = spillPath_ + ": could not be written (the build has taken the streams already)";
            return false;
        }
        if (!spill_->keep(prepared.stream, row.slot, error)) return false;
        ++streamsLeft_;
    }
    // The stream's memory goes now, not when the whole batch is done.
    std::vector<uint8_t>().swap(prepared.stream);
    rows_.push_back(std::move(row));
    return true;
}

bool KeptStreams::take(int row, std::vector<uint8_t>& stream, std::string& error) {
    const Row& kept = rows_.at(size_t(row));
    if (!kept.converted) {
        error = kept.conversionError;
        return false;
    }
    if (!spill_) {
        error = spillPath_ + ": could not be read (every stream was taken already)";
        return false;
    }
    if (!spill_->fetch(kept.slot, stream, error)) return false;
    if (--streamsLeft_ == 0) {
        if (!spill_->path().empty()) spillPath_ = spill_->path();
        spill_.reset();
    }
    return true;
}

}  // namespace picarta
