#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a run to stop instead of ending the
// process at once, so that it can remove every file it made: the handler
// only notes the signal, and the run, which asks between its steps, does the
// rest on its own thread. A stop signal that was ignored when the program
// started (nohup) stays ignored. SIGPIPE is ignored: a closed standard
// output is a write that fails, reported and cleaned up like any other.

namespace picarta {

void catchStopSignals();

// The first stop signal that came, or 0.
int stopSignal();

// Ends the process as the stop signal would have ended it (status 128 + its
// number to a shell: 130, 143, 129), once everything is cleaned up.
[[noreturn]] void endByStopSignal();

}  // namespace picarta
