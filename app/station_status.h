// The main panel's status line, "<line part> | <recording part> | <publishing part> | <alarm
// part>", the empty ones left out. Each part is set by the module that knows it: the line keeper
// the line's state, the recording its trouble ("" when it has none), the publishing its
// connection and backlog ("" when publishing is off), the alarms how many there are ("" when
// none). Without a main panel (before it loads, or with no display) the
// parts are only kept; Fun_StationStatusText gives the line as it stands.
#pragma once

#include <string>

void Fun_SetLineStatus(const char *text);
void Fun_SetRecordingStatus(const char *text);
void Fun_SetPublishingStatus(const char *text);
void Fun_SetAlarmStatus(const char *text);
// Every part empty: a run begins so, whatever an earlier run in the same process left.
void Fun_ClearStationStatus(void);
std::string Fun_LineStatusText(void);  // the line keeper's part alone
std::string Fun_StationStatusText(void);
