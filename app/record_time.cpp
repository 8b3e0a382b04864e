// A record's time, one rule for publishing and the alarms: the time source of the configuration
// decides whether the PC's clock or the record's own time code gives it.
#include "app/record_time.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kQuarterHour = 900.0;

}  // namespace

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

long Fun_LocalOffsetSeconds(void) {
    int month = 1;
    int day = 1;
    int year = 2000;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::sscanf(DateStr(), "%2d-%2d-%4d", &month, &day, &year);
    std::sscanf(TimeStr(), "%2d:%2d:%2d", &hour, &minute, &second);
    const double utc = UtcSecondsNow();
    // The local date and time read as if they were UTC: the days from the civil date (Howard
    // Hinnant's algorithm), so that the difference is the zone's offset as it stands.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const double days = era * 146097.0 + dayOfEra - 719468.0;
    const double localAsUtc = days * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    // The two clocks are read a moment apart: the offset is a whole number of quarter hours.
    return std::lround((localAsUtc - utc) / kQuarterHour) * static_cast<long>(kQuarterHour);
}
