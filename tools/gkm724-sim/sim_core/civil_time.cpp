#include "sim_core/civil_time.h"

#include <cstdio>

namespace gkm724sim {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

} // namespace

CivilTime add_seconds(const CivilTime &time, std::int64_t seconds)
{
    constexpr std::int64_t kDay = 86400;
    std::int64_t total = days_from_civil(time.year, time.month, time.day) * kDay +
                         time.hour * 3600 + time.minute * 60 + time.second + seconds;
    std::int64_t days = total / kDay;
    std::int64_t rest = total % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    CivilTime result;
    civil_from_days(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(rest / 3600);
    result.minute = static_cast<int>(rest % 3600 / 60);
    result.second = static_cast<int>(rest % 60);
    return result;
}

std::string format_date_time(const CivilTime &time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", time.day % 100,
                  time.month % 100, ((time.year % 100) + 100) % 100, time.hour % 100,
                  time.minute % 100, time.second % 100);
    return text;
}

std::uint32_t time_data_code(const CivilTime &time)
{
    return static_cast<std::uint32_t>(time.day * 86400 + time.hour * 3600 + time.minute * 60 +
                                      time.second);
}

} // namespace gkm724sim
