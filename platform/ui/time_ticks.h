// Ticks of a time axis. Times are seconds of the local wall clock counted from 2000-01-01
// 00:00:00 (no time zone: a day is always 86,400 s), so the time of day is the count modulo a
// day and ticks fall on round clock times whatever the date.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

struct TimeTick {
    double time;
    std::string label;  // "HH:MM:SS" while ticks are less than a minute apart, else "HH:MM"
};

// Ticks on round clock times within [from, to], the smallest step of a readable series
// (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1 day) that keeps their
// number at or below `maxTicks`. None for an empty or reversed range.
std::vector<TimeTick> TimeTicks(double from, double to, int maxTicks);

// The clock time of `time`: "HH:MM:SS" or, with `withSeconds` false, "HH:MM".
std::string ClockText(double time, bool withSeconds);

}  // namespace platform::ui
