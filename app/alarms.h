// Each meter's alarms and exposure (the exposure library's MeterAlarms), fed with every new
// record, the meter's staleness and its measuring switch; every transition goes to the journal
// "GKM72 alarms.log", the event log and stderr, and the main panel's status line counts them.
#pragma once

#include "app/record_decoding.h"
#include "exposure/exposure.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads "GKM72 alarms.kfg" beside the station settings (absent: the defaults; each line not
// taken named in the event log) and finds the journal beside the configuration.
void Fun_StartAlarms(void);
// Ends them at shutdown: every meter's alarms forgotten, the status line's part emptied (the
// journal has said every transition already).
void Fun_StopAlarms(void);
// A new record of meter `index` (the device list's).
void Fun_AlarmsTakeRecord(int index, const MeterRecordFields &fields);
// Each tick: staleness and shelves that expire, `now` on Timer()'s clock.
void Fun_AlarmsTick(double now);
// The meter's alarms; null before its first record, or while its gas is unknown.
const exposure::MeterAlarms *Fun_MeterAlarmsOf(int index);
// What the preview and the overview show of a meter's alarms: its most urgent condition's state
// in words (never its colour alone), the colour that goes with it, and its exposure so far.
struct MeterAlarmView {
    exposure::AlarmState state = exposure::AlarmState::Normal;
    int rank = 0;            // 0 the most urgent (active and unacknowledged) .. 5 normal
    std::string stateText;   // "high active-unacknowledged", "normal", ...
    int color = 0;           // 0xRRGGBB for the state's text
    std::string stel;        // the current 15-minute average, "412.3 ppm"; "" outside the window
    std::string twa;         // the running TWA by the gas's basis
    std::string projection;  // "8-h limit reached at 14:30", ...
    bool operator==(const MeterAlarmView &) const = default;
};
// The view of meter `index`; nothing before its alarms exist.
std::optional<MeterAlarmView> Fun_MeterAlarmView(int index);
// Who else hears of each transition, after the journal: publishing puts it on the broker, the
// Alarms window in its journal. Each is told meter `index` (the device list's) and the
// transition, its time in UTC; an empty listener is nobody. The alarms do not know who listens,
// so that they run alike with publishing on or off and the window open or never opened.
enum class AlarmHearer {
    Broker,
    Window,
};
using AlarmListener = std::function<void(int index, const exposure::Transition &transition)>;
void Fun_SetAlarmListener(AlarmHearer hearer, AlarmListener listener);
// Acknowledges every unacknowledged condition of the meter with short serial `meter`, by `by`
// with `comment`, each journalled and told as any transition: how many were acknowledged, or -1
// with the reason in *why when the meter is unknown or has nothing to acknowledge.
int Fun_AcknowledgeMeterAlarms(const std::string &meter, const std::string &by,
                               const std::string &comment, std::string *why);
// Shelves condition `condition` of the meter with short serial `meter` for `minutes`, by `by`
// with `comment`, journalled and told as any transition (its shelf ends on the tick when the
// time has come): 0, or -1 with the reason in *why.
int Fun_ShelveMeterAlarm(const std::string &meter, exposure::Condition condition, double minutes,
                         const std::string &by, const std::string &comment, std::string *why);
// The journal's path ("" before the start).
std::string Fun_AlarmJournalPath(void);

// One condition of a meter that is not normal (active, latched, shelved or out of service), as
// the Alarms window lists it.
struct ActiveAlarm {
    int index = -1;  // the device list's
    std::string meter;
    std::string label;
    exposure::Condition condition = exposure::Condition::High;
    exposure::AlarmState state = exposure::AlarmState::Normal;
    int rank = 0;                   // as MeterAlarmView's: 0 the most urgent
    double value = exposure::kNaN;  // at its last transition; NaN: none
    double limit = exposure::kNoLimit;
    exposure::Seconds since = 0;                    // its last transition, UTC
    std::optional<exposure::Seconds> shelvedUntil;  // UTC
};
// Every condition of every meter that is not normal, the most urgent first, then the longest in
// its state.
std::vector<ActiveAlarm> Fun_ActiveAlarms(void);
// Whether any condition waits for an acknowledgement (active or cleared, unacknowledged).
bool Fun_AnyAlarmUnacknowledged(void);
// A transition in words, as the event log and the Alarms window say it, after `time` (the
// caller's form of its time): meter, label, condition, state, value, limit, by and comment.
std::string Fun_TransitionText(const exposure::Transition &transition, const std::string &time);
