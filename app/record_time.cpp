// A record's time, one rule for publishing and the alarms: the time source of the configuration
// decides whether the PC's clock or the record's own time code gives it.
#include "app/record_time.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <cstdio>

double Fun_RecordUtcSeconds(unsigned int timeDataCode) {
    if (TimeSource != TIME_SOURCE_MODULE) {
        return UtcSecondsNow();
    }
    int month = 1;
    int day = 1;
    int year = 2000;
    std::sscanf(DateStr(), "%2d-%2d-%4d", &month, &day, &year);
    const unsigned int ofDay = timeDataCode % 86400U;
    return UtcSecondsOfLocalTime(
        year, month, static_cast<int>(timeDataCode / 86400U), static_cast<int>(ofDay / 3600U),
        static_cast<int>(ofDay / 60U % 60U), static_cast<int>(ofDay % 60U));
}
