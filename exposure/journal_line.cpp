// One line of the alarm journal, "GKM72 alarms.log": a JSON object per transition, its fields
// always the same and in the same order, so that a reader (or grep) finds them where it looks.
#include "exposure/exposure.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace exposure {

std::string JournalLine(const Transition &transition) {
    nlohmann::ordered_json line;
    line["time"] = IsoUtcText(transition.time);
    line["meter"] = transition.meter;
    line["label"] = transition.label;
    line["condition"] = ConditionName(transition.condition);
    line["state"] = AlarmStateName(transition.state);
    line["value"] = std::isfinite(transition.value) ? nlohmann::ordered_json(transition.value)
                                                    : nlohmann::ordered_json(nullptr);
    line["limit"] = std::isfinite(transition.limit) ? nlohmann::ordered_json(transition.limit)
                                                    : nlohmann::ordered_json(nullptr);
    line["by"] = transition.by;
    line["comment"] = transition.comment;
    // A label or comment that is not UTF-8 is replaced where it is wrong, not refused: the
    // transition still goes in.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

template <typename Named>
std::optional<Named> ByName(const nlohmann::json &field, int count, const char *(*nameOf)(Named)) {
    if (!field.is_string()) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const auto which = static_cast<Named>(i);
        if (field.get_ref<const std::string &>() == nameOf(which)) return which;
    }
    return std::nullopt;
}

// A number, or `absent` for null; nothing for anything else.
std::optional<double> Figure(const nlohmann::json &field, double absent) {
    if (field.is_null()) return absent;
    if (!field.is_number()) return std::nullopt;
    return field.get<double>();
}

constexpr int kStateCount = static_cast<int>(AlarmState::OutOfService) + 1;

}  // namespace

std::optional<Transition> ParseJournalLine(std::string_view line) {
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    for (const char *key :
         {"time", "meter", "label", "condition", "state", "value", "limit", "by", "comment"}) {
        if (!json.contains(key)) return std::nullopt;
    }
    const auto text = [&json](const char *key) -> const std::string * {
        const nlohmann::json &field = json[key];
        return field.is_string() ? &field.get_ref<const std::string &>() : nullptr;
    };
    const std::string *time = text("time");
    const std::string *meter = text("meter");
    const std::string *label = text("label");
    const std::string *by = text("by");
    const std::string *comment = text("comment");
    if (time == nullptr || meter == nullptr || label == nullptr || by == nullptr ||
        comment == nullptr) {
        return std::nullopt;
    }
    const std::optional<Seconds> when = IsoUtcTime(*time);
    const auto condition = ByName(json["condition"], kConditionCount, &ConditionName);
    const auto state = ByName(json["state"], kStateCount, &AlarmStateName);
    const auto value = Figure(json["value"], kNaN);
    const auto limit = Figure(json["limit"], kNoLimit);
    if (!when || !condition || !state || !value || !limit) return std::nullopt;
    return Transition{*when, *meter, *label, *condition, *state, *value, *limit, *by, *comment};
}

}  // namespace exposure
