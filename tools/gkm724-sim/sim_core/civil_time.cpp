#include "sim_core/civil_time.h"

#include <cstdio>

namespace gkm724sim {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int &year, int &month, int &day) {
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

}  // namespace

CivilTime AddSeconds(const CivilTime &time, std::int64_t seconds) {
    constexpr std::int64_t kDay = 86400;
    std::int64_t total = DaysFromCivil(time.year, time.month, time.day) * kDay + time.hour * 3600 +
                         time.minute * 60 + time.second + seconds;
    std::int64_t days = total / kDay;
    std::int64_t rest = total % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    CivilTime result;
    CivilFromDays(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(rest / 3600);
    result.minute = static_cast<int>(rest % 3600 / 60);
    result.second = static_cast<int>(rest % 60);
    return result;
}

std::string FormatDateTime(const CivilTime &time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", time.day % 100,
                  time.month % 100, ((time.year % 100) + 100) % 100, time.hour % 100,
                  time.minute % 100, time.second % 100);
    return text;
}

bool ParseDateTime(std::string_view text, CivilTime &time) {
    // "DD-MM-YY HH:MM:SS": two digits at each of these positions, the separators between.
    constexpr std::string_view kShape = "00-00-00 00:00:00";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digitExpected = kShape[i] == '0';
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (digitExpected != isDigit || (!digitExpected && text[i] != kShape[i])) return false;
    }
    auto twoDigits = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    CivilTime parsed{2000 + twoDigits(6), twoDigits(3),  twoDigits(0),
                     twoDigits(9),        twoDigits(12), twoDigits(15)};
    const bool leap = parsed.year % 4 == 0;  // 2000..2099: every fourth year
    constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (parsed.month < 1 || parsed.month > 12 || parsed.day < 1 ||
        parsed.day > kDaysIn[parsed.month - 1] + (parsed.month == 2 && leap) || parsed.hour > 23 ||
        parsed.minute > 59 || parsed.second > 59)
        return false;
    time = parsed;
    return true;
}

std::uint32_t TimeDataCode(const CivilTime &time) {
    return static_cast<std::uint32_t>(time.day * 86400 + time.hour * 3600 + time.minute * 60 +
                                      time.second);
}

}  // namespace gkm724sim
