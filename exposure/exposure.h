// Alarms and exposure of the gas meters: the occupational exposure limits of each gas, what a
// meter's records add up to over a shift (the 15-minute average and its maximum, the 8-hour
// TWA, the average over the time exposed, coverage), the alarm conditions with their limits,
// deadbands and delays, the alarm state machine, the settings file "GKM72 alarms.kfg" as text
// and one line of the alarm journal.
//
// The library knows no Qt, no clock and no files, so that it is tested alone and the program,
// gkm72-exposure and the history share it: every time comes in as an argument, in whole
// seconds since 1970-01-01 00:00:00 read as UTC (`Seconds`), and settings and journal lines are
// text in and text out; the caller reads and writes the files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace exposure {

// A time: whole seconds since 1970-01-01 00:00:00, read as UTC. The shift's HH:MM are of the
// same clock, so a caller that wants local shifts passes local wall-clock seconds.
using Seconds = std::int64_t;

constexpr double kNoLimit = std::numeric_limits<double>::infinity();  // a limit not set ("none")
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStelSeconds = 15.0 * 60.0;   // the short-term period
constexpr double kTwaSeconds = 8.0 * 3600.0;   // the reference period of the TWA
constexpr double kAbsentHighHighFactor = 4.0;  // high-high where the gas has no STEL: 4 × TWA

// ---------------------------------------------------------------------------------------------
// Gases and profiles
// ---------------------------------------------------------------------------------------------
enum class Gas {
    Co2,
    N2o
};
enum class Profile {
    Osha,
    Acgih,
    Eh40,
    Niosh
};
// What the TWA limit is compared with: the 8-hour TWA (Σ C·t over the window ÷ 8 h), or the
// average over the time exposed (Σ C·t ÷ Σ t, NIOSH's rule for nitrous oxide).
enum class TwaBasis {
    EightHours,
    TimeExposed
};

struct Limits {
    double twaPpm = kNoLimit;
    double stelPpm = kNoLimit;  // kNoLimit where the profile has none
    TwaBasis basis = TwaBasis::EightHours;
    const char *source = "";  // where the figures come from, in words
};

