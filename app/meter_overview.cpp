// The overview of every meter: a window with one row per meter (its label, short serial number,
// gas, average, level, the time of its last record, its state, its alarm and a sparkline of its
// last minute), opened from the main panel.
//
// Records arrive inside the polling tick, up to twenty meters at the shortest interval, so a
// record only notes what it brought in the meter's summary (O(1), nothing drawn). The table is
// filled from the summaries at most twice a second, from the tick, and only while its window is
// shown; a cell that did not change is not touched.
#include "app/meter_overview.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/device_list.h"
#include "app/meter_status.h"
#include "app/preview.h"
#include "app/recent_values.h"
#include "app/record_decoding.h"
#include "app/staleness.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

enum OverviewColumn {
    COLUMN_LABEL = 0,
    COLUMN_SERIAL,
    COLUMN_GAS,
    COLUMN_AVERAGE,
    COLUMN_LEVEL,
    COLUMN_LAST_RECORD,
    COLUMN_STATE,
    COLUMN_ALARM,
    COLUMN_LAST_MINUTE,
};

constexpr double kSparklineSeconds = 60.0;
constexpr double kLeastRefreshInterval = 0.5;  // seconds between two fillings of the table
using meter_status::GasOf;
using meter_status::kGasTexts;
constexpr const char *kMeasuring = "measuring";
constexpr const char *kOff = "off";
constexpr const char *kStale = "stale";
constexpr int kNoAlarmRank = 100;  // below every alarm state's rank

// What the overview shows of one meter, as its records left it.
struct MeterSummary {
    bool measuring = false;
    int gas = -1;         // index in kGasTexts; -1 until a measuring record
    double average = -1;  // of the last new measuring record; hasAverage says whether there is one
    bool hasAverage = false;
    int level = -1;
    double lastRecordAt = -1.0;  // Timer(); -1: none yet
    std::string lastRecordTime;  // the clock's "HH:MM:SS" of it
    RecentValues lastMinute{kSparklineSeconds};
};

struct Overview {
    std::array<MeterSummary, kDeviceListSize> meters;
    int panel = 0;
    bool shown = false;
    double lastRefresh = -1.0;
    std::array<int, kDeviceListSize> rowOfMeter{};  // -1: no row yet
    std::vector<int> meterOfRow;
    // Scratch for the sparkline points, kept so that a refresh does not allocate.
    std::vector<double> times;
    std::vector<double> values;

    Overview() { rowOfMeter.fill(-1); }
};

Overview &State() {
    static Overview overview;
    return overview;
}

// A row for every meter listed since the last refresh, in the order they came.
void AddRowsOfNewMeters(Overview &overview) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        int &row = overview.rowOfMeter[static_cast<std::size_t>(index)];
        if (entry.Used == 0 || row >= 0) {
            continue;
        }
        row = static_cast<int>(overview.meterOfRow.size());
        overview.meterOfRow.push_back(index);
        InsertTableRows(overview.panel, OVERVIEW_TABLE, -1, 1);
        SetTableCellVal(overview.panel, OVERVIEW_TABLE, row, COLUMN_LABEL,
                        Fun_ListedLabel(index).c_str());
        SetTableCellVal(overview.panel, OVERVIEW_TABLE, row, COLUMN_SERIAL,
                        entry.ShortSerialNumber);
    }
}

void FillRow(Overview &overview, int row, MeterSummary &meter, double now) {
    const int panel = overview.panel;
    SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_GAS,
                    meter.gas >= 0 ? kGasTexts[static_cast<std::size_t>(meter.gas)] : "");
    if (meter.hasAverage) {
        SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_AVERAGE, meter.average);
    }
    if (meter.level >= 0) {
        SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_LEVEL, static_cast<double>(meter.level));
    }
    SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_LAST_RECORD, meter.lastRecordTime.c_str());
    if (meter.lastRecordAt >= 0.0) {
        SetTableCellSortKey(panel, OVERVIEW_TABLE, row, COLUMN_LAST_RECORD, meter.lastRecordAt);
    }
    const char *state = Fun_IsStale(meter.lastRecordAt, now) ? kStale
                        : meter.measuring                    ? kMeasuring
                                                             : kOff;
    SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_STATE, state);
    // The alarm in words, sorted by its urgency: a first click on its title puts the meters in
    // alarm on top, those with none at all (an unknown gas) at the bottom.
    const int index = overview.meterOfRow[static_cast<std::size_t>(row)];
    const std::optional<MeterAlarmView> alarm = Fun_MeterAlarmView(index);
    SetTableCellVal(panel, OVERVIEW_TABLE, row, COLUMN_ALARM,
                    alarm ? alarm->stateText.c_str() : "");
    SetTableCellSortKey(panel, OVERVIEW_TABLE, row, COLUMN_ALARM,
                        alarm ? alarm->rank : kNoAlarmRank);
    meter.lastMinute.DropBefore(now - kSparklineSeconds);
    meter.lastMinute.CopyTo(&overview.times, &overview.values);
    SetTableCellSparkline(panel, OVERVIEW_TABLE, row, COLUMN_LAST_MINUTE, overview.times.data(),
                          overview.values.data(), static_cast<int>(overview.times.size()),
                          now - kSparklineSeconds, now);
}

