#include "decode_shares.h"

#include <algorithm>
#include <utility>

namespace picarta {

DecodeShares::DecodeShares(std::vector<uintmax_t> lengths, unsigned workers, unsigned cores)
    : lengths_(std::move(lengths)), workers_(std::max(1u, workers)), cores_(std::max(1u, cores)) {
    for (uintmax_t length : lengths_) lengthNotDone_ += length;
}

unsigned DecodeShares::threadsFor(size_t index) const {
    return lengths_[index] * workers_ > 2 * lengthNotDone_ ? cores_ : 1;
}

void DecodeShares::finished(size_t index) {
    lengthNotDone_ -= std::min(lengthNotDone_, lengths_[index]);
    // Counted once, even if the item is reported again.
    lengths_[index] = 0;
}

}  // namespace picarta
