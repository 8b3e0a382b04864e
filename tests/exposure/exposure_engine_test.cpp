// The exposure engine on the worked examples of the limits' own documents, and on what real
// files hold: gaps, samples that are no number, a day's end, a night shift, the projection and
// the median interval the held records take.
#include "exposure/exposure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using exposure::MeterExposure;
using exposure::Seconds;
using exposure::WindowFigures;

constexpr Seconds kDay = 86400;
constexpr Seconds kHour = 3600;
// 15 December 2026, 00:00:00.
constexpr Seconds kMidnight = 20802 * kDay;

exposure::Limits Co2(exposure::Profile profile = exposure::Profile::Osha) {
    return exposure::ProfileLimits(exposure::Gas::Co2, profile);
}

// The engine with the windows it finished.
struct Meter {
    explicit Meter(exposure::ExposureSettings settings)
        : engine(settings, [this](const WindowFigures &figures) { done.push_back(figures); }) {}
    // A record of eight equal samples every `step` seconds from `start` for `seconds`.
    void Steady(Seconds start, Seconds seconds, Seconds step, double ppm) {
        const std::array<double, 8> samples{ppm, ppm, ppm, ppm, ppm, ppm, ppm, ppm};
        for (Seconds t = start; t < start + seconds; t += step)
            EXPECT_TRUE(engine.Feed(t, samples));
    }
    std::vector<WindowFigures> done;
    MeterExposure engine;
};

exposure::ExposureSettings Settings(exposure::Limits limits, exposure::Shift shift = {}) {
    return {.limits = limits, .shift = shift, .gapSeconds = 300, .fixedHoldSeconds = {}};
}

TEST(ExposureEngine, OshaWorkedExampleGivesTheEightHourTwa) {
    // 2 h at 150 ppm, 2 h at 75, 4 h at 50: (300 + 150 + 200) / 8 = 81.25 ppm.
    Meter run(Settings(Co2()));
    const Seconds start = kMidnight + 8 * kHour;
    run.Steady(start, 2 * kHour, 60, 150);
    run.Steady(start + 2 * kHour, 2 * kHour, 60, 75);
    run.Steady(start + 4 * kHour, 4 * kHour, 60, 50);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    const WindowFigures &day = run.done[0];
    EXPECT_DOUBLE_EQ(day.EightHourTwaPpm(), 81.25);
    EXPECT_DOUBLE_EQ(day.coveredSeconds, 8.0 * kHour);  // the last record held for 60 s
    EXPECT_EQ(day.window.start, kMidnight);
    EXPECT_DOUBLE_EQ(day.peakPpm, 150.0);
    EXPECT_DOUBLE_EQ(day.stelMaxPpm, 150.0);
}

TEST(ExposureEngine, FiveMinutesAt600InCleanAirGiveAStelOf200) {
    Meter run(Settings(Co2()));
    const Seconds start = kMidnight + 10 * kHour;
    run.Steady(start - kHour, kHour, 60, 0);
    run.Steady(start, 300, 60, 600);
    run.Steady(start + 300, kHour, 60, 0);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_NEAR(run.done[0].stelMaxPpm, 200.0, 1e-9);
    // The average is 200 from 10:05 to 10:15; the first time it is reached is its end.
    EXPECT_NEAR(run.done[0].stelMaxEnd, static_cast<double>(start + 300), 1e-6);
}

TEST(ExposureEngine, Eh40TakesTenHoursOverTheDayAsOneEightHourExposure) {
    Meter run(Settings(Co2(exposure::Profile::Eh40)));
    run.Steady(kMidnight + 7 * kHour, 10 * kHour, 30, 6);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_DOUBLE_EQ(run.done[0].EightHourTwaPpm(), 7.5);
}

TEST(ExposureEngine, AGapIsNeitherExposureNorTime) {
    // 100 ppm for an hour, nothing for an hour, 100 ppm for an hour: two hours covered.
    Meter run(Settings(exposure::ProfileLimits(exposure::Gas::N2o, exposure::Profile::Niosh)));
    run.Steady(kMidnight + kHour, kHour, 60, 100);
    run.Steady(kMidnight + 3 * kHour, kHour, 60, 100);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    const WindowFigures &day = run.done[0];
    EXPECT_DOUBLE_EQ(day.coveredSeconds, 2.0 * kHour);
    EXPECT_DOUBLE_EQ(day.EightHourTwaPpm(), 25.0);
    EXPECT_DOUBLE_EQ(day.ExposedAveragePpm(), 100.0);
    EXPECT_DOUBLE_EQ(day.TwaPpm(exposure::TwaBasis::TimeExposed), 100.0);
}

