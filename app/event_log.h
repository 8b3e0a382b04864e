// The station's event log. Every line goes to stderr as "gkm72: <text>" and, once the log is
// open (a run past its associate word), with its date and time to "GKM72 events.log" beside the
// program configuration, whose folder opening it makes.
#pragma once

#include <string>

void Fun_OpenEventLog(void);
std::string Fun_EventLogPath(void);  // "" while the log is not open
void Fun_LogEvent(const char *format, ...) __attribute__((format(printf, 1, 2)));
