// The library's 2000-based time scale: calendar record <-> unsigned 32-bit seconds.
// The scale is built from four-year cycles, each starting with its leap year; the leap rule has
// no century exception, so it leaves the civil calendar after 2099.
#include "narzed/KVNarzed.h"

#include <array>

namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr std::uint32_t kSecondsPerLeapYear = 366 * kSecondsPerDay;    // 31622400
constexpr std::uint32_t kSecondsPerNormalYear = 365 * kSecondsPerDay;  // 31536000
constexpr std::uint32_t kSecondsPerCycle = kSecondsPerLeapYear + 3 * kSecondsPerNormalYear;
static_assert(kSecondsPerCycle == 126230400);

constexpr std::array<std::uint8_t, 12> kNormalYearMonths = {31, 28, 31, 30, 31, 30,
                                                            31, 31, 30, 31, 30, 31};
constexpr std::array<std::uint8_t, 12> kLeapYearMonths = {31, 29, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};

// Days of the normal year before month `mon` (1-based). Months past December run on into the
// following normal years, so a too-large month still counts linearly instead of reading past
// the table; months up to January count nothing.
std::uint32_t DaysBeforeMonth(std::int32_t mon) {
    if (mon <= 1) return 0;
    const auto monthsBefore = static_cast<std::uint32_t>(mon) - 1;
    std::uint32_t days = (monthsBefore / 12) * 365;
    for (std::uint32_t m = 0; m < monthsBefore % 12; ++m)
        days += kNormalYearMonths[m];
    return days;
}

// Signed field as a term of the wrapping unsigned sum.
constexpr std::uint32_t U(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

}  // namespace

const char KVNarzed_NazwyDniEN[7][kKVNarzedDayNameField] = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char KVNarzed_NazwyDniPL[7][kKVNarzedDayNameField] = {
    "Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota", "Niedziela"};

std::uint32_t KVNarzed_mktime2000(const tm2000 *t) {
    if (t == nullptr) return 0;
    // All sums in unsigned 32 bits: the count wraps modulo 2^32 as the scale requires.
    std::uint32_t count = U(t->year / 4) * kSecondsPerCycle;
    const std::int32_t yearInCycle = t->year % 4;
    if (yearInCycle > 0) count += kSecondsPerLeapYear + U(yearInCycle - 1) * kSecondsPerNormalYear;

    std::uint32_t dayOfYear = DaysBeforeMonth(t->mon);
    if (yearInCycle == 0 && t->mon > 2) dayOfYear += 1;
    dayOfYear += U(t->mday) - 1;

    count += dayOfYear * kSecondsPerDay + U(t->hour) * 3600u + U(t->min) * 60u + U(t->sec);
    return count;
}

void KVNarzed_gmtime2000(std::uint32_t count, tm2000 *out) {
    if (out == nullptr) return;
    // 2000-01-01 was a Saturday, 5 on the Monday-based scale.
    out->wday = static_cast<std::int32_t>((count / kSecondsPerDay + 5) % 7);

    std::uint32_t year = (count / kSecondsPerCycle) * 4;
    std::uint32_t rest = count % kSecondsPerCycle;
    if (rest >= kSecondsPerLeapYear) {
        rest -= kSecondsPerLeapYear;
        year += 1 + rest / kSecondsPerNormalYear;
        rest %= kSecondsPerNormalYear;
    }
    const auto &months = (year % 4 == 0) ? kLeapYearMonths : kNormalYearMonths;
    std::uint32_t day = rest / kSecondsPerDay;
    rest %= kSecondsPerDay;

    std::size_t month = 0;
    while (month < months.size() - 1 && day >= months[month])
        day -= months[month++];

    out->year = static_cast<std::int32_t>(year);
    out->mon = static_cast<std::int32_t>(month + 1);
    out->mday = static_cast<std::int32_t>(day + 1);
    out->hour = static_cast<std::int32_t>(rest / 3600);
    out->min = static_cast<std::int32_t>(rest % 3600 / 60);
    out->sec = static_cast<std::int32_t>(rest % 60);
}
