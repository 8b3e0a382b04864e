#pragma once
// Moves bytes between a serial line (a pty master or a tty) and a simulated modem until asked to
// stop, sleeping in poll() until a byte arrives, the stop descriptor becomes readable, or the
// modem's next answer falls due.
#include <functional>
#include <mutex>

#include "core/hayes_modem.h"

namespace modemsim {

// Seconds on the steady clock, the time base of HayesModem.
double SteadySeconds();

// Serves `lineFd` until `stopFd` is readable or the line breaks. The modem is touched only
// under `guard`; `onActivity` (may be empty) runs after each change, outside the lock.
void ServeLine(int lineFd, int stopFd, HayesModem &modem, std::mutex &guard,
               const std::function<void()> &onActivity);

}  // namespace modemsim
