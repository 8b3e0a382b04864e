// When what a meter last reported counts as stale: the one rule for its preview and its row in
// the overview.
#include "app/staleness.h"
#include "app/app_state.h"

#include <algorithm>

namespace {

// A minute, or ten polling intervals when those are longer. Meters report every few seconds,
// so a minute without one means the meter, its radio or the line is in trouble; ten intervals
// keep a station polling every 50 s from calling every meter stale between two polls.
constexpr double kStaleAfterSeconds = 60.0;
constexpr int kStaleAfterPolls = 10;

}  // namespace

double Fun_StaleAfterSeconds(void) {
    return std::max(kStaleAfterSeconds, kStaleAfterPolls * PollingInterval);
}

bool Fun_IsStale(double lastRecordAt, double now) {
    return lastRecordAt >= 0.0 && now - lastRecordAt >= Fun_StaleAfterSeconds();
}
