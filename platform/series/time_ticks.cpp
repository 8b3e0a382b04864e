#include "platform/series/time_ticks.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace platform::series {

namespace {

constexpr double kMinute = 60.0;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;
constexpr double kWeek = 7 * kDay;
// clang-format off
constexpr std::array<double, 23> kSteps = {
    1,       2,           5,           10,           15,           30,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,
    kDay,    2 * kDay,
    kWeek,   2 * kWeek,   4 * kWeek,   13 * kWeek,
};
// clang-format on

// How many multiples of `step` lie within [from, to].
double TicksWithin(double from, double to, double step) {
    return std::floor(to / step) - std::ceil(from / step) + 1;
}

}  // namespace

std::string ClockText(double time, bool withSeconds) {
    double ofDay = std::fmod(std::floor(time + 0.5), kDay);
    if (ofDay < 0.0) {
        ofDay += kDay;
    }
    const int seconds = static_cast<int>(ofDay);
    std::array<char, 16> text{};
    if (withSeconds) {
        std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text.data(), text.size(), "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    }
    return text.data();
}

double TickStep(double from, double to, int maxTicks) {
    if (!(to > from) || maxTicks < 1 || !std::isfinite(from) || !std::isfinite(to)) {
        return 0.0;
    }
    for (const double step : kSteps) {
        if (TicksWithin(from, to, step) <= maxTicks) {
            return step;
        }
    }
    // Longer than the table reaches: whole multiples of its last step. The range holds at most
    // maxTicks of these steps, so at most one tick more than that, which one more step removes.
    const double multiple = std::ceil((to - from) / kSteps.back() / maxTicks);
    const double step = multiple * kSteps.back();
    return TicksWithin(from, to, step) <= maxTicks ? step : step + kSteps.back();
}

std::vector<TimeTick> TimeTicks(double from, double to, int maxTicks) {
    std::vector<TimeTick> ticks;
    const double step = TickStep(from, to, maxTicks);
    if (step <= 0.0) {
        return ticks;
    }
    const bool withSeconds = step < 60.0;
    for (double tick = std::ceil(from / step) * step; tick <= to; tick += step) {
        ticks.push_back({tick, ClockText(tick, withSeconds)});
    }
    return ticks;
}

}  // namespace platform::series
