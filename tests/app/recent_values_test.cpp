// The sparkline's ring of recent values: it forgets what is older than its span, keeps order
// across its growth, and stops growing at its limit by giving up the oldest.
#include "app/recent_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> Times(const RecentValues &ring) {
    std::vector<double> times;
    std::vector<double> values;
    ring.CopyTo(&times, &values);
    return times;
}

TEST(RecentValues, ValuesOlderThanTheSpanGoAsNewOnesCome) {
    RecentValues ring(60.0);
    ring.Add(0.0, 1.0);
    ring.Add(30.0, 2.0);
    ring.Add(59.0, 3.0);
    EXPECT_EQ(Times(ring), (std::vector<double>{0.0, 30.0, 59.0}));
    ring.Add(61.0, 4.0);  // 0.0 is now more than a minute old
    EXPECT_EQ(Times(ring), (std::vector<double>{30.0, 59.0, 61.0}));
    ring.DropBefore(60.0);
    std::vector<double> times;
    std::vector<double> values;
    ring.CopyTo(&times, &values);
    EXPECT_EQ(times, (std::vector<double>{61.0}));
    EXPECT_EQ(values, (std::vector<double>{4.0}));
    ring.DropBefore(1000.0);
    EXPECT_EQ(ring.Size(), 0u);
    ring.Add(1000.0, 5.0);  // an emptied ring takes values again
    EXPECT_EQ(Times(ring), (std::vector<double>{1000.0}));
}

// Values at 0.01 s: a minute holds 6000 of them, more than the ring may keep, and the ring wraps
// many times on the way.
TEST(RecentValues, AFastMeterFillsTheRingToItsLimitInOrder) {
    RecentValues ring(60.0);
    for (int n = 0; n < 10000; ++n) {
        ring.Add(n * 0.01, n);
    }
    std::vector<double> times;
    std::vector<double> values;
    ring.CopyTo(&times, &values);
    ASSERT_EQ(values.size(), RecentValues::kMostValues);
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], static_cast<double>(10000 - RecentValues::kMostValues + i)) << i;
    }
}

TEST(RecentValues, ARingThatGrowsWhileWrappedKeepsItsOrder) {
    RecentValues ring(10.0);
    double time = 0.0;
    for (int n = 0; n < 100; ++n) {  // wraps a ring of 64 with at most 11 values held
        ring.Add(time, n);
        time += 1.0;
    }
    for (int n = 0; n < 200; ++n) {  // then faster: it must grow while its head is not at 0
        ring.Add(time, n);
        time += 0.01;
    }
    const std::vector<double> times = Times(ring);
    ASSERT_EQ(times.size(), 208u);  // the slow ones from 92 s on, and every fast one
    for (std::size_t i = 1; i < times.size(); ++i) {
        ASSERT_LT(times[i - 1], times[i]) << i;
    }
}

}  // namespace
