// How the line tools (the coordinator simulator, the relay server) end on SIGINT and SIGTERM:
// the signal only sets a flag, and the stop signals stay blocked except while the tool sleeps
// in ppoll() with the mask given here, so a stop can never slip in between checking the flag
// and going to sleep. A peer that goes away must not end the tool either: SIGPIPE is ignored.
#pragma once

#include <signal.h>

#include <csignal>

namespace toolsignals {

// Set by SIGINT or SIGTERM; the tool's loop ends when it sees it.
inline volatile std::sig_atomic_t gStopRequested = 0;

// Installs the stop handler, blocks the stop signals and ignores SIGPIPE. Returns the signal
// mask to wait with: ours, with the stop signals let through.
inline sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction onStop {};
    onStop.sa_handler = [](int) { gStopRequested = 1; };
    sigemptyset(&onStop.sa_mask);
    sigaction(SIGINT, &onStop, nullptr);
    sigaction(SIGTERM, &onStop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return waitMask;
}

}  // namespace toolsignals
