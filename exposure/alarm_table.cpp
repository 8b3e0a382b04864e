// The alarm state machine as one table, in the manner of ISA-18.2 and OPC UA Alarms &
// Conditions: an alarm that was active stays latched until somebody acknowledges it, a shelf
// hides an alarm until it is taken off or its time comes, and out of service takes it away
// until it is returned. What it returns to depends on whether its condition is active then.
// Any event without a row is refused (an acknowledgement of an alarm that is normal).
#include "exposure/exposure.h"

#include <array>

namespace exposure {
namespace {

using enum AlarmState;
using enum AlarmEvent;
constexpr Guard kAny = Guard::Any;
constexpr Guard kActive = Guard::ConditionActive;
constexpr Guard kClear = Guard::ConditionClear;
constexpr bool kJournal = true;
constexpr bool kQuiet = false;

constexpr std::array<AlarmRow, 30> kTable = {{
    {Normal, ConditionTrue, kAny, ActiveUnacknowledged, kJournal},
    {Normal, ConditionFalse, kAny, Normal, kQuiet},
    {Normal, Shelve, kAny, Shelved, kJournal},
    {Normal, RemoveFromService, kAny, OutOfService, kJournal},

    {ActiveUnacknowledged, ConditionTrue, kAny, ActiveUnacknowledged, kQuiet},
    {ActiveUnacknowledged, ConditionFalse, kAny, ClearedUnacknowledged, kJournal},
    {ActiveUnacknowledged, Acknowledge, kAny, ActiveAcknowledged, kJournal},
    {ActiveUnacknowledged, Shelve, kAny, Shelved, kJournal},
    {ActiveUnacknowledged, RemoveFromService, kAny, OutOfService, kJournal},

    {ActiveAcknowledged, ConditionTrue, kAny, ActiveAcknowledged, kQuiet},
    {ActiveAcknowledged, ConditionFalse, kAny, Normal, kJournal},
    {ActiveAcknowledged, Shelve, kAny, Shelved, kJournal},
    {ActiveAcknowledged, RemoveFromService, kAny, OutOfService, kJournal},

    {ClearedUnacknowledged, ConditionTrue, kAny, ActiveUnacknowledged, kJournal},
    {ClearedUnacknowledged, ConditionFalse, kAny, ClearedUnacknowledged, kQuiet},
    {ClearedUnacknowledged, Acknowledge, kAny, Normal, kJournal},
    {ClearedUnacknowledged, Shelve, kAny, Shelved, kJournal},
    {ClearedUnacknowledged, RemoveFromService, kAny, OutOfService, kJournal},

    {Shelved, ConditionTrue, kAny, Shelved, kQuiet},
    {Shelved, ConditionFalse, kAny, Shelved, kQuiet},
    {Shelved, Shelve, kAny, Shelved, kJournal},  // a new time or comment
    {Shelved, Unshelve, kActive, ActiveUnacknowledged, kJournal},
    {Shelved, Unshelve, kClear, Normal, kJournal},
    {Shelved, ShelfExpired, kActive, ActiveUnacknowledged, kJournal},
    {Shelved, ShelfExpired, kClear, Normal, kJournal},
    {Shelved, RemoveFromService, kAny, OutOfService, kJournal},

    {OutOfService, ConditionTrue, kAny, OutOfService, kQuiet},
    {OutOfService, ConditionFalse, kAny, OutOfService, kQuiet},
    {OutOfService, ReturnToService, kActive, ActiveUnacknowledged, kJournal},
    {OutOfService, ReturnToService, kClear, Normal, kJournal},
}};

}  // namespace

std::span<const AlarmRow> AlarmTable() {
    return kTable;
}

std::optional<AlarmRow> FindAlarmRow(AlarmState from, AlarmEvent event, bool conditionActive) {
    for (const AlarmRow &row : AlarmTable()) {
        if (row.from != from || row.event != event) continue;
        if (row.guard == kActive && !conditionActive) continue;
        if (row.guard == kClear && conditionActive) continue;
        return row;
    }
    return std::nullopt;
}

const char *AlarmStateName(AlarmState state) {
    switch (state) {
    case Normal: return "normal";
    case ActiveUnacknowledged: return "active-unacknowledged";
    case ActiveAcknowledged: return "active-acknowledged";
    case ClearedUnacknowledged: return "cleared-unacknowledged";
    case Shelved: return "shelved";
    case OutOfService: return "out-of-service";
    }
    return "";
}

}  // namespace exposure
