// The pool and its policy: results in order, the longest within reach
// first, unusable results made again alone, stopping, the memory budget and
// each job's share of the threads.

#include "work_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace picarta {
namespace {

using namespace std::chrono_literals;

// What each run of a job saw as it started.
struct Started {
    size_t index;
    bool onTaker;       // ran on the thread that takes the results
    unsigned threads;   // the threads it was given
    int othersInWork;   // jobs in work beside it
};

// Records every run of a job, with the jobs in work at once and the memory
// they held. Safe to call from every thread.
class Runs {
public:
    Runs() : taker_(std::this_thread::get_id()) {}

    // Call at a job's start with its memory; `end` at its end.
    Started start(size_t index, unsigned threads, uintmax_t memory = 0) {
        std::lock_guard lock(mutex_);
        started_.push_back({index, std::this_thread::get_id() == taker_, threads, inWork_});
        ++inWork_;
        mostInWork_ = std::max(mostInWork_, inWork_);
        memory_ += memory;
        mostMemory_ = std::max(mostMemory_, memory_);
        changed_.notify_all();
        return started_.back();
    }
    void end(uintmax_t memory = 0) {
        std::lock_guard lock(mutex_);
        --inWork_;
        memory_ -= memory;
    }
    std::vector<Started> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<Started> runsOf(size_t index) const {
        std::vector<Started> found;
        for (const Started& s : started())
            if (s.index == index) found.push_back(s);
        return found;
    }
    int mostInWork() const {
        std::lock_guard lock(mutex_);
        return mostInWork_;
    }
    uintmax_t mostMemory() const {
        std::lock_guard lock(mutex_);
        return mostMemory_;
    }
    // Waits until `count` runs have started; false after ten seconds.
    bool awaitStarts(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
    }

private:
    const std::thread::id taker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Started> started_;
    int inWork_ = 0, mostInWork_ = 0;
    uintmax_t memory_ = 0, mostMemory_ = 0;
};

// Gates the jobs wait at until the test opens them.
class Gates {
public:
    void pass(size_t index) {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return all_ || open_.count(index) > 0; });
    }
    void open(size_t index) {
        std::lock_guard lock(mutex_);
        open_.insert(index);
        opened_.notify_all();
    }
    void openAll() {
        std::lock_guard lock(mutex_);
        all_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::set<size_t> open_;
    bool all_ = false;
};

TEST(WorkAhead, ResultsComeInOrderWithNoMoreThanTheReachAhead) {
    struct Case {
        unsigned workers;
        size_t count;
        bool onWorkers;  // some job ran on a worker
    } cases[] = {
        {1, 40, false}, {2, 40, true}, {3, 40, true}, {8, 40, true},
        {8, 3, true},   {4, 1, false}, {4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " jobs");
        Runs runs;
        std::atomic<size_t> taken{0};
        std::atomic<size_t> mostAhead{0};  // started past the last one taken
        WorkAhead<size_t> ahead(
            {.count = c.count,
             .estimate = [](size_t i) { return JobEstimate{1 + i % 5, 0}; },
             .run =
                 [&](size_t i, unsigned threads) {
                     runs.start(i, threads);
                     const size_t past = i + 1 - std::min(i + 1, taken.load());
                     size_t seen = mostAhead.load();
                     while (past > seen && !mostAhead.compare_exchange_weak(seen, past)) {
                     }
                     std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 3)));
                     runs.end();
                     return i * i;
                 }},
            c.workers);
        EXPECT_EQ(ahead.workers(), c.onWorkers ? std::min<size_t>(c.workers, c.count) : 0u);
        for (size_t i = 0; i < c.count; ++i) {
            // A slow taker, so that the workers run into their reach.
            if (i % 10 == 0) std::this_thread::sleep_for(5ms);
            EXPECT_EQ(ahead.take(i), i * i);
            taken = i + 1;
        }
        ASSERT_EQ(runs.started().size(), c.count) << "each job once";
        const std::vector<Started> started = runs.started();
        const bool someOnWorkers =
            std::any_of(started.begin(), started.end(), [](const Started& s) { return !s.onTaker; });
        EXPECT_EQ(someOnWorkers, c.onWorkers);
        EXPECT_LE(mostAhead.load(), AHEAD_PER_WORKER * std::max(1u, c.workers) + 1);
        if (c.onWorkers && c.count > c.workers) {
            EXPECT_GE(mostAhead.load(), 2u) << "nothing ran ahead";
        }
    }
}

TEST(WorkAhead, JobsAreTakenInOrderOnly) {
    WorkAhead<int> ahead({.count = 4, .run = [](size_t i, unsigned) { return int(i); }}, 2);
    EXPECT_EQ(ahead.take(0), 0);
    EXPECT_THROW(ahead.take(2), std::logic_error);
    EXPECT_EQ(ahead.take(1), 1);
}

