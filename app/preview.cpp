// A meter's preview panel: what each record shows on it, and its callbacks (the device list's
// check marks, the hide control, the power switch).
//
// Records arrive inside the polling tick on the user-interface thread, up to twenty meters at
// the shortest interval, so a record costs little and nothing that grows with the history:
// - the charts get the record's eight values as one append at the record's time (the time its
//   data-file lines carry), and a gap where the meter stopped measuring, its records stopped
//   coming or the line was lost;
// - the address, level, gas, average and alarm view are kept as data and reach the widgets at most ten
//   times a second, only while the preview is shown (the rest when the tick ends, or when it is
//   shown); the dimming and the power switch follow at once.
#include "app/preview.h"
#include "NET20/KVNet20.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/chart_time.h"
#include "app/device_list.h"
#include "app/line_keeper.h"
#include "app/meter_status.h"
#include "app/record_decoding.h"
#include "app/staleness.h"
#include "coordinator/GKM724.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr const char *kPowerErrorTitle = "Error occures.";
constexpr const char *kPowerErrorText = "Change of settings not succesfull.";
constexpr int kPowerCommandCalls = 5;  // at most, while the reply is missing or wrong
constexpr const char *kPowerOffTitle = "Switch the meter off?";

using meter_status::GasOf;
using meter_status::kGasTexts;
using meter_status::kUnknownGas;

// The widgets of a preview are written at most this often.
constexpr double kWidgetUpdateSeconds = 0.1;
// Two records further apart than this are not joined on the charts: at least 15 s, three
// polling intervals (records of one poll share the PC's time) and three of the meter's own
// intervals between records.
constexpr double kGapAfterSeconds = 15.0;
constexpr double kGapAfterPolls = 3.0;
constexpr double kGapAfterMeterIntervals = 3.0;

// The numbers and texts of a preview; -1 (no average) when not known. An average that is known
// may be NaN: a sample that was no number made it none, and the preview then shows it empty.
struct PreviewValues {
    int address = -1;
    int level = -1;
    int gas = -1;
    std::optional<double> average;
    std::optional<MeterAlarmView> alarm;  // taken at the tick's end, after the alarms' own
};

// What a preview shows now, and what waits for its widgets.
struct ShownOnPreview {
    PreviewValues latest;            // the data: what the last records said
    PreviewValues onScreen;          // what the widgets show (a new panel: the resource's values)
    double widgetsWrittenAt = -1.0;  // Timer() of the last write of the widgets
    int dimmed = -1;
    // When its last record came (Timer(), -1: none yet) and the clock's time of it; whether
    // the preview is marked stale, and its own title while it is.
    double lastRecordAt = -1.0;
    std::string lastRecordTime;
    bool stale = false;
    std::string title;
    // The charts: the time of the last points plotted (-1: none), the meter's last interval
    // between records, and whether the trace is broken already.
    double lastPointTime = -1.0;
    double meterInterval = 0.0;
    bool traceBroken = true;
};

std::array<ShownOnPreview, kDeviceListSize> &Shown() {
    static std::array<ShownOnPreview, kDeviceListSize> shown{};
    return shown;
}

void SetDimmed(const DeviceListItem &entry, ShownOnPreview &shown, int dimmed) {
    if (shown.dimmed == dimmed) {
        return;
    }
    SetCtrlAttribute(entry.PrevScrPanel, PREVSCR_AVERAGE, ATTR_DIMMED, dimmed);
    for (const int page : entry.TabPagePanel) {
        SetCtrlAttribute(page, PAGE_CHART, ATTR_DIMMED, dimmed);
    }
    shown.dimmed = dimmed;
}

