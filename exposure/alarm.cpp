// One alarm: its condition through the deadband and the delays, then the state machine's table.
// The deadband keeps a value chattering around the limit from clearing and raising again (a
// high clears only below limit − deadband, a low only above limit + deadband); the on-delay and
// the off-delay ask the raw condition to hold that long before the alarm takes it.
#include "exposure/exposure.h"

#include <cmath>

namespace exposure {

bool Alarm::Value(Seconds time, double value) {
    if (std::isnan(value)) return false;
    const double limit = limits_.limit;
    if (limits_.below) {
        const bool under = value < limit;
        const bool clearOver = value > limit + limits_.deadband;
        return Debounced(time, under, clearOver);
    }
    const bool over = value > limit;
    const bool clearUnder = value < limit - limits_.deadband;
    return Debounced(time, over, clearUnder);
}

bool Alarm::Input(Seconds time, bool raw) {
    return Debounced(time, raw, !raw);
}

bool Alarm::Debounced(Seconds time, bool rawOn, bool rawOff) {
    const bool towardChange = active_ ? rawOff : rawOn;
    if (!towardChange) {
        pendingSince_.reset();
        return false;
    }
    if (!pendingSince_) pendingSince_ = time;
    const double delay = active_ ? limits_.offDelaySeconds : limits_.onDelaySeconds;
    if (static_cast<double>(time - *pendingSince_) < delay) return false;
    pendingSince_.reset();
    active_ = !active_;
    const auto row = FindAlarmRow(
        state_, active_ ? AlarmEvent::ConditionTrue : AlarmEvent::ConditionFalse, active_);
    if (!row) return false;
    state_ = row->to;
    return row->journal;
}

bool Alarm::Step(AlarmEvent event) {
    const auto row = FindAlarmRow(state_, event, active_);
    if (!row) return false;
    state_ = row->to;
    if (state_ != AlarmState::Shelved) shelvedUntil_.reset();
    return true;
}

bool Alarm::Apply(AlarmEvent event) {
    return event != AlarmEvent::Shelve && Step(event);
}

bool Alarm::Shelve(Seconds until) {
    if (!Step(AlarmEvent::Shelve)) return false;
    shelvedUntil_ = until;
    return true;
}

bool Alarm::Expire(Seconds now) {
    if (state_ != AlarmState::Shelved || !shelvedUntil_ || now < *shelvedUntil_) return false;
    return Step(AlarmEvent::ShelfExpired);
}

}  // namespace exposure
