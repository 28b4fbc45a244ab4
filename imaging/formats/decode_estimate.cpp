#include "decode_estimate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace picarta {

DecodeEstimate estimatedDecode(const ReadNext& read, uintmax_t length) {
    // The bytes the time estimate reads are kept, so that the memory
    // estimate starts over from them and reads on only where it looks further.
    std::vector<uint8_t> kept;
    const ReadNext keeping = [&](std::span<uint8_t> buffer) {
        const size_t got = read(buffer);
        kept.insert(kept.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
        return got;
    };
    DecodeEstimate estimate;
    estimate.work = estimatedDecodeWork(keeping, length);
    size_t replayed = 0;
    const ReadNext again = [&](std::span<uint8_t> buffer) {
        size_t count = std::min(buffer.size(), kept.size() - replayed);
        if (count > 0) std::memcpy(buffer.data(), kept.data() + replayed, count);
        replayed += count;
        // A piece that runs past the kept bytes is filled from the file, as a
        // first read of it would be.
        if (count < buffer.size()) count += read(buffer.subspan(count));
        return count;
    };
    estimate.memory = estimatedDecodeMemory(again, length);
    return estimate;
}

DecodeEstimate estimatedDecode(FileSystem& fileSystem, const std::string& path) {
    std::string ignored;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, ignored);
    uint64_t length = 0;
    if (!file || !file->length(length, ignored)) return {};
    return estimatedDecode(
        [&](std::span<uint8_t> buffer) {
            size_t filled = 0;
            return readInto(*file, buffer, filled, ignored) ? filled : 0;
        },
        length);
}

DecodeEstimate estimatedDecode(const std::string& path) {
    return estimatedDecode(realFileSystem(), path);
}

}  // namespace picarta
