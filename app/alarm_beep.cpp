// The alarm beep. It repeats rather than sounding once, since a single bell is missed by whoever
// was not at the station at that moment; every few seconds, not each tick, so that it is heard
// and not a din.
#include "app/alarm_beep.h"
#include "app/alarms.h"
#include "app/station_settings.h"
#include "platform/platform.h"

namespace {

double lastBeepAt = -1.0;  // Timer(); -1 since the alarms went quiet or the beep was turned off

}  // namespace

bool Fun_AlarmBeepDue(bool on, bool unacknowledged, double now, double lastBeep) {
    if (!on || !unacknowledged) {
        return false;
    }
    // A clock seen going back (`now` before the last beep) beeps rather than waits for it.
    return lastBeep < 0.0 || now < lastBeep || now - lastBeep >= kAlarmBeepInterval;
}

void Fun_AlarmBeepTick(double now) {
    const bool on = stationSettings.alarmBeep;
    const bool unacknowledged = on && Fun_AnyAlarmUnacknowledged();
    if (!unacknowledged) {
        lastBeepAt = -1.0;  // the next alarm is heard at once
        return;
    }
    if (Fun_AlarmBeepDue(on, unacknowledged, now, lastBeepAt)) {
        CVI_Beep();
        lastBeepAt = now;
    }
}
