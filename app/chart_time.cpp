// The time of a record's points on the previews' charts: the time its data-file lines carry
// (app/time_texts.cpp), as a count of seconds from 2000-01-01 on the local wall clock, so that
// a chart and a data file agree. From the PC's clock, or from the record's time code (its day
// of the month and time of day, with the PC's month and year).
#include "app/chart_time.h"
#include "app/app_state.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

constexpr unsigned int kSecondsPerDay = 86400;
constexpr int kFirstYear = 2000;

// The PC's date "MM-DD-YYYY"; false when it does not read as one.
bool ReadUsDate(const char *usDate, int *month, int *day, int *year) {
    return usDate != nullptr && std::sscanf(usDate, "%2d-%2d-%4d", month, day, year) == 3;
}

}  // namespace

double Fun_ChartTimeOfRecord(unsigned int timeDataCode, int timeSource, const char *usDate,
                             const char *timeOfDay) {
    tm2000 calendar{};
    int month = 1;
    int day = 1;
    int year = kFirstYear;
    ReadUsDate(usDate, &month, &day, &year);
    calendar.mon = month;
    calendar.year = year - kFirstYear;
    if (timeSource == TIME_SOURCE_MODULE) {
        const unsigned int ofDay = timeDataCode % kSecondsPerDay;
        calendar.mday = static_cast<int>(timeDataCode / kSecondsPerDay);
        calendar.hour = static_cast<int>(ofDay / 3600);
        calendar.min = static_cast<int>(ofDay / 60 % 60);
        calendar.sec = static_cast<int>(ofDay % 60);
    } else {
        calendar.mday = day;
        int hour = 0;
        int minute = 0;
        int second = 0;
        if (timeOfDay != nullptr) {
            std::sscanf(timeOfDay, "%2d:%2d:%2d", &hour, &minute, &second);
        }
        calendar.hour = hour;
        calendar.min = minute;
        calendar.sec = second;
    }
    return static_cast<double>(KVNarzed_mktime2000(&calendar));
}
