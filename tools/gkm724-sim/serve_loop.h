#pragma once
// The simulator's event loop: reads requests from the line, answers them (paced when asked),
// and sleeps until the next byte, the next output deadline or the next record falls due.
#include <csignal>

#include "options.h"
#include "sim_core/responder.h"

// Serves `line_fd` until `stop_requested` is set by a signal (delivered only while waiting, with
// `wait_mask`) or the run's duration has passed. Returns the exit code.
int serve_line(int line_fd, gkm724sim::Responder &responder, const Options &options,
               const sigset_t &wait_mask, const volatile std::sig_atomic_t &stop_requested);