TEST(ExposureEngine, ASampleThatIsNoNumberIsNotCounted) {
    Meter run(Settings(Co2()));
    const double nan = exposure::kNaN;
    const std::array<double, 8> half{200, nan, 200, nan, 200, nan, 200, nan};
    for (Seconds t = 0; t < kHour; t += 80)
        run.engine.Feed(kMidnight + t, half);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_DOUBLE_EQ(run.done[0].coveredSeconds, kHour / 2.0);
    EXPECT_DOUBLE_EQ(run.done[0].ExposedAveragePpm(), 200.0);
    EXPECT_DOUBLE_EQ(run.done[0].peakPpm, 200.0);
}

TEST(ExposureEngine, MidnightEndsTheDayAndItsFifteenMinutes) {
    Meter run(Settings(Co2()));
    run.Steady(kMidnight - kHour, 2 * kHour, 60, 100);
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 2u);
    EXPECT_EQ(exposure::DayText(run.done[0].window.start), "2026-12-14");
    EXPECT_EQ(exposure::DayText(run.done[1].window.start), "2026-12-15");
    for (const WindowFigures &day : run.done) {
        EXPECT_DOUBLE_EQ(day.coveredSeconds, static_cast<double>(kHour));
        EXPECT_DOUBLE_EQ(day.stelMaxPpm, 100.0);
    }
    // The new day's first 15-minute average holds none of the day before.
    EXPECT_DOUBLE_EQ(run.done[1].stelMaxEnd, static_cast<double>(kMidnight + 900));
}

TEST(ExposureEngine, ANightShiftIsOneWindowFromTheDayItBegins) {
    Meter run(Settings(Co2(), *exposure::ShiftNamed("22:00-06:00")));
    run.Steady(kMidnight + 20 * kHour, 12 * kHour, 60, 10);  // 20:00 to 08:00
    run.engine.Finish();
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_EQ(exposure::DayText(run.done[0].window.start), "2026-12-15");
    EXPECT_EQ(exposure::ClockText(run.done[0].window.start), "22:00:00");
    EXPECT_DOUBLE_EQ(run.done[0].coveredSeconds, 8.0 * kHour);
    EXPECT_DOUBLE_EQ(run.done[0].EightHourTwaPpm(), 10.0);
}

TEST(ExposureEngine, ProjectsWhenTheRateReachesTheLimitWithinTheWindow) {
    struct Case {
        const char *shift;
        double reach;  // seconds after midnight; NaN: not within the window
    };
    // An hour at 10,000 ppm is 3.6e7 of the 1.44e8 ppm·s of 5,000 ppm over 8 h: the rest at
    // 10,000 ppm takes three more hours, 04:00, which a shift to 02:00 does not see.
    for (const Case &c : {Case{"day", 4.0 * kHour}, Case{"00:00-02:00", exposure::kNaN}}) {
        Meter run(Settings(Co2(), *exposure::ShiftNamed(c.shift)));
        run.Steady(kMidnight, kHour + 60, 60, 10000);
        const double reach = run.engine.ProjectedReach();
        if (std::isnan(c.reach)) {
            EXPECT_TRUE(std::isnan(reach)) << c.shift << ": " << reach;
        } else {
            EXPECT_DOUBLE_EQ(reach - static_cast<double>(kMidnight), c.reach) << c.shift;
        }
        EXPECT_FALSE(run.engine.TwaExceeded());
    }
}

TEST(ExposureEngine, TimeExposedBasisComparesTheAverageWhileExposed) {
    // NIOSH's 25 ppm of nitrous oxide: half an hour at 30 ppm is over it, though its 8-h TWA
    // is under 2 ppm.
    Meter run(Settings(exposure::ProfileLimits(exposure::Gas::N2o, exposure::Profile::Niosh)));
    run.Steady(kMidnight + kHour, 1800 + 60, 60, 30);
    EXPECT_TRUE(run.engine.TwaExceeded());
    EXPECT_LT(run.engine.Current().EightHourTwaPpm(), 2.0);
    Meter eh40(Settings(exposure::ProfileLimits(exposure::Gas::N2o, exposure::Profile::Eh40)));
    eh40.Steady(kMidnight + kHour, 1800 + 60, 60, 30);
    EXPECT_FALSE(eh40.engine.TwaExceeded());
}

