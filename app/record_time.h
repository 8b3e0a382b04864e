// A record's time on the wall clock, as the data files and the messages take it.
#pragma once

// Seconds since 1970-01-01 00:00 UTC: from the PC's clock, or from its time code (the day of
// the month and time of day, with the PC's month and year).
double Fun_RecordUtcSeconds(unsigned int timeDataCode);
