/*
 * Holds the decode thread count per calling thread, so workers do not disturb each other; nested
 * scopes restore the outer value.
 */
#include "decode_threads.h"

#include <algorithm>

namespace picarta {

namespace {
thread_local unsigned threadsForDecode = 1;
}

unsigned decodeThreads() { return threadsForDecode; }

DecodeThreadsScope::DecodeThreadsScope(unsigned threads) : previous_(threadsForDecode) {
    threadsForDecode = std::max(1u, threads);
}

DecodeThreadsScope::~DecodeThreadsScope() { threadsForDecode = previous_; }

}  // namespace picarta