TEST(ExposureEngine, HeldRecordsTakeTheFinalMedianOnASecondReading) {
    // The first interval is 10 s, then every 60 s: a gap early on is held for 10 s by the
    // median so far, 60 by the file's. The engine says so, and the reading with the final hold
    // gives the exact figures.
    const auto feed = [](Meter &run) {
        run.Steady(kMidnight, 20, 10, 100);                // 00:00:00, 00:00:10
        run.Steady(kMidnight + 1000, 2 * kHour, 60, 100);  // a gap of 990 s first
        run.engine.Finish();
    };
    Meter first(Settings(Co2()));
    feed(first);
    EXPECT_FALSE(first.engine.HoldsAgreeWithFinal());
    EXPECT_DOUBLE_EQ(first.engine.HoldSeconds(), 60.0);
    auto settings = Settings(Co2());
    settings.fixedHoldSeconds = first.engine.HoldSeconds();
    Meter second(settings);
    feed(second);
    ASSERT_EQ(second.done.size(), 1u);
    // 10 s, then the held 60 s, then two hours.
    EXPECT_DOUBLE_EQ(second.done[0].coveredSeconds, 10.0 + 60.0 + 2.0 * kHour);

    Meter steady(Settings(Co2()));
    steady.Steady(kMidnight, kHour, 60, 100);
    steady.engine.Finish();
    EXPECT_TRUE(steady.engine.HoldsAgreeWithFinal());
}

TEST(ExposureEngine, ARecordNotAfterTheLastIsLeftOut) {
    Meter run(Settings(Co2()));
    const std::array<double, 1> one{100};
    EXPECT_TRUE(run.engine.Feed(kMidnight + 60, one));
    EXPECT_FALSE(run.engine.Feed(kMidnight + 60, one));
    EXPECT_FALSE(run.engine.Feed(kMidnight, one));
    EXPECT_EQ(run.engine.OutOfOrder(), 2);
}

TEST(IntervalHistogram, GivesTheExactMedianCappedAtTheGap) {
    struct Case {
        std::vector<exposure::Seconds> intervals;
        double median;
    };
    const std::vector<Case> cases = {
        {{60, 60, 61}, 60.0},   {{10, 20}, 15.0},
        {{100, 400}, 250.0},  // the cap is 300, but the mean of the middle two is under it
        {{250, 700}, 300.0},  // a middle one beyond the histogram: the mean is over the cap
        {{900, 900, 5}, 300.0},
    };
    for (const Case &c : cases) {
        exposure::IntervalHistogram histogram(300);
        for (const auto interval : c.intervals)
            histogram.Add(interval);
        ASSERT_TRUE(histogram.CappedMedian().has_value());
        EXPECT_DOUBLE_EQ(*histogram.CappedMedian(), c.median) << c.intervals.size();
    }
    EXPECT_FALSE(exposure::IntervalHistogram(300).CappedMedian().has_value());
}

TEST(ExposureProfiles, LimitsOfTheTable) {
    using exposure::Gas;
    using exposure::Profile;
    struct Case {
        Gas gas;
        Profile profile;
        double twa;
        double stel;
        exposure::TwaBasis basis;
    };
    const double none = exposure::kNoLimit;
    const auto eight = exposure::TwaBasis::EightHours;
    const auto exposed = exposure::TwaBasis::TimeExposed;
    for (const Case &c : {Case{Gas::Co2, Profile::Niosh, 5000, 30000, eight},
                          Case{Gas::Co2, Profile::Acgih, 5000, 30000, eight},
                          Case{Gas::Co2, Profile::Osha, 5000, none, eight},
                          Case{Gas::Co2, Profile::Eh40, 5000, 15000, eight},
                          Case{Gas::N2o, Profile::Niosh, 25, none, exposed},
                          Case{Gas::N2o, Profile::Acgih, 50, none, eight},
                          Case{Gas::N2o, Profile::Eh40, 100, none, eight},
                          Case{Gas::N2o, Profile::Osha, 25, none, exposed}}) {
        const exposure::Limits limits = exposure::ProfileLimits(c.gas, c.profile);
        EXPECT_EQ(limits.twaPpm, c.twa) << exposure::ProfileName(c.profile);
        EXPECT_EQ(limits.stelPpm, c.stel) << exposure::ProfileName(c.profile);
        EXPECT_EQ(limits.basis, c.basis) << exposure::ProfileName(c.profile);
    }
}

}  // namespace
