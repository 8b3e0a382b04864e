// Ticks of a time axis on round clock times, one table of steps for every chart. Times are
// seconds counted from a midnight (the strip charts' local wall clock from 2000-01-01, or the
// recorded files' times as written, from 1970-01-01), with no time zone in them: a day is always
// 86,400 s, so the time of day is the count modulo a day and ticks fall on round clock times
// whatever the date.
#pragma once

#include <string>
#include <vector>

namespace platform::series {

struct TimeTick {
    double time;
    std::string label;  // "HH:MM:SS" while ticks are less than a minute apart, else "HH:MM"
};

// The step of ticks within [from, to]: the smallest of a readable series (1, 2, 5, 10, 15, 30 s,
// 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1, 2 days, 1, 2, 4, 13 weeks) that keeps their
// number at or below `maxTicks`; past the series, a multiple of 13 weeks that does, the range
// over `maxTicks` rounded up to one (or one more). 0 for an empty, reversed or infinite range, or
// no room for a tick.
double TickStep(double from, double to, int maxTicks);

// The ticks of TickStep's step within [from, to], labelled with their clock time. None for an
// empty or reversed range.
std::vector<TimeTick> TimeTicks(double from, double to, int maxTicks);

// The clock time of `time`: "HH:MM:SS" or, with `withSeconds` false, "HH:MM".
std::string ClockText(double time, bool withSeconds);

}  // namespace platform::series