// The profile's limits for the gas (the one table, with its sources, in profiles.cpp).
Limits ProfileLimits(Gas gas, Profile profile);
// "co2", "n2o"; "osha", "acgih", "eh40", "niosh" (letter case aside when read).
const char *GasName(Gas gas);
const char *ProfileName(Profile profile);
std::optional<Gas> GasNamed(std::string_view name);
std::optional<Profile> ProfileNamed(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Windows: the shift, or the whole day
// ---------------------------------------------------------------------------------------------
// A shift from `startMinute` to `endMinute` of the day (0..1439); an end at or before the start
// crosses midnight. Equal start and end is a whole day from the start (the default, 00:00).
struct Shift {
    int startMinute = 0;
    int endMinute = 0;
    bool operator==(const Shift &) const = default;
};
constexpr Shift kWholeDay{};
// "HH:MM-HH:MM"; "day" is the whole day.
std::optional<Shift> ShiftNamed(std::string_view text);
std::string ShiftText(Shift shift);

struct Window {
    Seconds start = 0;
    Seconds end = 0;  // not included
};
// The window that holds `time`, else the next one to begin after it.
Window WindowFrom(Shift shift, Seconds time);

// "YYYY-MM-DD", "HH:MM:SS", "HH:MM", "YYYY-MM-DDTHH:MM:SSZ" of a time.
std::string DayText(Seconds time);
std::string ClockText(Seconds time);
std::string MinuteText(Seconds time);
std::string IsoUtcText(Seconds time);
// The time of a "YYYY-MM-DDTHH:MM:SSZ" text; nothing for any other text.
std::optional<Seconds> IsoUtcTime(std::string_view text);

// ---------------------------------------------------------------------------------------------
// The median interval between records, in flat memory
// ---------------------------------------------------------------------------------------------
// Whole-second intervals counted in a histogram of 0..2·most seconds (longer ones counted
// together): the median capped at `most` is exact, whatever the number of intervals.
class IntervalHistogram {
public:
    explicit IntervalHistogram(Seconds most);
    void Add(Seconds interval);
    // The median of every interval added, but never above `most`; nothing before the first.
    std::optional<double> CappedMedian() const;

private:
    Seconds most_;
    std::vector<std::uint32_t> counts_;
    std::uint64_t longer_ = 0;
    std::uint64_t total_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Exposure of one meter
// ---------------------------------------------------------------------------------------------
struct ExposureSettings {
    Limits limits;
    Shift shift = kWholeDay;
    // A record followed by no other for longer than this, and the last record, hold for the
    // median interval (capped at this).
    Seconds gapSeconds = 300;
    // The hold, where the caller knows it (a second reading of a file); else the median of the
    // intervals so far.
    std::optional<double> fixedHoldSeconds{};
};

// What the records of one window add up to. No-data time is neither exposure nor time.
struct WindowFigures {
    Window window;
    double dosePpmSeconds = 0.0;   // Σ C·t
    double coveredSeconds = 0.0;   // Σ t with data
    double peakPpm = kNaN;         // NaN before the first sample
    double stelMaxPpm = 0.0;       // the greatest 15-minute average
    double stelMaxEnd = 0.0;       // the end of that 15 minutes (seconds)
    double stelNowPpm = 0.0;       // the 15-minute average at `through`
    double through = 0.0;          // the data reach this time
    double limitReachedAt = kNaN;  // when Σ C·t reached the 8-h limit; NaN: not yet

    double EightHourTwaPpm() const { return dosePpmSeconds / kTwaSeconds; }
    double ExposedAveragePpm() const;  // NaN without coverage
    // The figure the TWA limit is compared with, by the basis.
    double TwaPpm(TwaBasis basis) const;
};

class MeterExposure {
public:
    using WindowDone = std::function<void(const WindowFigures &)>;
    // `done` receives each window once no later record can fall in it (may be empty).
    MeterExposure(const ExposureSettings &settings, WindowDone done);

    // A record: its time and samples (normally eight; NaN ones are no data). Records come in
    // time order; one not after the last is counted and left out (false).
    bool Feed(Seconds time, std::span<const double> samples);
    // The last record holds for the hold, and the window is done.
    void Finish();

    // The open window's figures (its records so far, each counted once its span is known).
    const WindowFigures &Current() const { return figures_; }
    bool InWindow() const { return inWindow_; }
    // When the TWA limit is reached if the current 15-minute average holds; NaN where it is
    // not within the window. A limit already reached gives the time it was reached.
    double ProjectedReach() const;
    bool TwaExceeded() const;
    // The hold now (the median interval so far, capped at the gap), and whether every hold of
    // a gap was the hold at the end (else a second reading with fixedHoldSeconds is exact).
    double HoldSeconds() const;
    bool HoldsAgreeWithFinal() const;
    std::int64_t OutOfOrder() const { return outOfOrder_; }

private:
    struct Piece {
        double start;
        double end;
        double ppm;
    };
    void Spread(Seconds time, double span, const std::vector<double> &samples);
    void AddPiece(double start, double end, double ppm);
    void AddInWindow(double start, double end, double ppm);
    void Advance(double target, double leadPpm);
    void OpenWindow(double at);
    void CloseWindow();

    ExposureSettings settings_;
    WindowDone done_;
    IntervalHistogram intervals_;
    bool havePrevious_ = false;
    Seconds previousTime_ = 0;
    std::vector<double> previousSamples_;
    std::int64_t outOfOrder_ = 0;
    double leastHoldUsed_ = kNoLimit;
    double greatestHoldUsed_ = -kNoLimit;

    bool inWindow_ = false;
    WindowFigures figures_;
    double rollingSum_ = 0.0;     // Σ C·t over the last 15 minutes of the window
    std::deque<Piece> trailing_;  // the pieces the last 15 minutes still reach, oldest first
};

// ---------------------------------------------------------------------------------------------
// Alarm conditions and their settings
// ---------------------------------------------------------------------------------------------
enum class Condition {
    High,
    HighHigh,
    Low,
    Stel,
    Twa,
    TwaProjected,
    Stale,
    Off
};
constexpr int kConditionCount = 8;
// "high", "high-high", "low", "stel", "twa", "twa-projected", "stale", "off".
const char *ConditionName(Condition condition);

// Every figure of one level of the settings; what is not set comes from the level below (a
// meter's from its gas, a gas's from the built-in defaults). kNoLimit is an explicit "none".
struct AlarmFigures {
    std::optional<Gas> gas{};  // a meter's only
    std::optional<Profile> profile{};
    std::optional<Shift> shift{};
    std::optional<double> twaLimit{};
    std::optional<double> stelLimit{};
    std::optional<double> high{};
    std::optional<double> highHigh{};
    std::optional<double> low{};
    std::optional<double> deadbandPercent{};
    std::optional<double> onDelaySeconds{};
    std::optional<double> offDelaySeconds{};
    bool operator==(const AlarmFigures &) const = default;
};

struct AlarmSettings {
    std::map<Gas, AlarmFigures> gases;
    std::map<std::string, AlarmFigures> meters;  // by short serial, upper case
    bool operator==(const AlarmSettings &) const = default;
};

struct ParsedAlarmSettings {
    AlarmSettings settings;
    std::vector<std::string> complaints;  // "line 7: ...", one a line not taken
};
// The text of "GKM72 alarms.kfg" (format in alarm_settings.cpp); "" is the defaults.
ParsedAlarmSettings ParseAlarmSettings(std::string_view text);
std::string FormatAlarmSettings(const AlarmSettings &settings);

constexpr Profile kDefaultProfile = Profile::Eh40;
constexpr double kDefaultDeadbandPercent = 5.0;

// What one meter's alarms go by, every level and default applied.
struct MeterAlarmLimits {
    Gas gas = Gas::Co2;
    Profile profile = kDefaultProfile;
    Shift shift = kWholeDay;
    Limits limits;
    double high = kNoLimit;
    double highHigh = kNoLimit;
    double low = -kNoLimit;  // -kNoLimit: no low limit
    double deadbandPercent = kDefaultDeadbandPercent;
    double onDelaySeconds = 0.0;
    double offDelaySeconds = 0.0;
};
// `gas` is the meter's own when the settings name none for it.
MeterAlarmLimits ResolveAlarmLimits(const AlarmSettings &settings, std::string_view meter, Gas gas);

// ---------------------------------------------------------------------------------------------
// The alarm state machine
// ---------------------------------------------------------------------------------------------
enum class AlarmState {
    Normal,
    ActiveUnacknowledged,
    ActiveAcknowledged,
    ClearedUnacknowledged,  // latched until acknowledged
    Shelved,
    OutOfService,
};
// "normal", "active-unacknowledged", ... as the journal writes them.
const char *AlarmStateName(AlarmState state);

enum class AlarmEvent {
    ConditionTrue,
    ConditionFalse,
    Acknowledge,
    Shelve,
    Unshelve,
    ShelfExpired,
    RemoveFromService,
    ReturnToService,
};

// One row of the table: in `from`, `event` (where the condition is as `guard` says) leads to
// `to`; `journal` says whether the row is a transition worth a journal line.
enum class Guard {
    Any,
    ConditionActive,
    ConditionClear
};
struct AlarmRow {
    AlarmState from;
    AlarmEvent event;
    Guard guard;
    AlarmState to;
    bool journal;
};
// The table the machine reads (alarm_table.cpp); an event with no row is refused.
std::span<const AlarmRow> AlarmTable();
// The row for the state, event and condition; nothing where the event is refused.
std::optional<AlarmRow> FindAlarmRow(AlarmState from, AlarmEvent event, bool conditionActive);

// A condition with its limit, deadband and delays, fed values at times; and its alarm state.
struct ConditionLimits {
    double limit = kNoLimit;
    bool below = false;     // a low limit: active under it, cleared over limit + deadband
    double deadband = 0.0;  // in the value's unit
    double onDelaySeconds = 0.0;
    double offDelaySeconds = 0.0;
};

class Alarm {
public:
    Alarm() = default;
    explicit Alarm(const ConditionLimits &limits) : limits_(limits) {}
    void SetLimits(const ConditionLimits &limits) { limits_ = limits; }
    const ConditionLimits &Limits() const { return limits_; }

    // A value at a time (NaN leaves everything as it is); the state changed when true.
    bool Value(Seconds time, double value);
    // A condition given true or false at a time (stale, off, projected), through the delays.
    bool Input(Seconds time, bool raw);
    // The operator's events (Acknowledge, Unshelve, RemoveFromService, ReturnToService); false
    // where the table refuses them. A shelf goes through Shelve, which needs its end.
    bool Apply(AlarmEvent event);
    bool Shelve(Seconds until);
    // Ends a shelf whose time has come; true when it did.
    bool Expire(Seconds now);

    AlarmState State() const { return state_; }
    bool ConditionActive() const { return active_; }
    std::optional<Seconds> ShelvedUntil() const { return shelvedUntil_; }

private:
    bool Debounced(Seconds time, bool rawOn, bool rawOff);
    bool Step(AlarmEvent event);

    ConditionLimits limits_;
    AlarmState state_ = AlarmState::Normal;
    bool active_ = false;
    std::optional<Seconds> pendingSince_;  // the raw condition has differed since then
    std::optional<Seconds> shelvedUntil_;
};

// ---------------------------------------------------------------------------------------------
// One meter's alarms and exposure together, and the journal
// ---------------------------------------------------------------------------------------------
struct Transition {
    Seconds time = 0;
    std::string meter;  // short serial
    std::string label;
    Condition condition = Condition::High;
    AlarmState state = AlarmState::Normal;
    double value = kNaN;      // NaN: none (null in the journal)
    double limit = kNoLimit;  // kNoLimit: none
    std::string by;
    std::string comment;
};

// One line of "GKM72 alarms.log" (JSON, without its line feed), fields in the journal's order:
// time, meter, label, condition, state, value, limit, by, comment.
std::string JournalLine(const Transition &transition);
// The transition a journal line says; nothing for a line that is not one (cut short, edited).
std::optional<Transition> ParseJournalLine(std::string_view line);

class MeterAlarms {
public:
    MeterAlarms(std::string meter, std::string label, const MeterAlarmLimits &limits,
                Seconds gapSeconds = 300);

    // A record: the exposure takes it and every condition is evaluated; the transitions it made.
    std::vector<Transition> Record(Seconds time, std::span<const double> samples);
    // The meter's staleness and its being switched off, as the program sees them.
    std::vector<Transition> SetStale(Seconds time, bool stale);
    std::vector<Transition> SetOff(Seconds time, bool off);
    // The operator's acts on one condition; nothing where the state machine refuses them.
    std::optional<Transition> Acknowledge(Condition condition, Seconds time, const std::string &by,
                                          const std::string &comment);
    std::optional<Transition> Shelve(Condition condition, Seconds time, Seconds until,
                                     const std::string &by, const std::string &comment);
    std::optional<Transition> Unshelve(Condition condition, Seconds time, const std::string &by,
                                       const std::string &comment);
    std::optional<Transition> SetInService(Condition condition, Seconds time, bool inService,
                                           const std::string &by, const std::string &comment);
    // Shelves whose time has come return (call on a timer).
    std::vector<Transition> Tick(Seconds now);

    const Alarm &AlarmOf(Condition condition) const;
    const MeterExposure &Exposure() const { return exposure_; }
    const MeterAlarmLimits &AlarmLimits() const { return limits_; }

private:
    Transition Made(Condition condition, Seconds time, double value, std::string by = {},
                    std::string comment = {}) const;

    std::string meter_;
    std::string label_;
    MeterAlarmLimits limits_;
    MeterExposure exposure_;
    Alarm alarms_[kConditionCount];
};

}  // namespace exposure
