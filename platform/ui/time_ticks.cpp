#include "platform/ui/time_ticks.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace platform::ui {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr std::array<double, 18> kSteps = {1,    2,    5,     10,    15,    30,
                                           60,   120,  300,   600,   900,   1800,
                                           3600, 7200, 10800, 21600, 43200, kSecondsPerDay};

}  // namespace

std::string ClockText(double time, bool withSeconds) {
    double ofDay = std::fmod(std::floor(time + 0.5), kSecondsPerDay);
    if (ofDay < 0.0) {
        ofDay += kSecondsPerDay;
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

std::vector<TimeTick> TimeTicks(double from, double to, int maxTicks) {
    std::vector<TimeTick> ticks;
    if (!(to > from) || maxTicks < 1 || !std::isfinite(from) || !std::isfinite(to)) {
        return ticks;
    }
    double step = kSteps.back();
    for (const double candidate : kSteps) {
        if (std::floor(to / candidate) - std::ceil(from / candidate) + 1 <= maxTicks) {
            step = candidate;
            break;
        }
    }
    // Spans longer than maxTicks days: whole days, as many as it takes.
    const double days = std::ceil((to - from) / kSecondsPerDay / maxTicks);
    if (step == kSteps.back() && days > 1.0) {
        step = days * kSecondsPerDay;
    }
    const bool withSeconds = step < 60.0;
    for (double tick = std::ceil(from / step) * step; tick <= to; tick += step) {
        ticks.push_back({tick, ClockText(tick, withSeconds)});
    }
    return ticks;
}

}  // namespace platform::ui
