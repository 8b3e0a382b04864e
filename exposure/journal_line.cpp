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

}  // namespace exposure