bool SameAverage(const std::optional<double> &a, const std::optional<double> &b) {
    if (!a || !b) {
        return !a && !b;
    }
    return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

bool ValuesWait(const ShownOnPreview &shown) {
    return shown.latest.address != shown.onScreen.address ||
           shown.latest.level != shown.onScreen.level || shown.latest.gas != shown.onScreen.gas ||
           !SameAverage(shown.latest.average, shown.onScreen.average) ||
           shown.latest.alarm != shown.onScreen.alarm;
}

void WriteWidgets(int panel, ShownOnPreview &shown) {
    const PreviewValues &latest = shown.latest;
    PreviewValues &onScreen = shown.onScreen;
    if (latest.address != onScreen.address && latest.address >= 0) {
        SetCtrlVal(panel, PREVSCR_ADDRESS, latest.address);
    }
    if (latest.gas != onScreen.gas && latest.gas >= 0) {
        SetCtrlVal(panel, PREVSCR_GAS, kGasTexts[static_cast<std::size_t>(latest.gas)]);
    }
    if (!SameAverage(latest.average, onScreen.average) && latest.average) {
        SetCtrlVal(panel, PREVSCR_AVERAGE, *latest.average);  // NaN empties it
    }
    if (latest.level != onScreen.level && latest.level >= 0) {
        SetCtrlVal(panel, PREVSCR_LEVEL, static_cast<double>(latest.level));
    }
    if (latest.alarm != onScreen.alarm && latest.alarm) {
        // Field by field: the running figures change with nearly every record, the state
        // seldom, and each text set costs the widget a layout.
        const MeterAlarmView &alarm = *latest.alarm;
        const MeterAlarmView *was = onScreen.alarm ? &*onScreen.alarm : nullptr;
        const auto writeText = [&](int control, const std::string MeterAlarmView::*field) {
            if (was == nullptr || was->*field != alarm.*field) {
                SetCtrlVal(panel, control, (alarm.*field).c_str());
            }
        };
        writeText(PREVSCR_ALARM, &MeterAlarmView::stateText);
        if (was == nullptr || was->color != alarm.color) {
            SetCtrlAttribute(panel, PREVSCR_ALARM, ATTR_TEXT_COLOR, alarm.color);
        }
        writeText(PREVSCR_STEL, &MeterAlarmView::stel);
        writeText(PREVSCR_TWA, &MeterAlarmView::twa);
        writeText(PREVSCR_PROJECTION, &MeterAlarmView::projection);
    }
    onScreen = latest;
    shown.widgetsWrittenAt = Timer();
}

bool PanelShown(int panel) {
    int visible = 0;
    return GetPanelVisibility(panel, &visible) == 0 && visible != 0;
}

void BreakTraces(const DeviceListItem &entry, ShownOnPreview &shown) {
    if (shown.traceBroken) {
        return;
    }
    for (const int page : entry.TabPagePanel) {
        PlotStripChartGap(page, PAGE_CHART);
    }
    shown.traceBroken = true;
}

void PlotRecord(const DeviceListItem &entry, ShownOnPreview &shown, const float values[8],
                unsigned int timeDataCode) {
    const double time = Fun_ChartTimeOfRecord(timeDataCode, TimeSource, DateStr(), TimeStr());
    if (shown.lastPointTime >= 0.0) {
        const double since = time - shown.lastPointTime;
        const double gapAfter = std::max({kGapAfterSeconds, kGapAfterPolls * PollingInterval,
                                          kGapAfterMeterIntervals * shown.meterInterval});
        if (since > gapAfter) {
            BreakTraces(entry, shown);
        }
        if (since > 0.0) {
            shown.meterInterval = since;
        }
    }
    std::array<double, kSamplesPerRecord> points{};
    std::copy(values, values + kSamplesPerRecord, points.begin());
    for (const int page : entry.TabPagePanel) {
        PlotStripChartPointsAt(page, PAGE_CHART, time, points.data(), kSamplesPerRecord);
    }
    shown.lastPointTime = time;
    shown.traceBroken = false;
}

// The switch follows the meter unless the user is at it: a record must not flip it under the
// user's hand.
void ShowPower(int panel, int measuring) {
    if (GetActiveCtrl(panel) != PREVSCR_POWER) {
        SetCtrlVal(panel, PREVSCR_POWER, measuring);
    }
}

// The entry whose preview is `panel`, or -1.
int EntryOfPreview(int panel) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        if (entry.Used != 0 && entry.PrevScrPanel > 0 && entry.PrevScrPanel == panel) {
            return index;
        }
    }
    return -1;
}

