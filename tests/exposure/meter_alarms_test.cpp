// One meter's alarms as the program drives them: records crossing a limit, the exposure's
// conditions, the operator's acts, and the journal line of each transition.
#include "exposure/exposure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

namespace {

using exposure::AlarmState;
using exposure::Condition;
using exposure::Seconds;
using exposure::Transition;

constexpr Seconds kMidnight = 20802 * 86400;

std::array<double, 8> Eight(double ppm) {
    return {ppm, ppm, ppm, ppm, ppm, ppm, ppm, ppm};
}

exposure::MeterAlarms Co2Meter() {
    return {"2D1C0F8A", "Hall", exposure::ResolveAlarmLimits({}, "2D1C0F8A", exposure::Gas::Co2)};
}

TEST(MeterAlarms, AValueChatteringOverTheLimitRaisesOneAlarm) {
    exposure::MeterAlarms meter = Co2Meter();
    std::vector<Transition> all;
    // Around 5,000 ppm, within its deadband of 250, for an hour.
    for (int i = 0; i < 60; ++i) {
        const double ppm = i % 2 == 0 ? 5100 : 4900;
        for (Transition &t : meter.Record(kMidnight + 60 * i, Eight(ppm)))
            all.push_back(t);
    }
    // One high alarm; and at an average of 5,000 ppm the 8-h limit is reached before the day
    // ends.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].condition, Condition::TwaProjected);
    EXPECT_EQ(all[0].condition, Condition::High);
    EXPECT_EQ(all[0].state, AlarmState::ActiveUnacknowledged);
    EXPECT_EQ(all[0].value, 5100.0);
    EXPECT_EQ(all[0].limit, 5000.0);

    const auto ack = meter.Acknowledge(Condition::High, kMidnight + 3600, "anna", "window open");
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->state, AlarmState::ActiveAcknowledged);
    EXPECT_FALSE(meter.Acknowledge(Condition::HighHigh, kMidnight + 3600, "anna", "").has_value());
    // Below the limit less its deadband: it clears, and having been acknowledged, is normal.
    const auto cleared = meter.Record(kMidnight + 3660, Eight(4700));
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].state, AlarmState::Normal);
}

TEST(MeterAlarms, ARecordOfTheSameSecondIsStillJudged) {
    exposure::MeterAlarms meter = Co2Meter();
    EXPECT_TRUE(meter.Record(kMidnight + 60, Eight(400)).empty());
    const auto made = meter.Record(kMidnight + 60, Eight(6000));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].condition, Condition::High);
    EXPECT_EQ(meter.Exposure().OutOfOrder(), 1);
}

TEST(MeterAlarms, TheExposureRaisesStelAndTwaConditions) {
    exposure::MeterAlarms meter = Co2Meter();
    std::vector<Condition> raised;
    // 20,000 ppm: over EH40's 15,000 over 15 minutes, and projected to pass 5,000 over 8 h.
    for (int i = 0; i <= 20; ++i) {
        for (const Transition &t : meter.Record(kMidnight + 60 * i, Eight(20000))) {
            EXPECT_EQ(t.state, AlarmState::ActiveUnacknowledged);
            raised.push_back(t.condition);
        }
    }
    const std::vector<Condition> expected = {Condition::High, Condition::HighHigh,
                                             Condition::TwaProjected, Condition::Stel};
    EXPECT_EQ(raised, expected);
}

TEST(MeterAlarms, StaleAndOffAndShelvesComeBack) {
    exposure::MeterAlarms meter = Co2Meter();
    ASSERT_EQ(meter.SetStale(100, true).size(), 1u);
    EXPECT_EQ(meter.AlarmOf(Condition::Stale).State(), AlarmState::ActiveUnacknowledged);
    ASSERT_EQ(meter.SetOff(100, true).size(), 1u);
    const auto shelved = meter.Shelve(Condition::Off, 110, 200, "piotr", "service");
    ASSERT_TRUE(shelved.has_value());
    EXPECT_EQ(shelved->by, "piotr");
    EXPECT_TRUE(meter.Tick(199).empty());
    const auto back = meter.Tick(200);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].condition, Condition::Off);
    EXPECT_EQ(back[0].state, AlarmState::ActiveUnacknowledged);
}

