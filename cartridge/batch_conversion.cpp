#include "batch_conversion.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "decode_shares.h"
#include "decode_threads.h"
#include "decode_estimate.h"
#include "screen_conversion.h"

namespace picarta {

namespace {

// How far the workers may run ahead of the file being handed over, in files
// per worker: enough to keep every core busy behind one slow picture, few
// enough that the waiting results (rows and small JPEG streams) stay small.
constexpr size_t AHEAD_PER_WORKER = 4;

// A streamed conversion holds a few rows of the picture (of coefficients
// too, for a progressive JPEG) per thread: well under this per column.
constexpr uintmax_t STREAMED_BYTES_PER_COLUMN = 2048;

// The save half of convertToJpegStream.
bool saveConvertedStream(Picture& picture, const PictureSettings& settings,
                         const std::string& name, std::vector<uint8_t>& stream,
                         std::string& error) {
    if (picture.GetBpp() != 24 && !picture.IncreaseBpp(24)) {
        error = name + ": could not be raised to 24 bits per pixel";
        return false;
    }
    picture.SetJpegQuality(uint8_t(clampJpegQuality(settings.jpegQuality)));
    if (!picture.SaveToMemory(stream, FORMAT_JPEG, name)) {
        error = name + ": the JPEG could not be made (" + picture.lastError() + ")";
        return false;
    }
    return true;
}

// A JPEG or PNG that the conversion shrinks by area averaging is converted
// from its rows as they are decoded, never held whole: the same row and
// stream (made only with `convert`) as the ordinary path gives. A probe alone
// takes this way too, so that it needs no more memory than a build. False
// when the file is not such a picture or does not decode; the ordinary path
// then makes the result, failures included.
bool prepareStreamed(const BatchFile& file, uint64_t length, std::span<const uint8_t> bytes,
                     bool convert, PreparedFile& prepared) {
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
    if (!convertStreamed(bytes, settingsFor, picture, decodeThreads())) return false;
    prepared.entry = std::move(entry);
    prepared.probed = true;
    prepared.damage = picture.decodeDamage();
    if (convert) {
        prepared.converted = saveConvertedStream(picture, prepared.entry.settings, file.path,
                                                 prepared.stream, prepared.conversionError);
    }
    return true;
}

PreparedFile prepareOne(const BatchFile& file, bool convert, FileSystem& fileSystem) {
    PreparedFile prepared;
    try {
        uint64_t length = 0;
        std::vector<uint8_t> bytes;
        if (!readPictureSource(fileSystem, file.path, length, bytes, prepared.failure))
            return prepared;
        if (prepareStreamed(file, length, bytes, convert, prepared)) return prepared;
        Picture picture;
        if (!picture.LoadFromMemory(bytes, FORMAT_NONE, file.path, decodeThreads()) || !picture.IsValid()) {
            prepared.failure = picture.lastError();
            return prepared;
        }
        prepared.entry = probedEntry(file.path, length, picture, bytes, file.defaults);
        prepared.probed = true;
        prepared.damage = picture.decodeDamage();
        // The file's bytes are not needed past the decode and the status.
        std::vector<uint8_t>().swap(bytes);
        if (convert && prepared.entry.status != STATUS_OK) {
            prepared.converted = convertToJpegStream(picture, prepared.entry.settings, file.path,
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

bool failed(const PreparedFile& prepared, bool convert) {
    return !prepared.probed ||
           (convert && prepared.entry.status != STATUS_OK && !prepared.converted);
}

}  // namespace

bool convertToJpegStream(Picture& picture, const PictureSettings& settings,
                         const std::string& name, std::vector<uint8_t>& stream,
                         std::string& error) {
    convertToScreen(picture, settings);
    return saveConvertedStream(picture, settings, name, stream, error);
}

bool convertSourceToJpegStream(std::vector<uint8_t>& bytes, const PictureSettings& settings,
                               const std::string& name, std::vector<uint8_t>& stream,
                               std::string& error) {
    Picture picture;
    const StreamedSettings settingsFor = [&](int, uint32_t, uint32_t) {
        return std::optional<PictureSettings>(settings);
    };
    if (convertStreamed(bytes, settingsFor, picture, decodeThreads()))
        return saveConvertedStream(picture, settings, name, stream, error);
    const bool loaded = picture.LoadFromMemory(bytes, FORMAT_NONE, name, decodeThreads());
    std::vector<uint8_t>().swap(bytes);
    if (!loaded) {
        error = picture.lastError().empty() ? name + ": can no longer be loaded" : picture.lastError();
        return false;
    }
    return convertToJpegStream(picture, settings, name, stream, error);
}

unsigned defaultJobs() { return machineCores(); }

uintmax_t memoryInWork(const DecodeMemory& memory, const BatchFile& file, bool convert) {
    if (!convert || memory.width == 0) return memory.bytes;
    // A picture whose sides both pass the screen's longer one shrinks both
    // ways whatever its resize type, so a JPEG or PNG of that size is
    // area-averaged from its rows unless the method is point or B-spline.
    const auto screenSide = uint32_t(std::max(SCREEN_WIDTH, SCREEN_HEIGHT));
    const ResampleMethod method = file.defaults.resampleMethod;
    if (memory.streamable && memory.width > screenSide && memory.height > screenSide &&
        method != RESAMPLE_POINT && method != RESAMPLE_BICUBIC)
        return memory.fileBytes + uintmax_t(memory.width) * STREAMED_BYTES_PER_COLUMN;
    // The copy: 24 bits and alpha a pixel.
    return memory.bytes + uintmax_t(memory.width) * memory.height * 4;
}

PreparedFile prepareBatchFile(const BatchFile& file, bool convert, FileSystem& fileSystem) {
    return prepareOne(file, convert, fileSystem);
}

void prepareBatch(const std::vector<BatchFile>& files, unsigned jobs, bool convert,
                  const std::function<bool(size_t, PreparedFile&)>& take,
                  const PrepareFunction& prepareFunction, uintmax_t memoryBudget) {
    const PrepareFunction prepare =
        prepareFunction ? prepareFunction : PrepareFunction([](const BatchFile& file, bool convert) {
            return prepareOne(file, convert, realFileSystem());
        });
    jobs = std::max(1u, jobs);
    // More threads than cores would only take turns.
    const unsigned coresForOneDecode = std::min(jobs, defaultJobs());
    const unsigned workers = std::min<unsigned>(jobs, unsigned(std::max<size_t>(files.size(), 1)));
    if (workers == 1) {
        // One file on several cores: its decode may use them.
        const DecodeThreadsScope decodeThreadsScope(files.size() == 1 ? coresForOneDecode : 1);
        for (size_t i = 0; i < files.size(); ++i) {
            PreparedFile prepared = prepare(files[i], convert);
            if (!take(i, prepared)) return;
        }
        return;
    }

    // Within the files a worker may start, the longest to decode goes first,
    // so that a big picture does not start last and keep the whole batch
    // waiting for it.
    std::vector<uintmax_t> decodeWork(files.size(), 0);
    std::vector<uintmax_t> memory(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const DecodeEstimate estimate = estimatedDecode(files[i].path);
        decodeWork[i] = estimate.work;
        memory[i] = memoryInWork(estimate.memory, files[i], convert);
    }
    DecodeShares shares(decodeWork, coresForOneDecode);
    MemoryBudget budget(memoryBudget);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<PreparedFile>> done(files.size());
    std::vector<bool> started(files.size(), false);
    size_t firstNotStarted = 0;  // every file before it has been started
    size_t handedOver = 0;       // files 0 .. handedOver - 1 are with `take`
    bool stop = false;
    bool alone = false;   // a failed file is being tried again with no other in work
    unsigned active = 0;  // workers preparing a file
    const size_t ahead = AHEAD_PER_WORKER * workers;

    auto work = [&]() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] {
                return stop || firstNotStarted >= files.size() ||
                       (!alone && firstNotStarted < handedOver + ahead);
            });
            if (stop || firstNotStarted >= files.size()) return;
            const size_t end = std::min(files.size(), handedOver + ahead);
            size_t index = firstNotStarted;
            for (size_t i = firstNotStarted; i < end; ++i)
                if (!started[i] && decodeWork[i] > decodeWork[index]) index = i;
            started[index] = true;
            while (firstNotStarted < files.size() && started[firstNotStarted]) ++firstNotStarted;
            ++active;
            lock.unlock();
            PreparedFile prepared = [&] {
                const MemoryBudget::Hold hold(budget, memory[index]);
                return shares.decode(index, [&] { return prepare(files[index], convert); });
            }();
            lock.lock();
            --active;
            done[index] = std::move(prepared);
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // Whatever way the hand-over ends (also by an exception from `take` or
    // from starting a thread), the workers are stopped and joined.
    auto stopWorkers = [&]() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads) thread.join();
    };
    try {
        threads.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
        for (size_t i = 0; i < files.size(); ++i) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[i].has_value(); });
            PreparedFile prepared = std::move(*done[i]);
            done[i].reset();
            if (failed(prepared, convert)) {
                // The other pictures in memory may be why it failed (no
                // memory left for this one): it is tried again on its own,
                // as a single worker would have made it.
                alone = true;
                changed.wait(lock, [&] { return active == 0; });
                lock.unlock();
                prepared = prepare(files[i], convert);
                lock.lock();
                alone = false;
            }
            handedOver = i + 1;
            changed.notify_all();
            lock.unlock();
            if (!take(i, prepared)) break;
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    stopWorkers();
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
