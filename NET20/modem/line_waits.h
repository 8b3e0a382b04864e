// The driver's two waits on the serial line, both sleeping rather than polling flat out.
//
// The run-time offers no call that sleeps until either serial input or a user-interface event
// arrives, nor a serial wait that leaves the bytes unread; so the wait for the modem's answer
// takes the pending user events (timer ticks included) and then sleeps a short slice before it
// looks at the input queue again. Each look costs a wake-up and a pass through the window
// system's events, about 0.1 ms of CPU: at 20 looks a second a dial's wait stays well under 1%
// of a core (10 ms slices cost over 1%) while a call is being set up, which takes seconds, and
// the answer, a tick of the gauge's timer or the break-off button is still noticed within a
// blink.
#pragma once

namespace kvnet20::modem {

// Sleep between two looks at the line or the user's events.
constexpr double kWaitSliceSeconds = 0.050;
// Longest wait for the output queue to drain. A command is at most 52 bytes, 14 ms at
// 38400 bit/s; even the whole 1024-byte queue leaves in 0.27 s. A queue that is still not empty
// after a second is held up (flow control, a line gone), and the answer's read then reports it.
constexpr double kOutputDrainBoundSeconds = 1.0;

// Waits until the output queue of `port` is empty (or reports an error), at most the bound.
void WaitUntilSent(int port);

// Waits until the input queue of `port` holds something or the user commits `breakOffControl`
// on `panel`; true when the user broke off. Timer ticks of the panel run meanwhile.
bool WaitForInputOrBreakOff(int port, int panel, int breakOffControl);

}  // namespace kvnet20::modem