TEST(JournalLine, HoldsTheFieldsInTheJournalsOrder) {
    const Transition transition{.time = kMidnight + 14 * 3600 + 30 * 60 + 5,
                                .meter = "2D1C0F8A",
                                .label = "Hall \"B\"",
                                .condition = Condition::TwaProjected,
                                .state = AlarmState::ClearedUnacknowledged,
                                .value = 5123.4,
                                .limit = exposure::kNoLimit,
                                .by = "",
                                .comment = "ünder"};
    const std::string line = exposure::JournalLine(transition);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    const std::vector<std::string> expected = {"time",  "meter", "label", "condition", "state",
                                               "value", "limit", "by",    "comment"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["time"], "2026-12-15T14:30:05Z");
    EXPECT_EQ(json["label"], "Hall \"B\"");
    EXPECT_EQ(json["condition"], "twa-projected");
    EXPECT_EQ(json["state"], "cleared-unacknowledged");
    EXPECT_EQ(json["value"], 5123.4);
    EXPECT_TRUE(json["limit"].is_null());
    EXPECT_EQ(json["comment"], "ünder");
}

}  // namespace

namespace {

// What the Alarms window reads back of the journal: each line as written, the times of any day
// (leap days, before 1970, the turn of a century), and nothing of a line that is not whole.
TEST(JournalLine, ReadsBackAsWritten) {
    const Seconds times[] = {kMidnight + 14 * 3600 + 30 * 60 + 5,
                             11016 * 86400 + 86399,  // 2000-02-29T23:59:59Z
                             -86400,                 // 1969-12-31T00:00:00Z
                             4107542400};            // 2100-03-01T00:00:00Z
    for (const Seconds time : times) {
        const Transition written{.time = time,
                                 .meter = "2D1C0F8A",
                                 .label = "Hall \"B\"",
                                 .condition = Condition::HighHigh,
                                 .state = AlarmState::Shelved,
                                 .value = 6000.5,
                                 .limit = exposure::kNoLimit,
                                 .by = "ann",
                                 .comment = "ünder\nrepair"};
        const std::optional<Transition> read =
            exposure::ParseJournalLine(exposure::JournalLine(written));
        ASSERT_TRUE(read.has_value()) << exposure::IsoUtcText(time);
        EXPECT_EQ(read->time, time) << exposure::IsoUtcText(time);
        EXPECT_EQ(exposure::JournalLine(*read), exposure::JournalLine(written));
    }
    const std::string whole = exposure::JournalLine(
        {.time = kMidnight, .meter = "1", .condition = Condition::Stale, .value = exposure::kNaN});
    const std::string notLines[] = {
        whole.substr(0, whole.size() - 1),  // cut short
        "",
        "[]",
        R"({"time": "2026-02-30T00:00:00Z", "meter": "1", "label": "", "condition": "high",)"
        R"( "state": "normal", "value": null, "limit": null, "by": "", "comment": ""})",
        R"({"time": "2026-02-03T00:00:00Z", "meter": "1", "label": "", "condition": "hot",)"
        R"( "state": "normal", "value": null, "limit": null, "by": "", "comment": ""})",
        R"({"time": "2026-02-03T00:00:00Z", "meter": "1", "label": "", "condition": "high",)"
        R"( "state": "normal", "value": "6", "limit": null, "by": "", "comment": ""})",
        R"({"time": "2026-02-03T00:00:00Z", "meter": "1", "label": "", "condition": "high",)"
        R"( "state": "normal", "value": null, "limit": null, "by": ""})",
    };
    for (const std::string &line : notLines) {
        EXPECT_FALSE(exposure::ParseJournalLine(line).has_value()) << line;
    }
    EXPECT_TRUE(exposure::ParseJournalLine(whole).has_value());
}

}  // namespace
