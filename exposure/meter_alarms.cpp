// One meter's alarms: its exposure fed with each record, and every condition evaluated from
// the record and the exposure, each transition returned for the journal, the event log and
// the broker.
#include "exposure/exposure.h"

#include <algorithm>
#include <cmath>

namespace exposure {
namespace {

std::size_t Index(Condition condition) {
    return static_cast<std::size_t>(condition);
}

ConditionLimits ValueLimits(double limit, double deadbandPercent, double onDelay, double offDelay,
                            bool below = false) {
    const double deadband = std::isfinite(limit) ? std::fabs(limit) * deadbandPercent / 100.0 : 0.0;
    return {.limit = limit,
            .below = below,
            .deadband = deadband,
            .onDelaySeconds = onDelay,
            .offDelaySeconds = offDelay};
}

}  // namespace

const char *ConditionName(Condition condition) {
    switch (condition) {
    case Condition::High: return "high";
    case Condition::HighHigh: return "high-high";
    case Condition::Low: return "low";
    case Condition::Stel: return "stel";
    case Condition::Twa: return "twa";
    case Condition::TwaProjected: return "twa-projected";
    case Condition::Stale: return "stale";
    case Condition::Off: return "off";
    }
    return "";
}

MeterAlarms::MeterAlarms(std::string meter, std::string label, const MeterAlarmLimits &limits,
                         Seconds gapSeconds)
    : meter_(std::move(meter)), label_(std::move(label)), limits_(limits),
      exposure_({.limits = limits.limits,
                 .shift = limits.shift,
                 .gapSeconds = gapSeconds,
                 .fixedHoldSeconds = std::nullopt},
                nullptr) {
    const double band = limits.deadbandPercent;
    const double on = limits.onDelaySeconds;
    const double off = limits.offDelaySeconds;
    alarms_[Index(Condition::High)].SetLimits(ValueLimits(limits.high, band, on, off));
    alarms_[Index(Condition::HighHigh)].SetLimits(ValueLimits(limits.highHigh, band, on, off));
    alarms_[Index(Condition::Low)].SetLimits(ValueLimits(limits.low, band, on, off, true));
    alarms_[Index(Condition::Stel)].SetLimits(ValueLimits(limits.limits.stelPpm, band, on, off));
    alarms_[Index(Condition::Twa)].SetLimits(ValueLimits(limits.limits.twaPpm, band, on, off));
    alarms_[Index(Condition::TwaProjected)].SetLimits(
        ValueLimits(limits.limits.twaPpm, 0.0, on, off));
}

const Alarm &MeterAlarms::AlarmOf(Condition condition) const {
    return alarms_[Index(condition)];
}

Transition MeterAlarms::Made(Condition condition, Seconds time, double value, std::string by,
                             std::string comment) const {
    const Alarm &alarm = alarms_[Index(condition)];
    return Transition{.time = time,
                      .meter = meter_,
                      .label = label_,
                      .condition = condition,
                      .state = alarm.State(),
                      .value = value,
                      .limit = alarm.Limits().limit,
                      .by = std::move(by),
                      .comment = std::move(comment)};
}

std::vector<Transition> MeterAlarms::Record(Seconds time, std::span<const double> samples) {
    std::vector<Transition> made;
    // A record the exposure leaves out (not after the one before) still has its values judged:
    // a second record within a second that is over the limit is over it.
    exposure_.Feed(time, samples);
    double greatest = kNaN;
    double least = kNaN;
    for (const double sample : samples) {
        if (std::isnan(sample)) continue;
        if (!(greatest >= sample)) greatest = sample;
        if (!(least <= sample)) least = sample;
    }
    const WindowFigures &figures = exposure_.Current();
    const bool inWindow = exposure_.InWindow();
    const double stel = inWindow ? figures.stelNowPpm : kNaN;
    const double twa = inWindow ? figures.TwaPpm(limits_.limits.basis) : kNaN;
    const auto evaluate = [&](Condition condition, double value) {
        Alarm &alarm = alarms_[Index(condition)];
        if (alarm.Value(time, value)) made.push_back(Made(condition, time, value));
    };
    evaluate(Condition::High, greatest);
    evaluate(Condition::HighHigh, greatest);
    if (std::isfinite(limits_.low)) evaluate(Condition::Low, least);
    evaluate(Condition::Stel, stel);
    evaluate(Condition::Twa, twa);
    Alarm &projected = alarms_[Index(Condition::TwaProjected)];
    if (projected.Input(time, !std::isnan(exposure_.ProjectedReach()))) {
        made.push_back(Made(Condition::TwaProjected, time, stel));
    }
    return made;
}

std::vector<Transition> MeterAlarms::SetStale(Seconds time, bool stale) {
    std::vector<Transition> made;
    Alarm &alarm = alarms_[Index(Condition::Stale)];
    if (alarm.Input(time, stale)) made.push_back(Made(Condition::Stale, time, kNaN));
    return made;
}

std::vector<Transition> MeterAlarms::SetOff(Seconds time, bool off) {
    std::vector<Transition> made;
    Alarm &alarm = alarms_[Index(Condition::Off)];
    if (alarm.Input(time, off)) made.push_back(Made(Condition::Off, time, kNaN));
    return made;
}

std::optional<Transition> MeterAlarms::Acknowledge(Condition condition, Seconds time,
                                                   const std::string &by,
                                                   const std::string &comment) {
    Alarm &alarm = alarms_[Index(condition)];
    if (!alarm.Apply(AlarmEvent::Acknowledge)) return std::nullopt;
    return Made(condition, time, kNaN, by, comment);
}

std::optional<Transition> MeterAlarms::Shelve(Condition condition, Seconds time, Seconds until,
                                              const std::string &by, const std::string &comment) {
    Alarm &alarm = alarms_[Index(condition)];
    if (!alarm.Shelve(until)) return std::nullopt;
    return Made(condition, time, kNaN, by, comment);
}

std::optional<Transition> MeterAlarms::Unshelve(Condition condition, Seconds time,
                                                const std::string &by, const std::string &comment) {
    Alarm &alarm = alarms_[Index(condition)];
    if (!alarm.Apply(AlarmEvent::Unshelve)) return std::nullopt;
    return Made(condition, time, kNaN, by, comment);
}

std::optional<Transition> MeterAlarms::SetInService(Condition condition, Seconds time,
                                                    bool inService, const std::string &by,
                                                    const std::string &comment) {
    Alarm &alarm = alarms_[Index(condition)];
    if (!alarm.Apply(inService ? AlarmEvent::ReturnToService : AlarmEvent::RemoveFromService)) {
        return std::nullopt;
    }
    return Made(condition, time, kNaN, by, comment);
}

std::vector<Transition> MeterAlarms::Tick(Seconds now) {
    std::vector<Transition> made;
    for (int i = 0; i < kConditionCount; ++i) {
        if (alarms_[i].Expire(now)) {
            made.push_back(Made(static_cast<Condition>(i), now, kNaN));
        }
    }
    return made;
}

}  // namespace exposure