// "Switch off measuring of <label> (SN <short serial>)? ...", naming the meter as its list does.
std::string PowerOffQuestion(int panel) {
    std::array<char, kLabelSize> label{};
    GetCtrlVal(panel, PREVSCR_LABEL, label.data(), static_cast<int>(label.size()));
    std::string question = std::string("Switch off measuring of ") + label.data();
    const int index = EntryOfPreview(panel);
    if (index >= 0) {
        question += std::string(" (SN ") +
                    DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber + ")";
    }
    return question + "?\nThe meter stops measuring until it is switched on again.";
}

}  // namespace

void Fun_ForgetPreviewState(int index) {
    if (index >= 0 && index < kDeviceListSize) {
        Shown()[static_cast<std::size_t>(index)] = ShownOnPreview{};
    }
}

void Fun_AddValuesToPrevScr(int index, unsigned char statusFlags, unsigned short shortAddress,
                            float values[8], unsigned char level, unsigned int timeDataCode) {
    if (index < 0 || index >= kDeviceListSize) {
        return;
    }
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    const int panel = entry.PrevScrPanel;
    if (entry.Used == 0 || panel <= 0) {
        return;
    }
    ShownOnPreview &shown = Shown()[static_cast<std::size_t>(index)];
    const double now = Timer();
    shown.lastRecordAt = now;
    shown.lastRecordTime = TimeStr();
    if (shown.stale) {
        SetPanelAttribute(panel, ATTR_TITLE, shown.title.c_str());
        shown.stale = false;
        shown.dimmed = -1;  // set again below, by the record's measuring flag
    }

    shown.latest.address = shortAddress;
    if (meter_status::Measuring(statusFlags)) {
        ShowPower(panel, 1);
        SetDimmed(entry, shown, 0);
        if (timeDataCode != entry.LastTimeDataCode) {
            PlotRecord(entry, shown, values, timeDataCode);
            double sum = 0.0;
            for (int k = 0; k < kSamplesPerRecord; ++k) {
                sum += values[k];
            }
            shown.latest.average = sum / 8.0;
        }
        const int gas = GasOf(statusFlags);
        if (shown.latest.gas != gas) {
            // The charts' value axis names the gas; an unknown one leaves it unnamed.
            const char *label = gas == kUnknownGas ? "" : kGasTexts[static_cast<std::size_t>(gas)];
            for (const int page : entry.TabPagePanel) {
                SetStripChartValueLabel(page, PAGE_CHART, label);
            }
            shown.latest.gas = gas;
        }
    } else {
        // A meter that does not measure keeps its last gas text and plots nothing; its trace
        // breaks there.
        ShowPower(panel, 0);
        SetDimmed(entry, shown, 1);
        BreakTraces(entry, shown);
    }
    shown.latest.level = meter_status::ShownLevel(level);
    if (ValuesWait(shown) &&
        (shown.widgetsWrittenAt < 0.0 || now - shown.widgetsWrittenAt >= kWidgetUpdateSeconds) &&
        PanelShown(panel)) {
        WriteWidgets(panel, shown);
    }
}

void Fun_ShowWaitingPreviewValues(void) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        ShownOnPreview &shown = Shown()[static_cast<std::size_t>(index)];
        if (entry.Used == 0 || entry.PrevScrPanel <= 0 || !PanelShown(entry.PrevScrPanel)) {
            continue;
        }
        // The alarms judge a record after its preview took it, so their view is read here.
        shown.latest.alarm = Fun_MeterAlarmView(index);
        if (ValuesWait(shown)) {
            WriteWidgets(entry.PrevScrPanel, shown);
        }
    }
}

