#pragma once
// Moves bytes between a serial line (a pty master or a tty) and a simulated modem until asked to
// stop, sleeping in poll() until a byte arrives, the stop descriptor becomes readable, or the
// modem's next answer falls due.
#include <functional>
#include <mutex>

#include "core/hayes_modem.h"

namespace modemsim {

// Seconds on the steady clock, the time base of HayesModem.
double steady_seconds();

// Serves `line_fd` until `stop_fd` is readable or the line breaks. The modem is touched only
// under `guard`; `on_activity` (may be empty) runs after each change, outside the lock.
void serve_line(int line_fd, int stop_fd, HayesModem &modem, std::mutex &guard,
                const std::function<void()> &on_activity);

}  // namespace modemsim
