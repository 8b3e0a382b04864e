// The time of a record's eight points on the previews' charts.
#pragma once

// The time its data-file lines carry: from the PC's date ("MM-DD-YYYY") and time of day
// ("HH:MM:SS"), or with the module source the code's day and time of day and the PC's month
// and year. Seconds from 2000-01-01 00:00:00 on the local wall clock (KVNarzed_mktime2000), the
// charts' scale.
double Fun_ChartTimeOfRecord(unsigned int timeDataCode, int timeSource, const char *usDate,
                             const char *timeOfDay);
