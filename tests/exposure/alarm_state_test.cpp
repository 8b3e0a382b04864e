// The alarm state machine as a table of cases: each case is a run of steps on one alarm (values
// at times, raw conditions, the operator's acts, a shelf's time) and the state after each,
// with whether the step was a transition for the journal.
#include "exposure/exposure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using exposure::Alarm;
using exposure::AlarmEvent;
using exposure::AlarmState;
using exposure::ConditionLimits;
using enum AlarmState;

enum class Act {
    Value,
    Raw,
    Event,
    ShelveUntil,
    Expire
};

struct Step {
    Act act;
    exposure::Seconds time;
    double value;  // the value, the raw condition (1/0), or the shelf's end
    AlarmState expected;
    bool journal;  // a transition worth a journal line (an operator's act: accepted)
    AlarmEvent event = AlarmEvent::Acknowledge;
};

Step V(exposure::Seconds time, double value, AlarmState expected, bool journal) {
    return {Act::Value, time, value, expected, journal};
}
Step Raw(exposure::Seconds time, bool on, AlarmState expected, bool journal) {
    return {Act::Raw, time, on ? 1.0 : 0.0, expected, journal};
}
Step Do(AlarmEvent event, AlarmState expected, bool accepted) {
    return {Act::Event, 0, 0.0, expected, accepted, event};
}
Step ShelveUntil(exposure::Seconds until, AlarmState expected, bool accepted) {
    return {Act::ShelveUntil, 0, static_cast<double>(until), expected, accepted};
}
Step ExpireAt(exposure::Seconds now, AlarmState expected, bool expired) {
    return {Act::Expire, now, 0.0, expected, expired};
}

struct Case {
    std::string name;
    ConditionLimits limits;
    std::vector<Step> steps;
};

constexpr ConditionLimits kHigh{.limit = 5000.0};
constexpr ConditionLimits kHighWithBand{.limit = 5000.0, .deadband = 250.0};
constexpr ConditionLimits kLowWithBand{.limit = 400.0, .below = true, .deadband = 20.0};
constexpr ConditionLimits kOnDelay{.limit = 5000.0, .onDelaySeconds = 60.0};
constexpr ConditionLimits kOffDelay{.limit = 5000.0, .offDelaySeconds = 60.0};
constexpr ConditionLimits kRaw{};

