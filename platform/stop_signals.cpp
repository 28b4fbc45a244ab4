#include "stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace picarta {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void noteStopSignal(int signal) {
    if (caught == 0) caught = signal;
}

}  // namespace

void catchStopSignals() {
#ifdef _WIN32
    for (int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, noteStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
#else
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on; the run asks between its steps.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started the program (nohup, a
        // background job of a shell without job control) stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

int stopSignal() { return caught; }

void endByStopSignal() {
    const int signal = caught != 0 ? int(caught) : SIGTERM;
#ifndef _WIN32
    // Shells tell a program ended by a signal from one that exited: a script
    // that runs this one stops too on Ctrl-C.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
#endif
    std::_Exit(128 + signal);
}

}  // namespace picarta
