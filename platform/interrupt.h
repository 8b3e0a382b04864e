// The run's interrupt: once SIGTERM or SIGINT asked the program to end, no wait of the serial
// line or of the TCP client may hold it longer. The signal handler raises it (one byte into a
// pipe that is never read, so it stays readable); every poll() of those waits also watches the
// pipe and ends at once, as a time-out would, when it is readable. Nothing spins: the waits
// sleep in poll() as before, on one more descriptor.
#pragma once

namespace platform::detail {

// Makes the pipe; called once before the signal handlers are installed. True when it exists.
bool PrepareInterrupt();
// Async-signal-safe.
void RaiseInterrupt();
// The pipe's read end for poll() (POLLIN), or -1 when there is none.
int InterruptFd();
bool InterruptRaised();
// Lowers it again (the pipe emptied): for tests, which raise the signals in a process that goes
// on to other cases.
void ClearInterrupt();

}  // namespace platform::detail
