// Time bins: every sample taken lands in the bin that covers its time, each bin keeps the least,
// greatest, first and last of its samples, and what is no number is left out.
#include "platform/series/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

using platform::series::RangeBins;
using platform::series::RecentBins;
using platform::series::TimeBin;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Sample {
    double time;
    double value;
};

// Checks each bin against the samples that fall in its stretch of time, worked out afresh.
void ExpectBinsHold(const RangeBins &bins, const std::vector<Sample> &samples) {
    std::map<std::size_t, TimeBin> expected;
    std::int64_t inside = 0;
    for (const Sample &sample : samples) {
        if (sample.time < bins.Start() || sample.time >= bins.End()) continue;
        ++inside;
        const auto index = static_cast<std::size_t>((sample.time - bins.Start()) / bins.BinWidth());
        expected[std::min<std::size_t>(index, RangeBins::kBins - 1)].Add(sample.time, sample.value);
    }
    for (std::size_t i = 0; i < bins.Bins().size(); ++i) {
        const TimeBin &bin = bins.Bins()[i];
        const TimeBin want = expected.count(i) != 0 ? expected[i] : TimeBin{};
        ASSERT_EQ(bin.Empty(), want.Empty()) << "bin " << i;
        if (bin.Empty()) continue;
        EXPECT_EQ(bin.firstTime, want.firstTime) << "bin " << i;
        EXPECT_EQ(bin.lastTime, want.lastTime) << "bin " << i;
        EXPECT_EQ(bin.first, want.first) << "bin " << i;
        EXPECT_EQ(bin.last, want.last) << "bin " << i;
        EXPECT_EQ(bin.least, want.least) << "bin " << i;
        EXPECT_EQ(bin.greatest, want.greatest) << "bin " << i;
    }
    EXPECT_EQ(bins.Samples(), inside);
}

// Bins that follow the samples grow to take every one, earlier and later than the first, and
// bins over a range take only the samples inside it.
TEST(RangeBins, EverySampleLandsInTheBinOfItsTime) {
    std::vector<Sample> samples;
    // A day of a sample every 7 s rising and falling, then an hour before it (a module's clock
    // set back), then a burst at one time.
    for (int i = 0; i < 86400 / 7; ++i) {
        samples.push_back({50000.0 + 7 * i, std::sin(i / 100.0) * 100.0});
    }
    for (int i = 0; i < 3600; ++i) {
        samples.push_back({46400.0 + i, 500.0 - i});
    }
    for (int i = 0; i < 8; ++i) {
        samples.push_back({90000.0, 1000.0 + i});
    }

    RangeBins following;
    RangeBins range(60000.0, 70000.0);
    for (const Sample &sample : samples) {
        following.Add(sample.time, sample.value);
        range.Add(sample.time, sample.value);
    }
    EXPECT_LE(following.Start(), 46400.0);
    EXPECT_GT(following.End(), 50000.0 + 7 * (86400 / 7 - 1));
    EXPECT_EQ(following.Samples(), static_cast<std::int64_t>(samples.size()));
    EXPECT_EQ(following.Extent().firstTime, 46400.0);
    EXPECT_EQ(following.Extent().greatest, 1007.0);
    ExpectBinsHold(following, samples);

    EXPECT_EQ(range.Start(), 60000.0);
    EXPECT_EQ(range.End(), 70000.0);
    ExpectBinsHold(range, samples);
    EXPECT_LT(range.Samples(), following.Samples());
}

// A sample that is no number, or at a time that is none, changes nothing: no bin can draw it, and
// an infinite time would stretch the bins without end.
TEST(RangeBins, WhatIsNoNumberIsLeftOut) {
    RangeBins bins;
    bins.Add(100.0, 5.0);
    const double start = bins.Start();
    const double width = bins.BinWidth();
    for (const Sample sample :
         {Sample{101.0, kNaN}, Sample{102.0, kInfinity}, Sample{kInfinity, 1.0}, Sample{kNaN, 1.0},
          Sample{-kInfinity, 1.0}}) {
        bins.Add(sample.time, sample.value);
    }
    EXPECT_EQ(bins.Start(), start);
    EXPECT_EQ(bins.BinWidth(), width);
    EXPECT_EQ(bins.Samples(), 1);
    EXPECT_EQ(bins.Extent().greatest, 5.0);
}

// A record whose samples include some that are no number (meters send raw bit patterns): its bin
// starts and ends with the ones that are numbers, which a chart can join to its neighbours.
TEST(RecentBins, ABinStartsAndEndsWithItsNumbers) {
    RecentBins bins(60.0);
    const double record[] = {kNaN, 5.0, 7.0, -kInfinity, 6.0, kNaN};
    ASSERT_TRUE(bins.Add(1000.0, record, 6));
    const double nothing[] = {kNaN, kInfinity};
    EXPECT_FALSE(bins.Add(1000.5, nothing, 2)) << "a record with no number";
    const double later[] = {kNaN, 4.0};
    ASSERT_TRUE(bins.Add(1000.0, later, 2));

    ASSERT_EQ(bins.Count(), 1);
    const TimeBin &bin = bins.At(0);
    EXPECT_EQ(bin.first, 5.0);
    EXPECT_EQ(bin.last, 4.0);
    EXPECT_EQ(bin.least, 4.0);
    EXPECT_EQ(bin.greatest, 7.0);
}

}  // namespace
