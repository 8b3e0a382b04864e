// A meter whose values follow a script of time/value pairs: how the script's text is read, and
// how its step function shows in the samples of the records the coordinator hands out, with the
// other meters as they would be without it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_core/value_script.h"
#include "sim_test_support.h"

namespace {

using gkm724sim::ScriptError;
using gkm724sim::ValueScript;

struct ParseCase {
    const char *what;
    const char *text;
    // Pairs read (seconds, value), when the text is taken.
    std::vector<std::pair<double, float>> points;
    // When refused: the line named and a part of what is said.
    int errorLine = 0;
    const char *errorPart = nullptr;
};

TEST(ValueScriptText, IsReadAsPairsOrRefusedWithTheLineThatIsWrong) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ParseCase cases[] = {
        {"comments, blank lines, tabs and CRLF",
         "# warm-up\n\n0 400\r\n  2.5\t6000 # high\n",
         {{0.0, 400.0f}, {2.5, 6000.0f}}},
        {"nan and a last line without its end", "0 -3.5\n10 nan", {{0.0, -3.5f}, {10.0, nan}}},
        {"one word", "0 400\n5\n", {}, 2, "expected \"SECONDS VALUE\""},
        {"three words", "0 400 1\n", {}, 1, "expected \"SECONDS VALUE\""},
        {"seconds not a number", "# x\nsoon 400\n", {}, 2, "expected seconds 0 or more"},
        {"negative seconds", "-1 400\n", {}, 1, "not \"-1\""},
        {"value not a number", "0 high\n", {}, 1, "expected a value in ppm or nan, not \"high\""},
        {"value beyond single precision", "0 1e39\n", {}, 1, "not \"1e39\""},
        {"infinite value", "0 inf\n", {}, 1, "not \"inf\""},
        {"time repeated", "0 1\n5 2\n5 3\n", {}, 3, "5 does not come after 5"},
        {"time going back", "0 1\n5 2\n\n4 3\n", {}, 4, "4 does not come after 5"},
        {"no pairs at all", "# nothing\n\n", {}, 2, "no time/value pairs"},
    };
    for (const ParseCase &c : cases) {
        ScriptError error;
        const std::optional<ValueScript> script = ValueScript::Parse(c.text, error);
        if (c.errorPart == nullptr) {
            ASSERT_TRUE(script) << c.what << ": " << error.line << ": " << error.what;
            ASSERT_EQ(script->Points().size(), c.points.size()) << c.what;
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                EXPECT_EQ(script->Points()[i].seconds, c.points[i].first) << c.what;
                const float got = script->Points()[i].ppm;
                const float want = c.points[i].second;
                EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
                    << c.what << ": " << got;
            }
        } else {
            EXPECT_FALSE(script) << c.what;
            EXPECT_EQ(error.line, c.errorLine) << c.what;
            EXPECT_NE(error.what.find(c.errorPart), std::string::npos)
                << c.what << ": " << error.what;
        }
    }
}

gkm724sim::ResponderConfig TwoMetersOneRecordASecond() {
    gkm724sim::ResponderConfig config;
    config.coordinator.meterCount = 2;
    config.coordinator.seed = 7;
    config.coordinator.recordsPerSecond = 1.0;
    return config;
}

// Every record made until `until`, as the PC would fetch them, by meter serial number.
std::map<std::uint64_t, std::vector<std::string>> RecordsUntil(gkm724sim::ResponderConfig config,
                                                               double until) {
    gkm724sim::Responder sim(std::move(config));
    std::map<std::uint64_t, std::vector<std::string>> byMeter;
    for (;;) {
        const std::string reply = simtest::Exchange(sim, "28713582", until);
        if (reply.size() != 8 + gkm724sim::kRecordLength) break;
        const std::string record = reply.substr(8);
        byMeter[simtest::DecodeRecord(record).serial].push_back(record);
    }
    return byMeter;
}

TEST(ScriptedMeter, SamplesFollowTheStepFunctionWhileTheOtherMeterIsAsWithoutIt) {
    // With two meters at one record a second the second meter's records are made at 1, 2, 3 ...
    // seconds, each sample standing for an eighth of a second.
    const std::uint64_t scripted = gkm724sim::MakeMeterIdentities(2, 7)[1].serialNumber;
    const std::uint64_t other = gkm724sim::MakeMeterIdentities(2, 7)[0].serialNumber;
    ScriptError error;
    const std::optional<ValueScript> script =
        ValueScript::Parse("1.5 100\n2.5 6000\n4.125 nan\n5 42\n", error);
    ASSERT_TRUE(script) << error.what;
    gkm724sim::ResponderConfig config = TwoMetersOneRecordASecond();
    config.coordinator.valueScripts.emplace(scripted, *script);

    const auto withScript = RecordsUntil(config, 6.2);
    const auto without = RecordsUntil(TwoMetersOneRecordASecond(), 6.2);
    EXPECT_EQ(withScript.at(other), without.at(other)) << "the other meter's records";

    constexpr float kDrift = -1.0f;  // the sample the meter sends without a script
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> expected = {
        {kDrift, kDrift, kDrift, kDrift, 100, 100, 100, 100},  // at 1 s; the script from 1.5
        {100, 100, 100, 100, 6000, 6000, 6000, 6000},          // at 2 s; 2.5 takes the new value
        {6000, 6000, 6000, 6000, 6000, 6000, 6000, 6000},
        {6000, nan, nan, nan, nan, nan, nan, nan},  // at 4 s: nan from 4.125
        {42, 42, 42, 42, 42, 42, 42, 42},
        {42, 42, 42, 42, 42, 42, 42, 42},  // after the last pair its value holds
    };
    const std::vector<std::string> &records = withScript.at(scripted);
    ASSERT_EQ(records.size(), expected.size());
    const simtest::DecodedRecord unscripted = simtest::DecodeRecord(without.at(scripted)[0]);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const simtest::DecodedRecord record = simtest::DecodeRecord(records[r]);
        EXPECT_EQ(record.flags & 0x01, 1u) << "measuring";
        for (int k = 0; k < 8; ++k) {
            const float want =
                expected[r][k] == kDrift ? unscripted.sampleValue[k] : expected[r][k];
            const float got = record.sampleValue[k];
            EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
                << "record " << r << " sample " << k << ": " << got << ", not " << want;
        }
    }
}

}  // namespace
