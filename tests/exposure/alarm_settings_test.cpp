// "GKM72 alarms.kfg" as text: read back as written, bad lines named by number and the rest
// kept, and the levels (built-in defaults, a gas, a meter) resolved into one meter's limits.
#include "exposure/exposure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using exposure::AlarmFigures;
using exposure::AlarmSettings;
using exposure::Gas;
using exposure::Profile;

TEST(AlarmSettings, ReadBackAsWritten) {
    AlarmSettings settings;
    settings.gases[Gas::Co2] = {.profile = Profile::Niosh,
                                .shift = exposure::Shift{6 * 60, 14 * 60},
                                .high = 4500.0,
                                .deadbandPercent = 2.5,
                                .onDelaySeconds = 30.0};
    settings.gases[Gas::N2o] = {.shift = exposure::kWholeDay, .stelLimit = 75.25};
    settings.meters["2D1C0F8A"] = {.gas = Gas::N2o,
                                   .twaLimit = 0.1,
                                   .highHigh = exposure::kNoLimit,
                                   .low = exposure::kNoLimit,
                                   .offDelaySeconds = 600.0};
    settings.meters["0000ABCD"] = {.profile = Profile::Osha, .low = 350.0};
    const std::string text = exposure::FormatAlarmSettings(settings);
    const exposure::ParsedAlarmSettings parsed = exposure::ParseAlarmSettings(text);
    EXPECT_TRUE(parsed.complaints.empty()) << parsed.complaints.front();
    EXPECT_TRUE(parsed.settings == settings) << text;
    EXPECT_EQ(exposure::FormatAlarmSettings(parsed.settings), text);
}

TEST(AlarmSettings, EmptyTextIsTheDefaults) {
    const auto parsed = exposure::ParseAlarmSettings("");
    EXPECT_TRUE(parsed.complaints.empty());
    EXPECT_TRUE(parsed.settings == AlarmSettings{});
}

TEST(AlarmSettings, ABadLineIsNamedByItsNumberAndTheRestKept) {
    const std::string text = "GKM72 alarms\n"               // 1: for people
                             "# CO2 High 4000\n"            // 2
                             "# CO2 High lots\n"            // 3: not a number
                             "# H2S High 10\n"              // 4: no such gas, not hexadecimal
                             "# co2 Loudness 3\n"           // 5: no such key
                             "# 2d1c0f8a Low 300\n"         // 6: a meter, lower case
                             "# CO2 Gas n2o\n"              // 7: a gas's gas
                             "# CO2 DeadbandPercent 150\n"  // 8
                             "# CO2 Shift 25:00-06:00\n"    // 9
                             "# CO2 High\n"                 // 10: no value
                             "# N2O OnDelay -1\n"           // 11
                             "# N2O Profile eh40 extra\n";  // 12
    const auto parsed = exposure::ParseAlarmSettings(text);
    ASSERT_EQ(parsed.complaints.size(), 9u);
    std::string all;
    for (const std::string &complaint : parsed.complaints)
        all += complaint + "\n";
    for (const int line : {3, 4, 5, 7, 8, 9, 10, 11, 12}) {
        EXPECT_NE(all.find("line " + std::to_string(line) + ": "), std::string::npos)
            << line << "\n"
            << all;
    }
    EXPECT_EQ(parsed.settings.gases.at(Gas::Co2).high, 4000.0);
    EXPECT_EQ(parsed.settings.meters.at("2D1C0F8A").low, 300.0);
    EXPECT_FALSE(parsed.settings.gases.contains(Gas::N2o));
}

TEST(AlarmSettings, MeterOverGasOverDefaults) {
    struct Case {
        const char *text;
        const char *meter;
        Gas gas;
        double high;
        double highHigh;
        double low;
        double deadband;
        double twa;
    };
    const double noLow = -exposure::kNoLimit;
    const Case cases[] = {
        // The defaults: EH40's limits; high-high its STEL, or 4 × TWA where it has none.
        {"", "2D1C0F8A", Gas::Co2, 5000, 15000, noLow, 5, 5000},
        {"", "2D1C0F8A", Gas::N2o, 100, 400, noLow, 5, 100},
        {"# CO2 Profile niosh\n", "2D1C0F8A", Gas::Co2, 5000, 30000, noLow, 5, 5000},
        // A TWA limit overridden moves the high limit that follows it.
        {"# CO2 TwaLimit 3000\n# CO2 StelLimit none\n", "1", Gas::Co2, 3000, 12000, noLow, 5, 3000},
        {"# CO2 High 4000\n# 2D1C0F8A High 4500\n# 2D1C0F8A Low 350\n", "2d1c0f8a", Gas::Co2, 4500,
         15000, 350, 5, 5000},
        {"# CO2 High 4000\n# 2D1C0F8A High 4500\n", "99", Gas::Co2, 4000, 15000, noLow, 5, 5000},
        // A meter's own gas takes that gas's settings.
        {"# N2O DeadbandPercent 10\n# 2D1C0F8A Gas n2o\n", "2D1C0F8A", Gas::Co2, 100, 400, noLow,
         10, 100},
    };
    for (const Case &c : cases) {
        const auto parsed = exposure::ParseAlarmSettings(c.text);
        ASSERT_TRUE(parsed.complaints.empty()) << c.text;
        const auto limits = exposure::ResolveAlarmLimits(parsed.settings, c.meter, c.gas);
        EXPECT_EQ(limits.high, c.high) << c.text;
        EXPECT_EQ(limits.highHigh, c.highHigh) << c.text;
        EXPECT_EQ(limits.low, c.low) << c.text;
        EXPECT_EQ(limits.deadbandPercent, c.deadband) << c.text;
        EXPECT_EQ(limits.limits.twaPpm, c.twa) << c.text;
        EXPECT_EQ(limits.onDelaySeconds, 0.0) << c.text;
    }
}

}  // namespace
