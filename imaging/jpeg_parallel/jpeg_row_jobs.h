#pragma once
// Work on a JPEG's rows of coefficient blocks as a decode brings them, and
// the bookkeeping that the decoders which bring them a few rows at a time
// (ProgressiveRowDecoder, SequentialRowDecoder) share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace picarta {

// Job j may run once MCU rows [0, needs[j]) are decoded (needs rising);
// run(j) is false when it failed, and must not throw.
struct RowJobs {
    std::vector<uint32_t> needs;
    std::function<bool(size_t)> run;
};

// Which jobs have started and ended, in order, none more than `ahead` past
// the one the caller waits for. Not locked itself: its user holds a lock
// around every call, which runNext() lets go while the job runs.
class RowJobQueue {
public:
    RowJobQueue(RowJobs jobs, unsigned ahead)
        : jobs_(std::move(jobs)), ahead_(std::max(1u, ahead)), end_(jobs_.needs.size(), 0) {}

    size_t size() const { return end_.size(); }

    // Whether the next job may start once `decoded` of the picture's `rows`
    // rows of MCUs are done.
    bool nextMayStart(uint32_t decoded, uint32_t rows) const {
        return next_ < size() && next_ < inUse_ + ahead_ && decoded >= neededOf(next_, rows);
    }
    // How many jobs may start with `after` rows done that could not with
    // `before`.
    size_t startedBy(uint32_t before, uint32_t after, uint32_t rows) const {
        size_t count = 0;
        for (size_t j = next_; j < std::min(size(), inUse_ + ahead_); ++j) {
            const uint32_t needs = neededOf(j, rows);
            if (needs > after) break;
            if (needs > before) ++count;
        }
        return count;
    }
    // Runs the next job with `lock` let go meanwhile, and records its end.
    void runNext(std::unique_lock<std::mutex>& lock) {
        const size_t j = next_++;
        lock.unlock();
        const bool ok = jobs_.run(j);
        lock.lock();
        end_[j] = ok ? 1 : 2;
    }
    // The caller now waits for job j; true when that lets more jobs start.
    bool awaiting(size_t j) {
        if (j <= inUse_) return false;
        inUse_ = j;
        return true;
    }
    bool ended(size_t j) const { return end_[j] != 0; }
    bool succeeded(size_t j) const { return end_[j] == 1; }

private:
    uint32_t neededOf(size_t j, uint32_t rows) const { return std::min(rows, jobs_.needs[j]); }

    RowJobs jobs_;
    unsigned ahead_;
    size_t next_ = 0, inUse_ = 0;  // the next job to start, the first the caller still uses
    std::vector<uint8_t> end_;     // per job: 0 not yet, 1 run, 2 failed
};

// Starts `count` threads running `work`, or as many as the system gives:
// the calling thread does what the missing ones leave.
template <class Work>
void startHelpers(std::vector<std::jthread>& helpers, unsigned count, const Work& work) {
    try {
        for (unsigned t = 0; t < count; ++t) helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
}

}  // namespace picarta
