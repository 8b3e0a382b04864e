// The Alarms window. Its table holds one row per condition that is not normal, kept by the
// meter and condition it shows: a refresh deletes the rows of alarms gone back to normal, adds
// those new, and writes the cells (a cell that did not change is not touched), so the row the
// user selected stays selected while the alarms move around it. The rows sort by urgency, then
// by how long the alarm has been in its state.
//
// The journal text box begins with the journal file's last lines, read once when the window is
// first opened (only the file's tail, however long it has grown), and then takes each transition
// as the alarms tell it, newest on top, whether the window is shown or not: its lines are few
// and a window opened again must not miss what happened while it was closed.
#include "app/alarms_window.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/device_list.h"
#include "app/event_log.h"
#include "app/one_decimal.h"
#include "app/station_settings.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum AlarmsColumn {
    COLUMN_METER = 0,
    COLUMN_LABEL,
    COLUMN_CONDITION,
    COLUMN_STATE,
    COLUMN_VALUE,
    COLUMN_LIMIT,
    COLUMN_SINCE,
};

constexpr double kLeastRefreshInterval = 0.5;   // seconds between two fillings of the table
constexpr int kJournalLinesRead = 200;          // of the file, when the window first opens
constexpr int kJournalLinesKept = 500;          // in the text box; older ones drop off
constexpr long kJournalTailBytes = 256 * 1024;  // enough for 200 lines of any likely length
constexpr int kCommentSize = 512;

// The alarm a table row shows.
struct RowKey {
    int index = -1;
    exposure::Condition condition = exposure::Condition::High;
    bool operator==(const RowKey &) const = default;
};

struct Window {
    int panel = 0;
    bool shown = false;
    double lastRefresh = -1.0;
    std::vector<RowKey> rows;  // by the table's row numbers
};

Window &State() {
    static Window window;
    return window;
}

// A time as the station's clock says it: "HH:MM:SS" today, with its date on any other day.
std::string LocalText(exposure::Seconds utc) {
    const exposure::Seconds local = utc + LocalUtcOffsetSeconds();
    const exposure::Seconds today =
        static_cast<exposure::Seconds>(UtcSecondsNow()) + LocalUtcOffsetSeconds();
    const std::string clock = exposure::ClockText(local);
    return exposure::DayText(local) == exposure::DayText(today)
               ? clock
               : exposure::DayText(local) + " " + clock;
}

std::string Figure(double value) {
    return std::isfinite(value) ? OneDecimalText(value) : std::string();
}

void Say(const Window &window, const std::string &text) {
    SetCtrlVal(window.panel, ALARMS_MESSAGE, text.c_str());
}

// A refusal: on the window's message line and in the event log, never in a popup.
void Refuse(const Window &window, const std::string &why) {
    Say(window, why);
    Fun_LogEvent("alarms window: %s", why.c_str());
}

void AddJournalLine(const Window &window, const std::string &text) {
    InsertTextBoxLine(window.panel, ALARMS_JOURNAL, 0, text.c_str());
    int lines = 0;
    GetNumTextBoxLines(window.panel, ALARMS_JOURNAL, &lines);
    for (; lines > kJournalLinesKept; --lines) {
        DeleteTextBoxLine(window.panel, ALARMS_JOURNAL, lines - 1);
    }
}

std::string JournalText(const exposure::Transition &transition) {
    return Fun_TransitionText(transition, LocalText(transition.time));
}

// The journal file's last lines that are transitions, oldest first.
std::vector<std::string> JournalTail(const std::string &path) {
    platform::UniqueFile file(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY);
    if (!file.IsOpen()) return {};
    const long size = SetFilePtr(file.Handle(), 0, 2);
    const long from = std::max(0L, size - kJournalTailBytes);
    if (size < 0 || SetFilePtr(file.Handle(), from, 0) != from) return {};
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    const long got = ReadFile(file.Handle(), tail.data(), tail.size());
    tail.resize(static_cast<std::size_t>(std::max(0L, got)));
    std::vector<std::string> texts;
    std::string_view rest = tail;
    if (from > 0) {  // the first line read is the end of one cut off
        const std::size_t feed = rest.find('\n');
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        if (const auto transition = exposure::ParseJournalLine(line)) {
            texts.push_back(JournalText(*transition));
        }
    }
    if (texts.size() > static_cast<std::size_t>(kJournalLinesRead)) {
        texts.erase(texts.begin(), texts.end() - kJournalLinesRead);
    }
    return texts;
}

void FillRow(const Window &window, int row, const ActiveAlarm &alarm) {
    const int panel = window.panel;
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_METER, alarm.meter.c_str());
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_LABEL, alarm.label.c_str());
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_CONDITION,
                    exposure::ConditionName(alarm.condition));
    std::string state = exposure::AlarmStateName(alarm.state);
    if (alarm.shelvedUntil) state += " until " + LocalText(*alarm.shelvedUntil);
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_STATE, state.c_str());
    // Urgency first, then the oldest in its state: exact in a double for any time of this era.
    SetTableCellSortKey(panel, ALARMS_TABLE, row, COLUMN_STATE,
                        alarm.rank * 1e11 + static_cast<double>(alarm.since));
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_VALUE, Figure(alarm.value).c_str());
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_LIMIT, Figure(alarm.limit).c_str());
    SetTableCellVal(panel, ALARMS_TABLE, row, COLUMN_SINCE, LocalText(alarm.since).c_str());
}

