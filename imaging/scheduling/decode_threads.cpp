/*
 * Keeps a thread count per thread, which scopes set and put back, so nested scopes must end in
 * reverse order.
 */
#include "decode_threads.h"

#include <algorithm>
#include <thread>

namespace picarta {

namespace {
thread_local unsigned threadsForDecode = 1;
}

unsigned decodeThreads() { return threadsForDecode; }

// hardware_concurrency may return 0 when the count is unknown.
unsigned machineCores() { return std::max(1u, std::thread::hardware_concurrency()); }

DecodeThreadsScope::DecodeThreadsScope(unsigned threads) : previous_(threadsForDecode) {
    threadsForDecode = std::max(1u, threads);
}

DecodeThreadsScope::~DecodeThreadsScope() { threadsForDecode = previous_; }

}  // namespace picarta
