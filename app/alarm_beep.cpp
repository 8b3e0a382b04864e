// The alarm beep. It repeats rather than sounding once, since a single bell is missed by whoever
// was not at the station at that moment; every few seconds, not each tick, so that it is heard
// and not a din.
#include "app/alarm_beep.h"
#include "app/alarms.h"
#include "app/station_settings.h"
#include "platform/platform.h"

namespace {

double lastBeepAt = -1.0;  // Timer(); -1 since the alarms went quiet or the beep was turned off

// Whether a beep is due: `lastBeep` < 0 when none sounded since the alarms went quiet.
bool BeepDue(double now, double lastBeep) {
    // A clock seen going back (`now` before the last beep) beeps rather than waits for it.
    return lastBeep < 0.0 || now < lastBeep || now - lastBeep >= kAlarmBeepInterval;
}

}  // namespace

void Fun_AlarmBeepTick(double now) {
    if (!stationSettings.alarmBeep || !Fun_AnyAlarmUnacknowledged()) {
        lastBeepAt = -1.0;  // the next alarm is heard at once
        return;
    }
    if (BeepDue(now, lastBeepAt)) {
        CVI_Beep();
        lastBeepAt = now;
    }
}
