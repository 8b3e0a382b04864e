#pragma once
// The simulator's event loop: reads requests from the line, answers them (paced when asked),
// and sleeps until the next byte, the next output deadline or the next record falls due.
#include <csignal>

#include "options.h"
#include "sim_core/responder.h"

// Serves `lineFd` until `stopRequested` is set by a signal (delivered only while waiting, with
// `waitMask`) or the run's duration has passed. Returns the exit code.
int ServeLine(int lineFd, gkm724sim::Responder &responder, const Options &options,
              const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested);