void Refresh(Overview &overview, double now) {
    overview.lastRefresh = now;
    AddRowsOfNewMeters(overview);
    for (std::size_t row = 0; row < overview.meterOfRow.size(); ++row) {
        const int index = overview.meterOfRow[row];
        FillRow(overview, static_cast<int>(row), overview.meters[static_cast<std::size_t>(index)],
                now);
    }
}

}  // namespace

void Fun_OverviewTakeRecord(int index, const MeterRecordFields &fields, bool newRecord) {
    if (index < 0 || index >= kDeviceListSize) {
        return;
    }
    MeterSummary &meter = State().meters[static_cast<std::size_t>(index)];
    const double now = Timer();
    meter.lastRecordAt = now;
    meter.lastRecordTime = TimeStr();
    meter.level = meter_status::ShownLevel(fields.Level);
    meter.measuring = meter_status::Measuring(fields.StatusFlags);
    // As on the preview: a meter that does not measure keeps its last gas and average, and a
    // record seen before adds nothing to the line.
    if (!meter.measuring) {
        return;
    }
    meter.gas = GasOf(fields.StatusFlags);
    if (!newRecord) {
        return;
    }
    double sum = 0.0;
    for (const float value : fields.SampleValue) {
        sum += value;
    }
    meter.average = sum / kSamplesPerRecord;
    meter.hasAverage = true;
    meter.lastMinute.Add(now, meter.average);
}

void Fun_RefreshOverview(double now) {
    Overview &overview = State();
    // A `now` before the last filling (a clock that was set back) fills it at once.
    if (!overview.shown ||
        (now >= overview.lastRefresh && now - overview.lastRefresh < kLeastRefreshInterval)) {
        return;
    }
    Refresh(overview, now);
}

int Fun_OverviewPanel(void) {
    return State().panel;
}

void Fun_DiscardOverview(void) {
    Overview &overview = State();
    if (overview.panel > 0) {
        DiscardPanel(overview.panel);
    }
    overview.panel = 0;
    overview.shown = false;
    overview.lastRefresh = -1.0;
    overview.rowOfMeter.fill(-1);
    overview.meterOfRow.clear();
}

void Fun_ForgetOverview(void) {
    Fun_DiscardOverview();
    for (MeterSummary &meter : State().meters) {
        meter = MeterSummary{};
    }
}

int CbkFun_ShowOverview(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                        int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    Overview &overview = State();
    if (overview.panel <= 0) {
        overview.panel = LoadPanel(0, SciezkaGrafiki, kOverviewPanelResource);
        if (overview.panel <= 0) {
            overview.panel = 0;
            return 0;  // no overview without its panel; the rest of the program goes on
        }
    }
    Refresh(overview, Timer());  // filled before it shows, whenever the last tick was
    overview.shown = true;
    DisplayPanel(overview.panel);
    return 0;
}

int CbkFun_HideOverview(int panel, int /*control*/, int event, void * /*callbackData*/,
                        int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    HidePanel(panel);
    State().shown = false;
    return 0;
}

int CbkFun_OverviewTable(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                         int eventData1, int /*eventData2*/) {
    if (event != EVENT_LEFT_DOUBLE_CLICK) {
        return 0;
    }
    const Overview &overview = State();
    if (eventData1 < 0 || eventData1 >= static_cast<int>(overview.meterOfRow.size())) {
        return 0;
    }
    // Exactly what checking the meter's item in the device list does, mark included.
    const int index = overview.meterOfRow[static_cast<std::size_t>(eventData1)];
    int item = -1;
    GetIndexFromValue(PanelEkrGl, EKRGL_DEVICELIST, &item, index);
    if (item < 0) {
        return 0;
    }
    SetCtrlIndex(PanelEkrGl, EKRGL_DEVICELIST, item);
    CheckListItem(PanelEkrGl, EKRGL_DEVICELIST, item, 1);
    return CbkFun_List(PanelEkrGl, EKRGL_DEVICELIST, EVENT_COMMIT, nullptr, 0, 0);
}