// Two workers: the first two jobs started are the two first by the policy
// within reach; then, with one of them held, the other worker starts the
// rest one by one, each time the next by the policy: jobs with nothing to
// do, then the longest left (the first of equals).
TEST(WorkAhead, TheLongestWithinReachStartsFirst) {
    struct Case {
        const char* what;
        std::vector<uintmax_t> work;  // empty: no estimates
        size_t count;
        std::vector<size_t> order;  // the first starts, the first two in any order
    } cases[] = {
        {"longest first", {5, 1, 9, 3, 9, 2, 4, 7}, 8, {2, 4, 7, 0, 6, 3, 5, 1}},
        {"nothing to do before the longest", {5, 0, 9, 3, 0, 2, 4, 7}, 8, {1, 4, 2, 7, 0, 6, 3, 5}},
        {"equals in order", std::vector<uintmax_t>(8, 4), 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"no estimates: in order", {}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Reach: 4 a worker past job 0, which is not taken until the end.
        {"none past the reach", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 50, 1}, 12, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    ASSERT_EQ(AHEAD_PER_WORKER, 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs;
        Gates gates;
        WorkAhead<size_t>::Jobs jobs{
            .count = c.count,
            .run = [&](size_t i, unsigned threads) {
                runs.start(i, threads);
                gates.pass(i);
                runs.end();
                return i;
            }};
        if (!c.work.empty()) jobs.estimate = [&](size_t i) { return JobEstimate{c.work[i], 0}; };
        WorkAhead<size_t> ahead(std::move(jobs), 2);
        ASSERT_TRUE(runs.awaitStarts(2));
        std::vector<Started> started = runs.started();
        gates.open(started[0].index);
        for (size_t next = 2; next < c.order.size(); ++next) {
            ASSERT_TRUE(runs.awaitStarts(next + 1)) << "start " << next;
            gates.open(runs.started()[next].index);
        }
        // Nothing more starts while job 0 is not taken.
        std::this_thread::sleep_for(20ms);
        started = runs.started();
        gates.openAll();
        std::vector<size_t> order;
        for (const Started& s : started) order.push_back(s.index);
        ASSERT_EQ(order.size(), c.order.size());
        EXPECT_EQ(std::set<size_t>(order.begin(), order.begin() + 2),
                  std::set<size_t>(c.order.begin(), c.order.begin() + 2));
        EXPECT_TRUE(std::equal(order.begin() + 2, order.end(), c.order.begin() + 2));
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(ahead.take(i), i);
    }
}

// A result the taker cannot use is made again on the taking thread with no
// other job in work, on the threads a job alone may use; one the taker made
// itself is never made again.
TEST(WorkAhead, UnusableResultsAreMadeAgainAlone) {
    struct Case {
        const char* what;
        unsigned workers;
        std::set<size_t> failOnce;   // the first result is not usable
        std::set<size_t> throwOnce;  // the first run throws
        std::set<size_t> madeAgain;
    } cases[] = {
        {"failed on a worker", 4, {1, 6, 7}, {}, {1, 6, 7}},
        {"threw on a worker", 4, {}, {0, 5}, {0, 5}},
        {"every result usable", 4, {}, {}, {}},
        {"no workers: a failure stays", 1, {2, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs;
        std::mutex mutex;
        std::map<size_t, int> tries;
        WorkAhead<std::string> ahead(
            {.count = 10,
             .run =
                 [&](size_t i, unsigned threads) {
                     runs.start(i, threads);
                     int attempt = 0;
                     {
                         std::lock_guard lock(mutex);
                         attempt = tries[i]++;
                     }
                     // Long enough that the workers overlap.
                     std::this_thread::sleep_for(10ms);
                     runs.end();
                     if (attempt == 0 && c.throwOnce.count(i)) throw std::runtime_error("no memory");
                     return std::string(attempt == 0 && c.failOnce.count(i) ? "failed" : "made");
                 },
             .usable = [](size_t, const std::string& result) { return result == "made"; }},
            c.workers);
        for (size_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const bool stays = c.workers <= 1 && c.failOnce.count(i);
            EXPECT_EQ(ahead.take(i), stays ? "failed" : "made");
            const std::vector<Started> ran = runs.runsOf(i);
            ASSERT_EQ(ran.size(), c.madeAgain.count(i) ? 2u : 1u);
            if (c.madeAgain.count(i)) {
                EXPECT_FALSE(ran[0].onTaker);
                EXPECT_TRUE(ran[1].onTaker);
                EXPECT_EQ(ran[1].othersInWork, 0);
                EXPECT_EQ(ran[1].threads, threadsAlone(c.workers));
            }
        }
        if (!c.madeAgain.empty()) {
            EXPECT_GT(runs.mostInWork(), 1) << "the workers never overlapped";
        }
    }
}

TEST(WorkAhead, AnExceptionOnTheTakingThreadComesThrough) {
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        WorkAhead<int> ahead(
            {.count = 3,
             .run = [](size_t i, unsigned) -> int {
                 if (i == 1) throw std::runtime_error("job 1 failed");
                 return int(i);
             }},
            workers);
        EXPECT_EQ(ahead.take(0), 0);
        EXPECT_THROW(ahead.take(1), std::runtime_error);
    }
}

// stop() returns once no job runs, and no job starts after it; take() then
// runs each job on the taking thread. A pool dropped with jobs in work waits
// for them.
TEST(WorkAhead, StoppingStartsNoMoreJobs) {
    struct Case {
        unsigned workers;
        size_t takenFirst;
        bool takeAfter;
    } cases[] = {{4, 0, false}, {4, 3, true}, {1, 2, true}, {8, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.takenFirst << " taken");
        Runs runs;
        {
            WorkAhead<size_t> ahead(
                {.count = 30,
                 .run =
                     [&](size_t i, unsigned threads) {
                         runs.start(i, threads);
                         std::this_thread::sleep_for(5ms);
                         runs.end();
                         return i;
                     }},
                c.workers);
            for (size_t i = 0; i < c.takenFirst; ++i) EXPECT_EQ(ahead.take(i), i);
            ahead.stop();
            const size_t startedAtStop = runs.started().size();
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(runs.started().size(), startedAtStop) << "a job started after the stop";
            EXPECT_LT(startedAtStop, 30u);
            if (c.takeAfter) {
                EXPECT_EQ(ahead.take(c.takenFirst), c.takenFirst);
                EXPECT_TRUE(runs.started().back().onTaker);
            }
        }
        // Dropped without a stop, with jobs in work and results not taken.
        {
            WorkAhead<size_t> ahead(
                {.count = 30,
                 .run = [&](size_t i, unsigned threads) {
                     runs.start(i, threads);
                     std::this_thread::sleep_for(5ms);
                     runs.end();
                     return i;
                 }},
                c.workers);
            EXPECT_EQ(ahead.take(0), 0u);
        }
    }
}

// Jobs whose estimates hold much memory, at 8 workers under a small budget:
// the jobs in work never hold more than the budget together (one larger
// than the budget runs alone), and jobs that fit together run together.
TEST(WorkAhead, TheJobsInWorkHoldAtMostTheBudget) {
    struct Case {
        const char* what;
        uintmax_t budget;
        std::vector<uintmax_t> memory;
        uintmax_t most;   // what they may hold at once
        uintmax_t least;  // what eight workers surely reach
    } cases[] = {
        {"all fit", 1000, std::vector<uintmax_t>(16, 100), 800, 300},
        {"three at a time", 100, std::vector<uintmax_t>(16, 30), 90, 60},
        {"mixed", 100, {60, 50, 40, 30, 20, 10, 90, 5, 5, 70, 30, 60, 40}, 100, 60},
        {"one larger than the budget", 100, {30, 30, 250, 30, 30, 30, 250, 30}, 250, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs;
        std::atomic<bool> largeNotAlone{false};
        WorkAhead<size_t> ahead(
            {.count = c.memory.size(),
             .estimate = [&](size_t i) { return JobEstimate{1, c.memory[i]}; },
             .run =
                 [&](size_t i, unsigned threads) {
                     const Started started = runs.start(i, threads, c.memory[i]);
                     if (c.memory[i] > c.budget && started.othersInWork != 0) largeNotAlone = true;
                     std::this_thread::sleep_for(20ms);
                     runs.end(c.memory[i]);
                     return i;
                 }},
            8, c.budget);
        for (size_t i = 0; i < c.memory.size(); ++i) EXPECT_EQ(ahead.take(i), i);
        EXPECT_LE(runs.mostMemory(), c.most);
        EXPECT_GE(runs.mostMemory(), c.least);
        EXPECT_FALSE(largeNotAlone);
    }
}

// The threads each job is given: alone, every thread the pool may use; on
// the workers, its part of the work left of them.
TEST(WorkAhead, EachJobIsGivenItsShareOfTheThreads) {
    const unsigned four = threadsAlone(4);  // no more than the machine has
    struct Case {
        const char* what;
        unsigned workers;
        std::vector<uintmax_t> work;
        std::vector<unsigned> threads;
    } cases[] = {
        {"one job: every thread", 4, {500}, {four}},
        {"one worker: one thread each", 1, {1, 500, 1}, {1, 1, 1}},
        {"the job holding most of the work", 4, {10, 1000, 10}, {1, four, 1}},
        {"equal jobs, more than the workers", 2, std::vector<uintmax_t>(8, 10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs;
        WorkAhead<size_t> ahead(
            {.count = c.work.size(),
             .estimate = [&](size_t i) { return JobEstimate{c.work[i], 0}; },
             .run =
                 [&](size_t i, unsigned threads) {
                     runs.start(i, threads);
                     // None ends before as many as can run together have
                     // started, so each share is taken of the same work left.
                     runs.awaitStarts(std::min(c.work.size(), size_t(c.workers)));
                     runs.end();
                     return i;
                 }},
            c.workers);
        for (size_t i = 0; i < c.work.size(); ++i) EXPECT_EQ(ahead.take(i), i);
        for (size_t i = 0; i < c.threads.size(); ++i)
            EXPECT_EQ(runs.runsOf(i).at(0).threads, c.threads[i]) << "job " << i;
        for (const Started& s : runs.started()) {
            EXPECT_GE(s.threads, 1u);
            EXPECT_LE(s.threads, threadsAlone(c.workers));
        }
    }
}

}  // namespace
}  // namespace picarta
