// The tick table of every time axis: ticks on round clock times within the range, never more
// than asked for, from the smallest step of the table that allows it.
#include "platform/series/time_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::series::TickStep;
using platform::series::TimeTicks;

constexpr double kDay = 86400.0;
constexpr double kWeek = 7 * kDay;
// 2024-03-05 on the strip charts' scale, and a time of that day.
constexpr double kMarch5 = 8830.0 * kDay;
// The hours may pass 23: At(24, 0, 20) is 20 s into the next day, which is how the case across
// midnight is written.
constexpr double At(int hours, int minutes, double seconds) {
    return kMarch5 + hours * 3600.0 + minutes * 60.0 + seconds;
}

TEST(TimeTicks, FallOnRoundClockTimesWithinTheRange) {
    struct Case {
        const char *what;
        double from, to;
        int maxTicks;
        std::vector<std::string> labels;
    };
    // In the cases with ticks, the limit rules out the next finer step. For the first, 5 s steps
    // would give 12 ticks and 10 s steps give exactly 6; the half second keeps 12:00:00 out of the
    // range and 12:01:00 in. The empty range gets no tick although 08:00:00 is itself a round
    // time.
    const std::vector<Case> cases = {
        {"a minute, six ticks: 10 s apart",
         At(12, 0, 0.5),
         At(12, 1, 0.5),
         6,
         {"12:00:10", "12:00:20", "12:00:30", "12:00:40", "12:00:50", "12:01:00"}},
        {"an hour, five ticks: a quarter apart, without seconds",
         At(10, 0, 0),
         At(11, 0, 0),
         5,
         {"10:00", "10:15", "10:30", "10:45", "11:00"}},
        {"ten minutes, three ticks: five minutes apart",
         At(9, 58, 0),
         At(10, 8, 0),
         3,
         {"10:00", "10:05"}},
        {"across midnight",
         At(23, 59, 50),
         At(24, 0, 20),
         4,
         {"23:59:50", "00:00:00", "00:00:10", "00:00:20"}},
        {"an empty range", At(8, 0, 0), At(8, 0, 0), 5, {}},
        {"a reversed range", At(8, 0, 1), At(8, 0, 0), 5, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> labels;
        for (const auto &tick : TimeTicks(c.from, c.to, c.maxTicks)) {
            EXPECT_GE(tick.time, c.from) << c.what;
            EXPECT_LE(tick.time, c.to) << c.what;
            labels.push_back(tick.label);
        }
        EXPECT_EQ(labels, c.labels) << c.what;
    }
}

// Past a day the steps go on in days and weeks, then in multiples of 13 weeks.
TEST(TimeTicks, LongRangesStepInDaysWeeksAndQuarters) {
    struct Case {
        const char *what;
        double from, to;
        int maxTicks;
        // 0 stands for no usable step, as with no room or an endless range.
        double step;
    };
    // Both ends count, so a week from 0 holds 8 daily ticks, too many for six, but 4 at two days.
    // Ten years hold 7 ticks at 6 * 13 weeks and 6 at 7 * 13 weeks, so the factor is 7.
    const Case cases[] = {
        {"a week, six ticks", 0.0, kWeek, 6, 2 * kDay},
        {"a month, six ticks", 0.0, 30 * kDay, 6, kWeek},
        {"a year, six ticks", 0.0, 365 * kDay, 6, 13 * kWeek},
        {"ten years, six ticks", 0.0, 3650 * kDay, 6, 7 * 13 * kWeek},
        {"no room for a tick", 0.0, kDay, 0, 0.0},
        {"an infinite range", 0.0, INFINITY, 6, 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TickStep(c.from, c.to, c.maxTicks), c.step) << c.what;
    }
}

// Whatever the range and the room, the ticks fit the room, and the next smaller step of the
// table would not have.
TEST(TimeTicks, NeverMoreThanAskedForAndNoCoarserThanNeeded) {
    // Must stay in ascending order, because the check below takes the element before a step as the
    // next smaller one.
    const std::vector<double> table = {1,        2,     5,         10,        15,        30,
                                       60,       120,   300,       600,       900,       1800,
                                       3600,     7200,  10800,     21600,     43200,     kDay,
                                       2 * kDay, kWeek, 2 * kWeek, 4 * kWeek, 13 * kWeek};
    // Counts the multiples of the step in the range, both ends included: 3 to 21 in steps of 5
    // gives 4 - 1 + 1 = 4, for 5, 10, 15 and 20.
    const auto within = [](double from, double to, double step) {
        return std::floor(to / step) - std::ceil(from / step) + 1;
    };
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> start(0.0, 1e9);
    // Drawing the exponent rather than the length gives short ranges, from 0.1 s, as much weight
    // as those near 1e9 s.
    std::uniform_real_distribution<double> exponent(-1.0, 9.0);
    std::uniform_int_distribution<int> room(1, 30);
    for (int i = 0; i < 2000; ++i) {
        const double from = start(random);
        const double to = from + std::pow(10.0, exponent(random));
        const int maxTicks = room(random);
        const double step = TickStep(from, to, maxTicks);
        SCOPED_TRACE(testing::Message() << from << " to " << to << ", " << maxTicks << " ticks");
        // Stops the test before a step of 0 could reach the divisions in within.
        ASSERT_GT(step, 0.0);
        EXPECT_LE(within(from, to, step), maxTicks);
        const auto at = std::find(table.begin(), table.end(), step);
        if (at != table.end()) {
            // The 1 s step has no smaller one to compare with.
            if (at != table.begin()) {
                EXPECT_GT(within(from, to, *(at - 1)), maxTicks);
            }
        } else {
            const double multiple = step / table.back();
            EXPECT_EQ(multiple, std::floor(multiple)) << "a multiple of the last step";
            EXPECT_GT(within(from, to, table.back()), maxTicks) << "past the table only";
            // One more is allowed because both ends can carry a tick: a range of 12 * 13 weeks
            // from 0 with room for 6 gives 12 / 6 = 2, but a multiple of 2 yields 7 ticks, so 3 is
            // needed.
            EXPECT_LE(multiple, std::ceil((to - from) / table.back() / maxTicks) + 1);
        }
        EXPECT_EQ(TimeTicks(from, to, maxTicks).size(),
                  static_cast<std::size_t>(within(from, to, step)));
    }
}

}  // namespace
