#include "decode_estimate.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "utf8_path.h"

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

DecodeEstimate estimatedDecode(const std::string& path) {
    const std::filesystem::path name = pathFromUtf8(path);
    std::error_code failure;
    const uintmax_t length = std::filesystem::file_size(name, failure);
    if (failure) return {};
    std::ifstream file(name, std::ios::binary);
    if (!file) return {};
    return estimatedDecode(
        [&](std::span<uint8_t> buffer) {
            file.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
            return size_t(file.gcount());
        },
        length);
}

}  // namespace picarta
