// The alarms of every meter. The settings ("GKM72 alarms.kfg", beside the station settings) are
// read once at the start; each meter gets its MeterAlarms at its first record, by its gas (the
// record's status flags, or the gas the settings give the meter) and its label. Times go in as
// local wall-clock seconds, so that a shift's HH:MM are the station's; the journal and the
// event log say them in UTC again.
//
// The journal is append-only JSON Lines: each line goes in one write of the whole line with its
// line feed, to a file opened for appending, so that a line is either whole or absent whatever
// kills the program, and nothing waits in a buffer. It is never rotated: it is the record of
// who was told what and when. A write that fails is said once (status line and event log), and
// its recovery too; polling goes on either way.
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/device_list.h"
#include "app/event_log.h"
#include "app/meter_status.h"
#include "app/one_decimal.h"
#include "app/record_time.h"
#include "app/setting_lines.h"
#include "app/staleness.h"
#include "app/station_settings.h"
#include "app/station_status.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kSettingsFileName = "GKM72 alarms.kfg";
constexpr std::string_view kJournalFileName = "GKM72 alarms.log";

struct MeterState {
    std::unique_ptr<exposure::MeterAlarms> alarms;
    // Each condition's last transition (UTC): since when it is in its state, and its figures
    // (the value the last one that had a value).
    std::array<exposure::Transition, exposure::kConditionCount> last;
    std::optional<exposure::Gas> gas;  // the gas its alarms were made for
    double lastRecordAt = -1.0;        // Timer(); -1: none yet
    bool unknownGasSaid = false;
};

struct Alarms {
    bool started = false;
    exposure::AlarmSettings settings;
    std::string journalPath;
    std::string journalFault;  // why the last write failed; "" while it writes
    // The local clock's lead on UTC, taken at the start and each tick rather than per record.
    long offset = 0;
    std::array<MeterState, kDeviceListSize> meters;
};

// Outside the state, since a start (which empties the state) must not forget who listens.
std::array<AlarmListener, 2> &Listeners() {
    static std::array<AlarmListener, 2> listeners;
    return listeners;
}

Alarms &State() {
    static Alarms state;
    return state;
}

