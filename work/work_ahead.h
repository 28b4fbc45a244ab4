#pragma once
// Jobs 0, 1, 2, ... done ahead on worker threads while one thread (the
// window's, the command line's) takes their results in order. The one pool
// of the program: the list's probe, the window's build and the command
// line's batch run their files through it, and a job alone on it (the
// decode of one large picture) gets its threads from the same policy.
//
// The policy:
// - Workers start the jobs not yet started from the one being taken up to
//   AHEAD_PER_WORKER per worker past it, the longest first by their
//   estimated work, so that a long job does not start last and keep the
//   pool waiting for it; a job with nothing to do (estimated 0) goes before
//   them all, holding a worker for no time, so the taker need not wait for
//   it behind long ones.
// - Each job runs on a number of threads (ThreadShares: its part of the
//   work left, of the cores), which it is given as a parameter and passes
//   down to what it calls.
// - The jobs in work hold at most a memory budget together, each weighed by
//   its estimate (MemoryBudget); one larger than the budget runs alone.
// - A result the taker cannot use (a failure, which the memory the other
//   jobs held may have caused; or one made from data that has changed since)
//   is made again on the taking thread with no other job in work, so that
//   the results never depend on the number of workers.
// - The workers last from the pool's construction to stop(), which starts
//   no more jobs and waits for those in work.
// With one worker, or one job, nothing runs ahead: each job runs on the
// taking thread when it is taken, with every thread the pool may use.
//
// The JPEG decoder's own threads do not run here: they are one job's
// pipeline, stages that wait row by row for one another (a band of rows for
// the scan data before it), where the pool's jobs never wait for each other.
// A stage on a pool worker that waits for a stage queued behind it would
// hold that worker, or with every worker waiting, stop the pool; and the
// decoder would have to wait for workers that other pictures hold. Instead
// the pool hands each job the number of threads it may use, and the
// decoder starts that many for its stages. This module depends on nothing,
// so any module may use it.

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "memory_budget.h"
#include "thread_shares.h"

namespace picarta {

// How far the workers may run ahead of the job being taken, in jobs per
// worker: enough to keep every core busy behind one slow job and to choose
// the longest among them, few enough that the results waiting to be taken
// stay small.
inline constexpr size_t AHEAD_PER_WORKER = 4;

// What a job will cost, known before it starts.
struct JobEstimate {
    // Its running time, in any unit (only ratios matter); 0: nothing to do.
    uintmax_t work = 0;
    uintmax_t memory = 0;  // the bytes it holds while it runs
};

// The part of WorkAhead that does not depend on the result type: the
// workers and the policy they follow.
class WorkPool {
public:
    using Estimate = std::function<JobEstimate(size_t index)>;
    // Runs job `index` on up to `threads` threads and keeps its result;
    // must not throw.
    using Run = std::function<void(size_t index, unsigned threads)>;

    // Starts the workers for `count` jobs, at most `jobs` (fewer when
    // threads cannot be had), none when jobs <= 1 or count <= 1; `estimate`
    // is asked for each job here, only when workers start (empty: all
    // jobs alike, holding nothing).
    WorkPool(size_t count, unsigned jobs, uintmax_t memoryBudget, const Estimate& estimate,
             Run run);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    ~WorkPool() { stop(); }

    // Waits until a worker has run job `index`, the next to be taken: true.
    // False when no worker will (there are none, or they were stopped first):
    // the taker runs it.
    bool awaitWorker(size_t index);
    // Runs `run` on the calling thread with no job in work: waits for those
    // in work to end and starts none until `run` returns.
    void runAlone(const std::function<void()>& run);
    // Job `index` is taken; the workers may start jobs further on.
    void taken(size_t index);
    // The threads a job may use when it runs alone.
    unsigned threadsAlone() const { return threadsAlone_; }
    size_t workers() const { return workers_.size(); }
    // Starts no more jobs and returns once no worker runs any more. Idempotent.
    void stop();

private:
    void work();

    const size_t count_;
    const unsigned threadsAlone_;
    const Run run_;
    std::vector<JobEstimate> estimates_;
    std::optional<ThreadShares> shares_;
    MemoryBudget budget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> started_, done_;
    size_t firstNotStarted_ = 0;  // every job before it has been started
    size_t next_ = 0;             // the job the taker takes next
    size_t ahead_ = 0;            // how far past it the workers may start jobs
    unsigned active_ = 0;         // workers running a job
    bool alone_ = false;          // a job runs on the taking thread alone
    bool stopped_ = false;
    std::vector<std::thread> workers_;
};

template <class Result>
class WorkAhead {
public:
    struct Jobs {
        size_t count = 0;
        // Job i's estimate, asked on the constructing thread before any job
        // starts, and only when workers will run; empty: all jobs alike.
        WorkPool::Estimate estimate = {};
        // Makes job i's result on up to `threads` threads (the calling one
        // included). Called on the workers, several at once, and on the
        // taking thread.
        std::function<Result(size_t index, unsigned threads)> run = {};
        // Whether a result a worker made is one the taker can use; asked on
        // the taking thread when it takes it. Empty: every result is. A job
        // that threw on a worker has no result, and is made again too.
        std::function<bool(size_t index, const Result& result)> usable = {};
    };

    // Runs `jobs` on up to `workers` worker threads, the jobs in work
    // holding at most `memoryBudget` bytes together by their estimates.
    WorkAhead(Jobs jobs, unsigned workers, uintmax_t memoryBudget = WORK_MEMORY_BUDGET)
        : jobs_(std::move(jobs)),
          results_(jobs_.count),
          pool_(jobs_.count, workers, memoryBudget, jobs_.estimate,
                [this](size_t index, unsigned threads) { keep(index, threads); }) {}
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Job `index`'s result: jobs are taken in order, 0, 1, 2, ..., each once
    // (the last ones may be left). Waits for a worker that has it in work;
    // runs it on this thread when no worker made it, or made it again alone
    // when the result made is not usable. An exception from the job made on
    // this thread comes through here.
    Result take(size_t index) {
        if (!pool_.awaitWorker(index)) return takeHere(index, [&] { return run(index); });
        std::optional<Result> made = std::move(results_[index]);
        results_[index].reset();
        if (made && (!jobs_.usable || jobs_.usable(index, *made))) {
            pool_.taken(index);
            return std::move(*made);
        }
        // Its memory goes before the job is made again.
        made.reset();
        return takeHere(index, [&] {
            std::optional<Result> again;
            pool_.runAlone([&] { again.emplace(run(index)); });
            return std::move(*again);
        });
    }

    // Starts no more jobs and waits for those in work; the results not taken
    // are dropped, and take() runs each job on the taking thread from then on.
    void stop() {
        pool_.stop();
        for (std::optional<Result>& result : results_) result.reset();
    }

    // The worker threads running (0: every job runs on the taking thread).
    size_t workers() const { return pool_.workers(); }

private:
    Result run(size_t index) { return jobs_.run(index, pool_.threadsAlone()); }

    template <class Make>
    Result takeHere(size_t index, const Make& make) {
        Result result = make();
        pool_.taken(index);
        return result;
    }

    // On a worker.
    void keep(size_t index, unsigned threads) noexcept {
        try {
            results_[index].emplace(jobs_.run(index, threads));
        } catch (...) {
            // No result: the taker makes it again.
        }
    }

    Jobs jobs_;
    std::vector<std::optional<Result>> results_;
    // Last, so that its workers are stopped before what they use goes.
    WorkPool pool_;
};

}  // namespace picarta
