#pragma once
// Probing and converting a batch of picture files whose settings are known
// before the first is read (the command line): every file is decoded once,
// its row and its converted JPEG stream both come from that decode, and the
// files are run through the work-ahead pool (work_ahead.h). Results are
// handed over in the files' order, so whatever the number of workers, the
// same rows and the same streams come out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "memory_budget.h"
#include "picture_list.h"
#include "picture_settings.h"
#include "stream_spill.h"

namespace picarta {

struct BatchFile {
    std::string path;
    // The defaults a new picture gets (settingsForNewPicture) when it is added.
    PictureSettings defaults;
};

struct PreparedFile {
    // Decoded: `entry` is the row the probe gives. Otherwise `failure` says
    // why, naming the file.
    bool probed = false;
    std::string failure;
    PictureEntry entry;
    // Decoded, but the decoder had to mend damaged data (Picture::decodeDamage).
    std::string damage;
    // Asked to convert and the row is not "OK!": `converted` tells whether
    // `stream` holds the converted JPEG stream, else `conversionError` why not.
    bool converted = false;
    std::vector<uint8_t> stream;
    std::string conversionError;
};

// One file's probe and (with `convert`) conversion, from one decode on up
// to `threads` threads. The file is opened, measured and read through
// `fileSystem`; the decoders work on its bytes in memory.
PreparedFile prepareBatchFile(const BatchFile& file, bool convert, unsigned threads = 1,
                              FileSystem& fileSystem = realFileSystem());

using PrepareFunction =
    std::function<PreparedFile(const BatchFile& file, bool convert, unsigned threads)>;

// Probes, and when `convert` is set converts, `files` on `jobs` worker
// threads (1: on the calling thread only) of the work-ahead pool, each file
// weighed by its estimated decode and memoryInWork. `take(index, prepared)`
// is called on the calling thread for file 0, 1, 2, ... in order, each as
// soon as it and all before it are done; it returns false to stop, and the
// files after that one are then not handed over (work already started on
// them is dropped). A file that fails on a worker is prepared again alone
// before it is handed over, so that a lack of memory caused by the other
// pictures does not make the result depend on `jobs`. The files in work hold
// at most `memoryBudget` bytes together. `prepare` replaces prepareBatchFile
// (for tests); empty: prepareBatchFile.
void prepareBatch(const std::vector<BatchFile>& files, unsigned jobs, bool convert,
                  const std::function<bool(size_t index, PreparedFile& prepared)>& take,
                  const PrepareFunction& prepare = {},
                  uintmax_t memoryBudget = WORK_MEMORY_BUDGET);

// The converted streams of a batch's rows from prepareBatch until the build
// run writes them, kept in a StreamSpill so that memory does not grow with
// the number of pictures.
class KeptStreams {
public:
    KeptStreams(std::string spillPath, FileSystem& fileSystem = realFileSystem());

    // Takes the stream, or the reason there is none, of the row added next
    // (`prepared` is probed). False with `error` naming the spill file and
    // what failed when the stream could not be kept.
    bool add(PreparedFile& prepared, std::string& error);
    // The stream of `row` for BuildOptions::convertedStream: rows are asked
    // for in order, each once. Once the last kept stream is taken, the spill
    // file is closed, so that its disk space is free before the build writes
    // the image.
    bool take(int row, std::vector<uint8_t>& stream, std::string& error);

    int rowCount() const { return int(rows_.size()); }
    // How a failure to create or write the spill file is told (StreamSpill).
    void setFailureWording(StreamSpill::FailureWording wording) {
        if (spill_) spill_->setFailureWording(std::move(wording));
    }

private:
    struct Row {
        bool converted = false;
        std::string conversionError;
        StreamSpill::Slot slot;
    };
    std::string spillPath_;
    std::unique_ptr<StreamSpill> spill_;
    std::vector<Row> rows_;
    size_t streamsLeft_ = 0;  // kept and not taken yet
};

}  // namespace picarta
