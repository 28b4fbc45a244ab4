#pragma once
// Work on items 0, 1, 2, ... done ahead on worker threads while one thread
// (the window's) goes through the items in order and takes each result when
// its turn comes. At most `jobs` items are ever in work or waiting to be
// taken, so at most that many pictures are in memory at once. The taking
// thread decides what a result is worth when it takes it: a result may be
// stale by then, or missing, and the taker then does that item itself.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace picarta {

template <class Result>
class WorkAhead {
public:
    using Work = std::function<Result(size_t index)>;

    // Starts up to `jobs` workers running `work` on items 0 .. count - 1.
    // With jobs <= 1, fewer than two items (nothing to gain) or no thread to
    // be had, nothing runs ahead and take() always returns nullopt.
    WorkAhead(size_t count, unsigned jobs, Work work)
        : work_(std::move(work)), limit_(jobs), results_(jobs > 1 && count > 1 ? count : 0) {
        if (results_.empty()) return;
        try {
            for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { runWorker(); });
        } catch (...) {
            // Fewer workers than asked (possibly none): the taker does the rest.
        }
    }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;
    ~WorkAhead() { stop(); }

    // Item `index`'s result, waiting for it if it is in work; nullopt when no
    // worker made one (none running, stopped, or `work` threw). Indexes must
    // not decrease from call to call; results of skipped items are dropped.
    std::optional<Result> take(size_t index) {
        std::unique_lock lock(mutex_);
        if (workers_.empty() || stopped_ || index >= results_.size()) return std::nullopt;
        for (size_t i = wanted_; i < index; ++i) results_[i].reset();
        wanted_ = index;
        if (next_ < index) next_ = index;
        changed_.notify_all();
        changed_.wait(lock, [&] { return results_[index].has_value() || stopped_; });
        if (!results_[index].has_value()) return std::nullopt;
        std::optional<Result> result = std::move(*results_[index]);
        results_[index].reset();
        wanted_ = index + 1;
        changed_.notify_all();
        return result;
    }

    // Stops the workers and joins them; every result not taken is dropped.
    // Returns only once no worker runs any more. Idempotent.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable()) worker.join();
    }

private:
    void runWorker() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] {
                return stopped_ || next_ >= results_.size() || next_ < wanted_ + limit_;
            });
            if (stopped_ || next_ >= results_.size()) return;
            const size_t index = next_++;
            lock.unlock();
            std::optional<Result> result;
            try {
                result = work_(index);
            } catch (...) {
                // Left to the taker, who does the item itself.
            }
            lock.lock();
            // An item the taker has skipped meanwhile is not kept.
            if (index >= wanted_) results_[index] = std::move(result);
            changed_.notify_all();
        }
    }

    Work work_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Engaged once item i is finished; the inner optional is empty when
    // `work` threw.
    std::vector<std::optional<std::optional<Result>>> results_;
    size_t next_ = 0;    // the next item a worker starts
    size_t wanted_ = 0;  // the item the taker takes next
    bool stopped_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace picarta
