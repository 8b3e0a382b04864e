// The alarm beep: while the station's AlarmBeep setting is on (the Alarms window's Beep box) and
// any alarm waits for its acknowledgement, the polling tick sounds the bell, at once and then
// every kAlarmBeepInterval seconds, until every alarm is acknowledged or the beep turned off.
#pragma once

constexpr double kAlarmBeepInterval = 5.0;  // seconds between two beeps

// Each tick, `now` on Timer()'s clock.
void Fun_AlarmBeepTick(double now);
