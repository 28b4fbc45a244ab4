#pragma once
// How many threads one picture's decode may use. Whoever runs decodes on a
// thread of its own (a batch worker) says so for the decodes on that thread;
// everywhere else a decode stays on the thread that asks for it.

namespace picarta {

// The threads a decode on the calling thread may use, itself included: 1
// unless a DecodeThreadsScope on this thread says more.
unsigned decodeThreads();

// The machine's cores (at least 1): more threads than that would only take
// turns.
unsigned machineCores();

// Sets decodeThreads() for this thread while it lives (at least 1).
class DecodeThreadsScope {
public:
    explicit DecodeThreadsScope(unsigned threads);
    ~DecodeThreadsScope();
    DecodeThreadsScope(const DecodeThreadsScope&) = delete;
    DecodeThreadsScope& operator=(const DecodeThreadsScope&) = delete;

private:
    unsigned previous_;
};

}  // namespace picarta
