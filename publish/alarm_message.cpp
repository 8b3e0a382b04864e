// The JSON of a meter's alarm state (retained) and of one transition, by nlohmann-json as the
// records' messages are. A transition's fields are the journal's own line with the coordinator
// put in front, so that the two never come to say a transition differently.

#include "publish/publish.h"

#include "platform/text.h"

#include <nlohmann/json.hpp>

namespace publish {
namespace {

using Json = nlohmann::ordered_json;
using exposure::AlarmState;

// Worst first: what most needs somebody comes first.
int Urgency(AlarmState state) {
    switch (state) {
    case AlarmState::ActiveUnacknowledged: return 5;
    case AlarmState::ActiveAcknowledged: return 4;
    case AlarmState::ClearedUnacknowledged: return 3;
    case AlarmState::Shelved: return 2;
    case AlarmState::OutOfService: return 1;
    case AlarmState::Normal: return 0;
    }
    return 0;
}

std::string Dump(const Json &message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

AlarmState WorseAlarmState(AlarmState a, AlarmState b) {
    return Urgency(b) > Urgency(a) ? b : a;
}

std::string MeterAlarmMessage(const MeterAlarmFacts &facts) {
    AlarmState worst = AlarmState::Normal;
    Json conditions = Json::object();
    for (const ConditionState &condition : facts.conditions) {
        worst = WorseAlarmState(worst, condition.state);
        if (condition.state != AlarmState::Normal) {
            conditions[exposure::ConditionName(condition.condition)] =
                exposure::AlarmStateName(condition.state);
        }
    }
    Json message;
    message["coordinator"] = TextAsUtf8(facts.coordinatorSerial);
    message["meter"] = TextAsUtf8(facts.meterShortSerial);
    message["label"] = TextAsUtf8(facts.label);
    message["gas"] = TextAsUtf8(facts.gas);
    message["state"] = exposure::AlarmStateName(worst);
    message["conditions"] = std::move(conditions);
    message["time"] = IsoUtcText(facts.time);
    return Dump(message);
}

std::string AlarmEventMessage(std::string_view coordinatorSerial,
                              const exposure::Transition &transition) {
    Json message;
    message["coordinator"] = TextAsUtf8(coordinatorSerial);
    // A label from the maker's files is in its code page: made UTF-8 as in the state message.
    exposure::Transition inUtf8 = transition;
    inUtf8.label = TextAsUtf8(transition.label);
    // The journal's line is the program's own JSON, so it always parses.
    const Json line = Json::parse(exposure::JournalLine(inUtf8));
    for (const auto &[key, value] : line.items()) {
        message[key] = value;
    }
    return Dump(message);
}

}  // namespace publish
