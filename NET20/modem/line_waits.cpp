#include "NET20/modem/line_waits.h"

#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// The output queue drains in bytes-per-millisecond, so it is looked at more often than the
// answer, which takes the modem far longer.
constexpr double kDrainSliceSeconds = 0.001;

}  // namespace

void WaitUntilSent(int port) {
    const double giveUpAt = Timer() + kOutputDrainBoundSeconds;
    while (GetOutQLen(port) > 0 && Timer() < giveUpAt) {
        Delay(kDrainSliceSeconds);
    }
}

bool WaitForInputOrBreakOff(int port, int panel, int breakOffControl) {
    for (;;) {
        if (GetInQLen(port) > 0) {
            return false;
        }
        int eventPanel = 0;
        int eventControl = 0;
        while (GetUserEvent(0, &eventPanel, &eventControl) == EVENT_COMMIT) {
            if (eventPanel == panel && eventControl == breakOffControl) {
                return true;
            }
        }
        Delay(kWaitSliceSeconds);
    }
}

}  // namespace kvnet20::modem
