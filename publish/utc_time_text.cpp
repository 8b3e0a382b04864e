// A record's time as ISO 8601 UTC, by arithmetic on the count of seconds: no locale, no time
// zone, the same on every machine whatever its settings.

#include "publish/publish.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace publish {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// 0000-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z: the years the text has four digits for.
constexpr std::int64_t kFirstMillisecond = -62'167'219'200'000;
constexpr std::int64_t kLastMillisecond = 253'402'300'799'999;

struct CivilDate {
    std::int64_t year;
    int month, day;
};

// The proleptic Gregorian date `days` after 1970-01-01 (eras of 400 years, March first, so that
// the leap day ends the year).
CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;  // days from 0000-03-01 to 1970-01-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 = March
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::string IsoUtcText(double seconds) {
    double milliseconds = std::isfinite(seconds) ? std::round(seconds * 1000.0) : 0.0;
    if (milliseconds < static_cast<double>(kFirstMillisecond)) {
        milliseconds = static_cast<double>(kFirstMillisecond);
    } else if (milliseconds > static_cast<double>(kLastMillisecond)) {
        milliseconds = static_cast<double>(kLastMillisecond);
    }
    const auto count = static_cast<std::int64_t>(milliseconds);
    std::int64_t days = count / kMillisecondsPerDay;
    std::int64_t ofDay = count % kMillisecondsPerDay;
    if (ofDay < 0) {  // before 1970: the day before, counted from its midnight
        ofDay += kMillisecondsPerDay;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<int>(ofDay / 3'600'000), static_cast<int>(ofDay / 60'000 % 60),
                  static_cast<int>(ofDay / 1000 % 60), static_cast<int>(ofDay % 1000));
    return text;
}

}  // namespace publish
