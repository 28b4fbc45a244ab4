/*
 * Keeps a running total of unfinished file lengths under one mutex, so each thread count reflects
 * the work left when it is asked for.
 */
#include "decode_shares.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "utf8_path.h"

namespace picarta {

DecodeShares::DecodeShares(std::vector<uintmax_t> lengths, unsigned workers, unsigned cores)
    : lengths_(std::move(lengths)), workers_(std::max(1u, workers)), cores_(std::max(1u, cores)) {
    for (uintmax_t length : lengths_) lengthNotDone_ += length;
}

unsigned DecodeShares::threadsFor(size_t index) const {
    std::lock_guard lock(mutex_);
    // With 4 workers and lengths 60, 20 and 20 left, 60 * 4 = 240 exceeds 200 and gets `cores_`;
    // 20 * 4 = 80 gets 1.
    return lengths_[index] * workers_ > 2 * lengthNotDone_ ? cores_ : 1;
}

void DecodeShares::finished(size_t index) {
    std::lock_guard lock(mutex_);
    lengthNotDone_ -= std::min(lengthNotDone_, lengths_[index]);
    // Counted once, even if the item is reported again.
    lengths_[index] = 0;
}

uintmax_t fileLengthOrZero(const std::string& path) {
    std::error_code failure;
    const uintmax_t length = std::filesystem::file_size(pathFromUtf8(path), failure);
    return failure ? 0 : length;
}

}  // namespace picarta