void Refresh(Window &window, double now) {
    window.lastRefresh = now;
    const std::vector<ActiveAlarm> alarms = Fun_ActiveAlarms();
    const auto keyOf = [](const ActiveAlarm &alarm) {
        return RowKey{alarm.index, alarm.condition};
    };
    // From the last row up, so that a deletion does not renumber the rows still to look at.
    for (int row = static_cast<int>(window.rows.size()) - 1; row >= 0; --row) {
        const RowKey key = window.rows[static_cast<std::size_t>(row)];
        if (std::none_of(alarms.begin(), alarms.end(),
                         [&](const ActiveAlarm &alarm) { return keyOf(alarm) == key; })) {
            DeleteTableRows(window.panel, ALARMS_TABLE, row, 1);
            window.rows.erase(window.rows.begin() + row);
        }
    }
    for (const ActiveAlarm &alarm : alarms) {
        auto at = std::find(window.rows.begin(), window.rows.end(), keyOf(alarm));
        if (at == window.rows.end()) {
            InsertTableRows(window.panel, ALARMS_TABLE, -1, 1);
            window.rows.push_back(keyOf(alarm));
            at = window.rows.end() - 1;
        }
        FillRow(window, static_cast<int>(at - window.rows.begin()), alarm);
    }
}

// The alarm of the row the user selected; nothing (said) when none is.
std::optional<RowKey> Selected(const Window &window) {
    int row = -1;
    GetActiveTableRow(window.panel, ALARMS_TABLE, &row);
    if (row < 0 || row >= static_cast<int>(window.rows.size())) {
        Refuse(window, "no alarm selected: click an alarm in the table first");
        return std::nullopt;
    }
    return window.rows[static_cast<std::size_t>(row)];
}

// The short serial number of the row's meter.
std::string MeterOf(const RowKey &row) {
    return DeviceList[static_cast<std::size_t>(row.index)].ShortSerialNumber;
}

std::string Comment(const Window &window) {
    std::array<char, kCommentSize> comment{};
    GetCtrlVal(window.panel, ALARMS_COMMENT, comment.data(), static_cast<int>(comment.size()));
    return comment.data();
}

// The user the program runs as signs what the window does.
std::string By() {
    const std::string user = CurrentUserName();
    return user.empty() ? "unknown user" : user;
}

}  // namespace

void Fun_RefreshAlarmsWindow(double now) {
    Window &window = State();
    // A `now` before the last filling (a clock that was set back) fills it at once.
    if (!window.shown ||
        (now >= window.lastRefresh && now - window.lastRefresh < kLeastRefreshInterval)) {
        return;
    }
    Refresh(window, now);
}

int Fun_AlarmsPanel(void) {
    return State().panel;
}

void Fun_DiscardAlarmsWindow(void) {
    Window &window = State();
    Fun_SetAlarmListener(AlarmHearer::Window, {});
    if (window.panel > 0) {
        DiscardPanel(window.panel);
    }
    window = Window{};
}

int CbkFun_ShowAlarms(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                      int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    Window &window = State();
    if (window.panel <= 0) {
        window.panel = LoadPanel(0, SciezkaGrafiki, kAlarmsPanelResource);
        if (window.panel <= 0) {
            window.panel = 0;
            return 0;  // no Alarms window without its panel; the rest of the program goes on
        }
        SortTableColumn(window.panel, ALARMS_TABLE, COLUMN_STATE, 0);
        SetCtrlVal(window.panel, ALARMS_BEEP, stationSettings.alarmBeep ? 1 : 0);
        for (const std::string &text : JournalTail(Fun_AlarmJournalPath())) {
            AddJournalLine(window, text);
        }
        Fun_SetAlarmListener(AlarmHearer::Window,
                             [](int /*index*/, const exposure::Transition &transition) {
                                 AddJournalLine(State(), JournalText(transition));
                             });
    }
    Refresh(window, Timer());  // filled before it shows, whenever the last tick was
    window.shown = true;
    DisplayPanel(window.panel);
    return 0;
}

int CbkFun_HideAlarms(int panel, int /*control*/, int event, void * /*callbackData*/,
                      int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    HidePanel(panel);
    State().shown = false;
    return 0;
}

int CbkFun_AcknowledgeAlarm(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                            int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    Window &window = State();
    const std::optional<RowKey> chosen = Selected(window);
    if (!chosen) {
        return 0;
    }
    const std::string meter = MeterOf(*chosen);
    std::string why;
    const int acknowledged = Fun_AcknowledgeMeterAlarms(meter, By(), Comment(window), &why);
    if (acknowledged < 0) {
        Refuse(window, why);
        return 0;
    }
    Say(window, std::to_string(acknowledged) +
                    (acknowledged == 1 ? " alarm of meter " : " alarms of meter ") + meter +
                    " acknowledged");
    SetCtrlVal(window.panel, ALARMS_COMMENT, "");
    Refresh(window, Timer());
    return 0;
}

int CbkFun_ShelveAlarm(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                       int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    Window &window = State();
    const std::optional<RowKey> chosen = Selected(window);
    if (!chosen) {
        return 0;
    }
    const std::string meter = MeterOf(*chosen);
    int minutes = 0;
    GetCtrlVal(window.panel, ALARMS_MINUTES, &minutes);
    std::string why;
    if (Fun_ShelveMeterAlarm(meter, chosen->condition, minutes, By(), Comment(window), &why) != 0) {
        Refuse(window, why);
        return 0;
    }
    Say(window, "meter " + meter + "'s " + exposure::ConditionName(chosen->condition) +
                    " alarm shelved for " + std::to_string(minutes) + " min");
    SetCtrlVal(window.panel, ALARMS_COMMENT, "");
    Refresh(window, Timer());
    return 0;
}

int CbkFun_AlarmBeep(int panel, int control, int event, void * /*callbackData*/, int /*eventData1*/,
                     int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int on = 0;
    GetCtrlVal(panel, control, &on);
    stationSettings.alarmBeep = on != 0;
    Fun_WriteStationSettings();  // a failure is said by it; the beep follows the box either way
    return 0;
}
