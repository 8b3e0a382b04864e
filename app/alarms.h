// Each meter's alarms and exposure (the exposure library's MeterAlarms), fed with every new
// record, the meter's staleness and its measuring switch; every transition goes to the journal
// "GKM72 alarms.log", the event log and stderr, and the main panel's status line counts them.
#pragma once

#include "app/record_decoding.h"
#include "exposure/exposure.h"

#include <string>

// Reads "GKM72 alarms.kfg" beside the station settings (absent: the defaults; each line not
// taken named in the event log) and finds the journal beside the configuration.
void Fun_StartAlarms(void);
// A new record of meter `index` (the device list's).
void Fun_AlarmsTakeRecord(int index, const MeterRecordFields &fields);
// Each tick: staleness and shelves that expire, `now` on Timer()'s clock.
void Fun_AlarmsTick(double now);
// The meter's alarms; null before its first record, or while its gas is unknown.
const exposure::MeterAlarms *Fun_MeterAlarmsOf(int index);
// The journal's path ("" before the start).
std::string Fun_AlarmJournalPath(void);
