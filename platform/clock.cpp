// Dates and times of the run-time: the local date and time as texts, a monotonic stopwatch and
// a plain sleep.

#include "platform/clock.h"
#include "platform/test_seams.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<double> wallClockShift{0.0};  // a test's (ShiftWallClock); 0 in every real run

// Room for the longest text snprintf could produce from a struct tm, so that it never cuts.
using ClockText = std::array<char, 64>;

// The local date and time through mktime(), as the zone has it on that date; NaN when it cannot
// be a time.
double MktimeSeconds(int year, int month, int day, int hour, int minute, int second) {
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // the zone's own rule for that date
    errno = 0;
    const time_t seconds = ::mktime(&local);
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        return std::nan("");
    }
    return static_cast<double>(seconds);
}

tm LocalNow() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return local;
}

// Three numbers of a struct tm as "aa<sep>bb<sep>cccc" (the last `lastDigits` wide), written
// digit by digit: a program that stamps every line it records asks for these texts many times
// a second, and snprintf costs many times as much. A value outside its width (a year past 9999)
// goes through snprintf, which widens the field as the form allows.
const char *ClockTextOf(ClockText &text, int first, int second, int third, int lastDigits,
                        char separator) {
    const int thirdLimit = lastDigits == 4 ? 10000 : 100;
    if (first < 0 || first > 99 || second < 0 || second > 99 || third < 0 || third >= thirdLimit) {
        const char *form = lastDigits == 4 ? "%02d%c%02d%c%04d" : "%02d%c%02d%c%02d";
        std::snprintf(text.data(), text.size(), form, first, separator, second, separator, third);
        return text.data();
    }
    char *out = text.data();
    *out++ = static_cast<char>('0' + first / 10);
    *out++ = static_cast<char>('0' + first % 10);
    *out++ = separator;
    *out++ = static_cast<char>('0' + second / 10);
    *out++ = static_cast<char>('0' + second % 10);
    *out++ = separator;
    for (int divisor = thirdLimit / 10; divisor > 0; divisor /= 10) {
        *out++ = static_cast<char>('0' + third / divisor % 10);
    }
    *out = '\0';
    return text.data();
}

}  // namespace

const char *DateStr() {
    static thread_local ClockText text{};
    const tm local = LocalNow();
    return ClockTextOf(text, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, 4, '-');
}

const char *TimeStr() {
    static thread_local ClockText text{};
    const tm local = LocalNow();
    return ClockTextOf(text, local.tm_hour, local.tm_min, local.tm_sec, 2, ':');
}

double Timer() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double UtcSecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 +
           wallClockShift.load(std::memory_order_relaxed);
}

void ShiftWallClock(double seconds) {
    wallClockShift.store(seconds, std::memory_order_relaxed);
}

double UtcSecondsOfLocalTime(int year, int month, int day, int hour, int minute, int second) {
    // mktime() reads the zone afresh at every call (the C library stats its file each time): a
    // system call for every record. No zone changes its offset within a minute, so a minute's
    // start is asked of mktime once and the second added. TZ is part of the key, so a change of
    // it is answered at once; a new /etc/localtime counts from the next minute.
    struct MinuteStart {
        std::array<int, 5> fields{};
        std::string zone;
        bool zoneSet = false;
        double seconds = std::nan("");
    };
    static thread_local MinuteStart cached;
    if (second < 0 || second > 59) {
        return MktimeSeconds(year, month, day, hour, minute, second);
    }
    const std::array<int, 5> fields = {year, month, day, hour, minute};
    const char *zone = std::getenv("TZ");
    const bool sameZone = (zone != nullptr) == cached.zoneSet && (!zone || cached.zone == zone);
    if (fields != cached.fields || !sameZone || std::isnan(cached.seconds)) {
        cached.fields = fields;
        cached.zoneSet = zone != nullptr;
        cached.zone = zone != nullptr ? zone : "";
        cached.seconds = MktimeSeconds(year, month, day, hour, minute, 0);
    }
    return cached.seconds + second;  // NaN stays NaN
}

long LocalUtcOffsetSeconds() {
    return LocalNow().tm_gmtoff;
}

void Delay(double seconds) {
    if (!(seconds > 0.0)) {
        return;  // zero, negative and NaN: nothing to wait for
    }
    constexpr double kLongestDelay = 1e9;  // some 30 years; keeps the deadline in range
    seconds = std::fmin(seconds, kLongestDelay);

    // An absolute deadline, so that a signal that interrupts the sleep does not stretch it.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double whole = std::floor(seconds);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