const std::vector<Case> kCases = {
    {"ChatteringWithoutDeadbandRaisesEachTime",
     kHigh,
     {V(0, 5001, ActiveUnacknowledged, true), V(10, 4999, ClearedUnacknowledged, true),
      V(20, 5001, ActiveUnacknowledged, true), V(30, 4999, ClearedUnacknowledged, true)}},
    {"ChatteringInsideTheDeadbandRaisesOnce",
     kHighWithBand,
     {V(0, 5001, ActiveUnacknowledged, true), V(10, 4999, ActiveUnacknowledged, false),
      V(20, 5010, ActiveUnacknowledged, false), V(30, 4751, ActiveUnacknowledged, false),
      V(40, 4749, ClearedUnacknowledged, true)}},
    {"AtTheLimitIsNotOverIt",
     kHigh,
     {V(0, 5000, Normal, false), V(5, 5000.1, ActiveUnacknowledged, true)}},
    {"LowClearsAboveLimitPlusDeadband",
     kLowWithBand,
     {V(0, 401, Normal, false), V(10, 399, ActiveUnacknowledged, true),
      V(20, 419, ActiveUnacknowledged, false), V(30, 421, ClearedUnacknowledged, true)}},
    {"OnDelayWantsTheConditionToHold",
     kOnDelay,
     {V(0, 6000, Normal, false), V(30, 6000, Normal, false), V(40, 4000, Normal, false),
      V(50, 6000, Normal, false), V(100, 6000, Normal, false),
      V(110, 6000, ActiveUnacknowledged, true)}},
    {"OffDelayWantsTheClearToHold",
     kOffDelay,
     {V(0, 6000, ActiveUnacknowledged, true), V(10, 4000, ActiveUnacknowledged, false),
      V(20, 6000, ActiveUnacknowledged, false), V(30, 4000, ActiveUnacknowledged, false),
      V(89, 4000, ActiveUnacknowledged, false), V(90, 4000, ClearedUnacknowledged, true)}},
    {"ClearedAlarmLatchesUntilAcknowledged",
     kHigh,
     {V(0, 6000, ActiveUnacknowledged, true), V(10, 100, ClearedUnacknowledged, true),
      V(20, 100, ClearedUnacknowledged, false), Do(AlarmEvent::Acknowledge, Normal, true),
      Do(AlarmEvent::Acknowledge, Normal, false)}},
    {"AcknowledgedWhileActiveClearsWithoutLatch",
     kHigh,
     {V(0, 6000, ActiveUnacknowledged, true), Do(AlarmEvent::Acknowledge, ActiveAcknowledged, true),
      V(10, 6000, ActiveAcknowledged, false), V(20, 100, Normal, true),
      V(30, 6000, ActiveUnacknowledged, true)}},
    {"LatchedAlarmActiveAgainIsUnacknowledged",
     kHigh,
     {V(0, 6000, ActiveUnacknowledged, true), V(10, 100, ClearedUnacknowledged, true),
      V(20, 6000, ActiveUnacknowledged, true)}},
    {"ShelfExpiresIntoTheActiveCondition",
     kHigh,
     {V(0, 6000, ActiveUnacknowledged, true), ShelveUntil(100, Shelved, true),
      V(10, 100, Shelved, false), V(20, 7000, Shelved, false), ExpireAt(99, Shelved, false),
      ExpireAt(100, ActiveUnacknowledged, true)}},
    {"ShelfExpiresIntoNormalWhenClear",
     kHigh,
     {V(0, 6000, ActiveUnacknowledged, true), ShelveUntil(100, Shelved, true),
      V(10, 100, Shelved, false), ExpireAt(100, Normal, true), ExpireAt(200, Normal, false)}},
    {"UnshelvedBeforeItsTime",
     kHigh,
     {ShelveUntil(100, Shelved, true), V(10, 6000, Shelved, false),
      Do(AlarmEvent::Unshelve, ActiveUnacknowledged, true),
      ExpireAt(100, ActiveUnacknowledged, false)}},
    {"StaleAsARawCondition",
     kRaw,
     {Raw(0, false, Normal, false), Raw(10, true, ActiveUnacknowledged, true),
      Raw(20, true, ActiveUnacknowledged, false), Raw(30, false, ClearedUnacknowledged, true),
      Do(AlarmEvent::Acknowledge, Normal, true)}},
    {"OffWhileOutOfServiceReturnsActive",
     kRaw,
     {Do(AlarmEvent::RemoveFromService, OutOfService, true), Raw(10, true, OutOfService, false),
      Do(AlarmEvent::Acknowledge, OutOfService, false), Do(AlarmEvent::Shelve, OutOfService, false),
      Do(AlarmEvent::ReturnToService, ActiveUnacknowledged, true)}},
    {"NothingToAcknowledgeOrUnshelveInNormal",
     kHigh,
     {Do(AlarmEvent::Acknowledge, Normal, false), Do(AlarmEvent::Unshelve, Normal, false),
      Do(AlarmEvent::ReturnToService, Normal, false)}},
};

class AlarmStates : public ::testing::TestWithParam<Case> {};

TEST_P(AlarmStates, FollowTheTable) {
    Alarm alarm(GetParam().limits);
    int index = 0;
    for (const Step &step : GetParam().steps) {
        bool journal = false;
        switch (step.act) {
        case Act::Value: journal = alarm.Value(step.time, step.value); break;
        case Act::Raw: journal = alarm.Input(step.time, step.value != 0.0); break;
        case Act::Event: journal = alarm.Apply(step.event); break;
        case Act::ShelveUntil:
            journal = alarm.Shelve(static_cast<exposure::Seconds>(step.value));
            break;
        case Act::Expire: journal = alarm.Expire(step.time); break;
        }
        EXPECT_EQ(exposure::AlarmStateName(alarm.State()),
                  std::string(exposure::AlarmStateName(step.expected)))
            << "step " << index;
        EXPECT_EQ(journal, step.journal) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmStates, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

}  // namespace
