#include "work_ahead.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

namespace picarta {

WorkPool::WorkPool(size_t count, unsigned jobs, uintmax_t memoryBudget, const Estimate& estimate,
                   Run run)
    : count_(count),
      threadsAlone_(picarta::threadsAlone(jobs)),
      run_(std::move(run)),
      budget_(memoryBudget),
      started_(count, false),
      done_(count, false) {
    if (jobs <= 1 || count <= 1) return;
    std::vector<uintmax_t> times;
    times.reserve(count);
    estimates_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        estimates_.push_back(estimate ? estimate(i) : JobEstimate{1, 0});
        times.push_back(estimates_.back().work);
    }
    shares_.emplace(std::move(times), threadsAlone_);
    const size_t wanted = std::min<size_t>(jobs, count);
    // Nothing starts before every worker that could be had is counted in
    // the distance they may run ahead.
    std::lock_guard lock(mutex_);
    try {
        for (size_t i = 0; i < wanted; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
        // Fewer workers than asked (possibly none): the taker runs the rest.
    }
    ahead_ = AHEAD_PER_WORKER * workers_.size();
}

void WorkPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        // A worker lives until the pool stops, even once every job has
        // started, so that the pool's threads last exactly as long as it.
        changed_.wait(lock, [&] {
            return stopped_ ||
                   (!alone_ && firstNotStarted_ < count_ && firstNotStarted_ < next_ + ahead_);
        });
        if (stopped_) return;
        // Of the jobs within reach, one with nothing to do, else the
        // longest; the first of equals.
        const auto rank = [&](size_t i) {
            return estimates_[i].work == 0 ? UINTMAX_MAX : estimates_[i].work;
        };
        const size_t end = std::min(count_, next_ + ahead_);
        size_t index = firstNotStarted_;
        for (size_t i = firstNotStarted_; i < end; ++i)
            if (!started_[i] && rank(i) > rank(index)) index = i;
        started_[index] = true;
        while (firstNotStarted_ < count_ && started_[firstNotStarted_]) ++firstNotStarted_;
        ++active_;
        lock.unlock();
        bool ran = false;
        {
            const MemoryBudget::Hold hold(budget_, estimates_[index].memory);
            // A stop that came while the job waited for memory: it is not
            // run, and the taker runs it if it still wants it.
            lock.lock();
            const bool stopped = stopped_;
            lock.unlock();
            if (!stopped) {
                // Its share of the cores as the job starts, its memory held.
                run_(index, shares_->threadsFor(index));
                shares_->finished(index);
                ran = true;
            }
        }
        lock.lock();
        --active_;
        done_[index] = ran;
        changed_.notify_all();
    }
}

bool WorkPool::awaitWorker(size_t index) {
    std::unique_lock lock(mutex_);
    if (index != next_) throw std::logic_error("WorkAhead: jobs are taken in order, each once");
    if (workers_.empty()) return false;
    changed_.wait(lock, [&] { return done_[index] || stopped_; });
    return done_[index] && !stopped_;
}

void WorkPool::runAlone(const std::function<void()>& run) {
    {
        std::unique_lock lock(mutex_);
        alone_ = true;
        changed_.wait(lock, [&] { return active_ == 0; });
    }
    struct Release {
        WorkPool& pool;
        ~Release() {
            {
                std::lock_guard lock(pool.mutex_);
                pool.alone_ = false;
            }
            pool.changed_.notify_all();
        }
    } release{*this};
    run();
}

void WorkPool::taken(size_t index) {
    {
        std::lock_guard lock(mutex_);
        next_ = index + 1;
    }
    changed_.notify_all();
}

void WorkPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

}  // namespace picarta