int CbkFun_List(int panel, int control, int event, void * /*callbackData*/, int /*eventData1*/,
                int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int item = -1;
    if (GetCtrlIndex(panel, control, &item) != 0 || item < 0) {
        return 0;
    }
    int index = -1;
    int checked = 0;
    GetValueFromIndex(panel, control, item, &index);
    IsListItemChecked(panel, control, item, &checked);
    if (index < 0 || index >= kDeviceListSize) {
        return 0;
    }
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    if (entry.Used == 0 || entry.PrevScrPanel <= 0) {
        return 0;
    }
    if (checked != 0) {
        DisplayPanel(entry.PrevScrPanel);
        Fun_ShowWaitingPreviewValues();
    } else {
        HidePanel(entry.PrevScrPanel);
    }
    return 0;
}

int CbkFun_Hide(int panel, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
                int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    const int index = EntryOfPreview(panel);
    if (index < 0) {
        return 0;
    }
    HidePanel(panel);
    int item = -1;
    GetIndexFromValue(PanelEkrGl, EKRGL_DEVICELIST, &item, index);
    if (item >= 0) {
        CheckListItem(PanelEkrGl, EKRGL_DEVICELIST, item, 0);
    }
    return 0;
}

int ClbkFun_PrevScr_PowerOnOff(int panel, int /*control*/, int event, void * /*callbackData*/,
                               int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int switchedOn = 0;
    int meterAddress = 0;
    GetCtrlVal(panel, PREVSCR_POWER, &switchedOn);
    GetCtrlVal(panel, PREVSCR_ADDRESS, &meterAddress);
    // One click must not stop a meter in the field: switching off is asked first. Polling goes
    // on while the question is open, and its records leave the switch alone (the user is at it).
    if (switchedOn == 0) {
        if (ConfirmPopup(kPowerOffTitle, PowerOffQuestion(panel).c_str()) != 1) {
            SetCtrlVal(panel, PREVSCR_POWER, 1);
            return 0;
        }
        SetCtrlVal(panel, PREVSCR_POWER, 0);
    }
    const char state = switchedOn != 0 ? '1' : '0';
    // Only a reply that went missing or came back wrong is worth asking again.
    int result = 0;
    int calls = 0;
    do {
        result = GKM724_SendVIR721SetPowerOnOff(NrIdGKM724, meterAddress, state);
        ++calls;
    } while (result == KVNet20_CmdBadReply && calls < kPowerCommandCalls);
    if (result != KVNet20_CmdDone) {
        MessagePopup(kPowerErrorTitle, kPowerErrorText);
    }
    return 0;
}

void Fun_MarkStalePreviews(double now) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        ShownOnPreview &shown = Shown()[static_cast<std::size_t>(index)];
        if (entry.Used == 0 || entry.PrevScrPanel <= 0 || shown.stale ||
            !Fun_IsStale(shown.lastRecordAt, now)) {
            continue;
        }
        std::array<char, 256> title{};
        GetPanelAttribute(entry.PrevScrPanel, ATTR_TITLE, title.data(),
                          static_cast<int>(title.size()));
        shown.title = title.data();
        const std::string marked = shown.title + " (stale since " + shown.lastRecordTime + ")";
        SetPanelAttribute(entry.PrevScrPanel, ATTR_TITLE, marked.c_str());
        SetDimmed(entry, shown, 1);
        BreakTraces(entry, shown);
        shown.stale = true;
    }
    // A lost line breaks every trace: what comes after it is not joined to what came before.
    if (Fun_LineLost()) {
        for (int index = 0; index < kDeviceListSize; ++index) {
            const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
            if (entry.Used != 0 && entry.PrevScrPanel > 0) {
                BreakTraces(entry, Shown()[static_cast<std::size_t>(index)]);
            }
        }
    }
}