// The whole settings text, or "" when the file is absent or not one to read (said then).
std::string ReadSettingsText(const std::string &path) {
    platform::UniqueFile file(OpenSettingsFile(path.c_str()));
    if (!file.IsOpen()) {
        Fun_SayIgnoredSettingsFile(path.c_str());
        return {};
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (long got = 0; (got = ReadFile(file.Handle(), chunk.data(), chunk.size())) > 0;) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
}

std::optional<exposure::Gas> GasOfRecord(unsigned char statusFlags) {
    switch (meter_status::GasOf(statusFlags)) {
    case 0: return exposure::Gas::Co2;
    case 1: return exposure::Gas::N2o;
    default: return std::nullopt;
    }
}

// A value or limit as the program writes numbers (one decimal, OneDecimalText), with its unit;
// "" for one that is no number or no limit.
std::string Ppm(double value) {
    if (!std::isfinite(value)) return {};
    return OneDecimalText(value) + " ppm";
}

// The same for the event log, where an absent figure is said.
std::string OneFigure(double value) {
    const std::string text = Ppm(value);
    return text.empty() ? "none" : text;
}

void ShowStatus(const Alarms &state) {
    int alarms = 0;
    int unacknowledged = 0;
    for (const MeterState &meter : state.meters) {
        if (!meter.alarms) continue;
        for (int condition = 0; condition < exposure::kConditionCount; ++condition) {
            switch (meter.alarms->AlarmOf(static_cast<exposure::Condition>(condition)).State()) {
            case exposure::AlarmState::ActiveUnacknowledged:
            case exposure::AlarmState::ClearedUnacknowledged:
                ++unacknowledged;
                ++alarms;
                break;
            case exposure::AlarmState::ActiveAcknowledged: ++alarms; break;
            default: break;
            }
        }
    }
    std::string text;
    if (alarms > 0) {
        text = std::to_string(alarms) + (alarms == 1 ? " alarm, " : " alarms, ") +
               std::to_string(unacknowledged) + " unacknowledged";
    }
    if (!state.journalFault.empty()) {
        if (!text.empty()) text += ", ";
        text += "alarm journal not written: " + state.journalFault;
    }
    Fun_SetAlarmStatus(text.c_str());
}

void WriteJournal(Alarms &state, const std::string &line) {
    platform::UniqueFile file(state.journalPath.c_str(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    const bool written = file.IsOpen() && WriteFile(file.Handle(), line + "\n") >= 0;
    if (written) {
        if (!state.journalFault.empty()) {
            Fun_LogEvent("alarm journal %s written again", MapPath(state.journalPath).c_str());
            state.journalFault.clear();
        }
        return;
    }
    if (state.journalFault.empty()) {
        state.journalFault = GetLastFileErrorText();
        if (state.journalFault.empty()) state.journalFault = "cannot be written";
        Fun_LogEvent("alarm journal %s not written: %s; alarms go on in the event log",
                     MapPath(state.journalPath).c_str(), state.journalFault.c_str());
    }
}

// Each transition: the journal (its time in UTC), the event log and stderr.
void Tell(Alarms &state, int index, std::vector<exposure::Transition> transitions, long offset) {
    if (transitions.empty()) return;
    for (exposure::Transition &transition : transitions) {
        transition.time -= offset;
        WriteJournal(state, exposure::JournalLine(transition));
        exposure::Transition &last = state.meters[static_cast<std::size_t>(index)]
                                         .last[static_cast<std::size_t>(transition.condition)];
        // An operator's act or a shelf's end brings no value: the last one measured stays.
        const double value = std::isnan(transition.value) ? last.value : transition.value;
        last = transition;
        last.value = value;
        const std::string text =
            "alarm: " + Fun_TransitionText(transition, exposure::IsoUtcText(transition.time));
        Fun_LogEvent("%s", text.c_str());
        for (const AlarmListener &listener : Listeners()) {
            if (listener) listener(index, transition);
        }
    }
    ShowStatus(state);
}

// The meter's alarms for the gas of its record, made (or made again when its gas changed).
exposure::MeterAlarms *AlarmsFor(Alarms &state, int index, const MeterRecordFields &fields) {
    MeterState &meter = state.meters[static_cast<std::size_t>(index)];
    const std::string serial = DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber;
    std::optional<exposure::Gas> gas = GasOfRecord(fields.StatusFlags);
    if (const auto own = state.settings.meters.find(serial);
        own != state.settings.meters.end() && own->second.gas) {
        gas = own->second.gas;
    }
    if (!gas) {
        if (!meter.unknownGasSaid) {
            Fun_LogEvent("alarms: meter %s reports an unknown gas; it has no alarms unless "
                         "GKM72 alarms.kfg gives it a gas",
                         serial.c_str());
            meter.unknownGasSaid = true;
        }
        return nullptr;
    }
    if (!meter.alarms || meter.gas != gas) {
        meter.alarms = std::make_unique<exposure::MeterAlarms>(
            serial, Fun_ListedLabel(index),
            exposure::ResolveAlarmLimits(state.settings, serial, *gas));
        meter.gas = gas;
    }
    return meter.alarms.get();
}

// The states from the most urgent down; a meter shows its most urgent condition.
constexpr exposure::AlarmState kByUrgency[] = {
    exposure::AlarmState::ActiveUnacknowledged,  exposure::AlarmState::ActiveAcknowledged,
    exposure::AlarmState::ClearedUnacknowledged, exposure::AlarmState::Shelved,
    exposure::AlarmState::OutOfService,          exposure::AlarmState::Normal,
};
constexpr int kStateColors[] = {0xC00000, 0xA04000, 0x906000, 0x505050, 0x505050, 0x006000};

int RankOf(exposure::AlarmState state) {
    for (int rank = 0; rank < static_cast<int>(std::size(kByUrgency)); ++rank) {
        if (kByUrgency[rank] == state) return rank;
    }
    return static_cast<int>(std::size(kByUrgency)) - 1;
}

// The device list's index of the meter with short serial `meter` whose alarms exist, or -1.
int IndexOfMeter(const Alarms &state, const std::string &meter) {
    for (int index = 0; state.started && index < kDeviceListSize; ++index) {
        if (state.meters[static_cast<std::size_t>(index)].alarms &&
            DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber == meter) {
            return index;
        }
    }
    return -1;
}

}  // namespace

void Fun_StartAlarms(void) {
    Alarms &state = State();
    Fun_StopAlarms();  // a start begins with no meter
    const std::string path = Fun_BesideConfiguration(kSettingsFileName);
    const exposure::ParsedAlarmSettings parsed =
        exposure::ParseAlarmSettings(ReadSettingsText(path));
    for (const std::string &complaint : parsed.complaints) {
        Fun_LogEvent("%s %s", MapPath(path.c_str()).c_str(), complaint.c_str());
    }
    state.settings = parsed.settings;
    state.journalPath = Fun_BesideConfiguration(kJournalFileName);
    state.offset = LocalUtcOffsetSeconds();
    state.started = true;
}

void Fun_StopAlarms(void) {
    State() = Alarms{};
    Fun_SetAlarmStatus("");
}

void Fun_AlarmsTakeRecord(int index, const MeterRecordFields &fields) {
    Alarms &state = State();
    if (!state.started || index < 0 || index >= kDeviceListSize) return;
    exposure::MeterAlarms *alarms = AlarmsFor(state, index, fields);
    if (alarms == nullptr) return;
    state.meters[static_cast<std::size_t>(index)].lastRecordAt = Timer();
    const long offset = state.offset;
    const auto time =
        static_cast<exposure::Seconds>(std::floor(Fun_RecordUtcSeconds(fields.TimeDataCode))) +
        offset;
    std::vector<exposure::Transition> made = alarms->SetStale(time, false);
    const bool off = !meter_status::Measuring(fields.StatusFlags);
    for (exposure::Transition &transition : alarms->SetOff(time, off)) {
        made.push_back(std::move(transition));
    }
    // A meter switched off measures nothing: its values are neither judged nor counted.
    if (!off) {
        std::array<double, kSamplesPerRecord> samples{};
        for (int k = 0; k < kSamplesPerRecord; ++k) {
            samples[static_cast<std::size_t>(k)] = fields.SampleValue[k];
        }
        for (exposure::Transition &transition : alarms->Record(time, samples)) {
            made.push_back(std::move(transition));
        }
    }
    Tell(state, index, std::move(made), offset);
}

void Fun_AlarmsTick(double now) {
    Alarms &state = State();
    if (!state.started) return;
    const long offset = state.offset = LocalUtcOffsetSeconds();
    const auto wallNow = static_cast<exposure::Seconds>(std::floor(UtcSecondsNow())) + offset;
    for (int index = 0; index < kDeviceListSize; ++index) {
        MeterState &meter = state.meters[static_cast<std::size_t>(index)];
        if (!meter.alarms) continue;
        std::vector<exposure::Transition> made =
            meter.alarms->SetStale(wallNow, Fun_IsStale(meter.lastRecordAt, now));
        for (exposure::Transition &transition : meter.alarms->Tick(wallNow)) {
            made.push_back(std::move(transition));
        }
        Tell(state, index, std::move(made), offset);
    }
}

void Fun_SetAlarmListener(AlarmHearer hearer, AlarmListener listener) {
    Listeners()[static_cast<std::size_t>(hearer)] = std::move(listener);
}

int Fun_AcknowledgeMeterAlarms(const std::string &meter, const std::string &by,
                               const std::string &comment, std::string *why) {
    Alarms &state = State();
    for (int index = 0; state.started && index < kDeviceListSize; ++index) {
        MeterState &own = state.meters[static_cast<std::size_t>(index)];
        if (!own.alarms || DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber != meter) {
            continue;
        }
        const long offset = state.offset;
        const auto time = static_cast<exposure::Seconds>(std::floor(UtcSecondsNow())) + offset;
        std::vector<exposure::Transition> made;
        for (int condition = 0; condition < exposure::kConditionCount; ++condition) {
            const auto which = static_cast<exposure::Condition>(condition);
            const exposure::AlarmState now = own.alarms->AlarmOf(which).State();
            if (now != exposure::AlarmState::ActiveUnacknowledged &&
                now != exposure::AlarmState::ClearedUnacknowledged) {
                continue;
            }
            if (auto transition = own.alarms->Acknowledge(which, time, by, comment)) {
                made.push_back(std::move(*transition));
            }
        }
        const int acknowledged = static_cast<int>(made.size());
        Tell(state, index, std::move(made), offset);
        if (acknowledged == 0) *why = "meter " + meter + " has no unacknowledged alarm";
        return acknowledged > 0 ? acknowledged : -1;
    }
    *why = "meter " + meter + " has no alarms here";
    return -1;
}

const exposure::MeterAlarms *Fun_MeterAlarmsOf(int index) {
    if (index < 0 || index >= kDeviceListSize) return nullptr;
    return State().meters[static_cast<std::size_t>(index)].alarms.get();
}

std::optional<MeterAlarmView> Fun_MeterAlarmView(int index) {
    const exposure::MeterAlarms *alarms = Fun_MeterAlarmsOf(index);
    if (alarms == nullptr) return std::nullopt;
    MeterAlarmView view;
    view.rank = RankOf(exposure::AlarmState::Normal);
    int others = 0;
    const exposure::Condition *shown = nullptr;
    static constexpr exposure::Condition kConditions[] = {
        exposure::Condition::HighHigh, exposure::Condition::High, exposure::Condition::Low,
        exposure::Condition::Stel,     exposure::Condition::Twa,  exposure::Condition::TwaProjected,
        exposure::Condition::Stale,    exposure::Condition::Off,
    };
    for (const exposure::Condition &condition : kConditions) {
        const int rank = RankOf(alarms->AlarmOf(condition).State());
        if (rank == RankOf(exposure::AlarmState::Normal)) continue;
        if (shown != nullptr) ++others;
        if (shown == nullptr || rank < view.rank) {
            view.rank = rank;
            shown = &condition;
        }
    }
    view.state = kByUrgency[view.rank];
    view.color = kStateColors[view.rank];
    view.stateText = shown == nullptr ? std::string(exposure::AlarmStateName(view.state))
                                      : std::string(exposure::ConditionName(*shown)) + " " +
                                            exposure::AlarmStateName(view.state);
    if (others > 0) view.stateText += " (and " + std::to_string(others) + " more)";

    const exposure::MeterExposure &exposure = alarms->Exposure();
    if (!exposure.InWindow()) return view;
    const exposure::WindowFigures &figures = exposure.Current();
    const exposure::TwaBasis basis = alarms->AlarmLimits().limits.basis;
    view.stel = Ppm(figures.stelNowPpm);
    view.twa = Ppm(figures.TwaPpm(basis));
    if (!view.twa.empty()) {
        view.twa += basis == exposure::TwaBasis::EightHours ? " (8-h TWA)" : " (time exposed)";
    }
    // Times inside are the station's wall clock: their HH:MM are the local ones.
    const double reach = exposure.ProjectedReach();
    if (!std::isnan(figures.limitReachedAt)) {
        view.projection =
            "8-h limit reached at " +
            exposure::MinuteText(static_cast<exposure::Seconds>(figures.limitReachedAt));
    } else if (!std::isnan(reach)) {
        view.projection = "at this rate the 8-h limit is reached at " +
                          exposure::MinuteText(static_cast<exposure::Seconds>(reach));
    } else if (std::isfinite(alarms->AlarmLimits().limits.twaPpm)) {
        view.projection =
            "8-h limit not reached before " + exposure::MinuteText(figures.window.end);
    }
    return view;
}

std::string Fun_AlarmJournalPath(void) {
    return State().journalPath;
}

int Fun_ShelveMeterAlarm(const std::string &meter, exposure::Condition condition, double minutes,
                         const std::string &by, const std::string &comment, std::string *why) {
    Alarms &state = State();
    if (!(minutes > 0.0)) {
        *why = "a shelf needs a time of more than 0 minutes";
        return -1;
    }
    const int index = IndexOfMeter(state, meter);
    if (index < 0) {
        *why = "meter " + meter + " has no alarms here";
        return -1;
    }
    const long offset = state.offset;
    const auto time = static_cast<exposure::Seconds>(std::floor(UtcSecondsNow())) + offset;
    const auto until = time + static_cast<exposure::Seconds>(std::llround(minutes * 60.0));
    std::optional<exposure::Transition> made =
        state.meters[static_cast<std::size_t>(index)].alarms->Shelve(condition, time, until, by,
                                                                     comment);
    if (!made) {
        *why = "meter " + meter + "'s " + exposure::ConditionName(condition) +
               " alarm cannot be shelved now";
        return -1;
    }
    std::vector<exposure::Transition> transitions;
    transitions.push_back(std::move(*made));
    Tell(state, index, std::move(transitions), offset);
    return 0;
}

std::vector<ActiveAlarm> Fun_ActiveAlarms(void) {
    const Alarms &state = State();
    std::vector<ActiveAlarm> active;
    for (int index = 0; index < kDeviceListSize; ++index) {
        const MeterState &meter = state.meters[static_cast<std::size_t>(index)];
        if (!meter.alarms) continue;
        for (int condition = 0; condition < exposure::kConditionCount; ++condition) {
            const auto which = static_cast<exposure::Condition>(condition);
            const exposure::Alarm &alarm = meter.alarms->AlarmOf(which);
            if (alarm.State() == exposure::AlarmState::Normal) continue;
            const exposure::Transition &last = meter.last[static_cast<std::size_t>(condition)];
            ActiveAlarm row;
            row.index = index;
            row.meter = DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber;
            row.label = Fun_ListedLabel(index);
            row.condition = which;
            row.state = alarm.State();
            row.rank = RankOf(row.state);
            row.value = last.value;
            row.limit = last.limit;
            row.since = last.time;
            if (const auto until = alarm.ShelvedUntil();
                until && row.state == exposure::AlarmState::Shelved) {
                row.shelvedUntil = *until - state.offset;
            }
            active.push_back(std::move(row));
        }
    }
    std::stable_sort(active.begin(), active.end(), [](const ActiveAlarm &a, const ActiveAlarm &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.since < b.since;
    });
    return active;
}

bool Fun_AnyAlarmUnacknowledged(void) {
    for (const MeterState &meter : State().meters) {
        if (!meter.alarms) continue;
        for (int condition = 0; condition < exposure::kConditionCount; ++condition) {
            const exposure::AlarmState now =
                meter.alarms->AlarmOf(static_cast<exposure::Condition>(condition)).State();
            if (now == exposure::AlarmState::ActiveUnacknowledged ||
                now == exposure::AlarmState::ClearedUnacknowledged) {
                return true;
            }
        }
    }
    return false;
}

std::string Fun_TransitionText(const exposure::Transition &transition, const std::string &time) {
    std::string text = time + " meter " + transition.meter + " \"" + transition.label + "\" " +
                       exposure::ConditionName(transition.condition) + " " +
                       exposure::AlarmStateName(transition.state) + ", value " +
                       OneFigure(transition.value) + ", limit " + OneFigure(transition.limit);
    if (!transition.by.empty()) text += ", by " + transition.by;
    if (!transition.comment.empty()) text += ": " + transition.comment;
    return text;
}
