// A meter's preview panel: what each record shows on it, and its callbacks (the device list's
// check marks, the hide control, the power switch).
//
// Records arrive inside the polling tick on the user-interface thread, up to twenty meters at
// the shortest interval, so a record touches only what it changes: the charts get their eight
// points, and the address, level, gas and dimming are set only when they differ from what the
// panel already shows.
#include "NET20/KVNet20.h"
#include "app/app.h"
#include "app/app_state.h"
#include "coordinator/GKM724.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr const char *kPowerErrorTitle = "Error occures.";
constexpr const char *kPowerErrorText = "Change of settings not succesfull.";
constexpr int kPowerCommandCalls = 5;  // at most, while the reply is missing or wrong
constexpr const char *kPowerOffTitle = "Switch the meter off?";

constexpr unsigned char kMeasuringFlag = 0x01;
constexpr unsigned char kGasMask = 0x0C;
constexpr int kGasShift = 2;
constexpr std::array<const char *, 3> kGasTexts = {"CO2", "N2O", "unknown"};
constexpr int kUnknownGas = 2;
constexpr unsigned char kHighestLevel = 100;

// What a preview shows now; -1 when not known (a new panel shows the resource's values).
struct ShownOnPreview {
    int address = -1;
    int level = -1;
    int gas = -1;
    int dimmed = -1;
    // When its last record came (Timer(), -1: none yet) and the clock's time of it; whether
    // the preview is marked stale, and its own title while it is.
    double lastRecordAt = -1.0;
    std::string lastRecordTime;
    bool stale = false;
    std::string title;
};

// A preview whose meter sent nothing for this long shows its values as stale: a minute, or
// ten polling intervals when those are longer. Meters report every few seconds, so a minute
// without one means the meter, its radio or the line is in trouble; ten intervals keep a
// station polling every 50 s from calling every meter stale between two polls.
constexpr double kStaleAfterSeconds = 60.0;
constexpr int kStaleAfterPolls = 10;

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

// The switch follows the meter unless the user is at it: a record must not flip it under the
// user's hand.
void ShowPower(int panel, int measuring) {
    if (GetActiveCtrl(panel) != PREVSCR_POWER) {
        SetCtrlVal(panel, PREVSCR_POWER, measuring);
    }
}

int GasOf(unsigned char statusFlags) {
    const int gas = (statusFlags & kGasMask) >> kGasShift;
    return gas < kUnknownGas ? gas : kUnknownGas;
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
    shown.lastRecordAt = Timer();
    shown.lastRecordTime = TimeStr();
    if (shown.stale) {
        SetPanelAttribute(panel, ATTR_TITLE, shown.title.c_str());
        shown.stale = false;
        shown.dimmed = -1;  // set again below, by the record's measuring flag
    }

    if (shown.address != shortAddress) {
        SetCtrlVal(panel, PREVSCR_ADDRESS, static_cast<int>(shortAddress));
        shown.address = shortAddress;
    }
    if ((statusFlags & kMeasuringFlag) != 0) {
        ShowPower(panel, 1);
        SetDimmed(entry, shown, 0);
        if (timeDataCode != entry.LastTimeDataCode) {
            double sum = 0.0;
            for (int k = 0; k < kSamplesPerRecord; ++k) {
                for (const int page : entry.TabPagePanel) {
                    PlotStripChartPoint(page, PAGE_CHART, values[k]);
                }
                sum += values[k];
            }
            SetCtrlVal(panel, PREVSCR_AVERAGE, sum / 8.0);
        }
        const int gas = GasOf(statusFlags);
        if (shown.gas != gas) {
            SetCtrlVal(panel, PREVSCR_GAS, kGasTexts[static_cast<std::size_t>(gas)]);
            shown.gas = gas;
        }
    } else {
        // A meter that does not measure keeps its last gas text and plots nothing.
        ShowPower(panel, 0);
        SetDimmed(entry, shown, 1);
    }
    const int shownLevel = std::min(level, kHighestLevel);
    if (shown.level != shownLevel) {
        SetCtrlVal(panel, PREVSCR_LEVEL, static_cast<double>(shownLevel));
        shown.level = shownLevel;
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
    const double staleAfter = std::max(kStaleAfterSeconds, kStaleAfterPolls * PollingInterval);
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        ShownOnPreview &shown = Shown()[static_cast<std::size_t>(index)];
        if (entry.Used == 0 || entry.PrevScrPanel <= 0 || shown.stale || shown.lastRecordAt < 0.0 ||
            now - shown.lastRecordAt < staleAfter) {
            continue;
        }
        std::array<char, 256> title{};
        GetPanelAttribute(entry.PrevScrPanel, ATTR_TITLE, title.data(),
                          static_cast<int>(title.size()));
        shown.title = title.data();
        const std::string marked = shown.title + " (stale since " + shown.lastRecordTime + ")";
        SetPanelAttribute(entry.PrevScrPanel, ATTR_TITLE, marked.c_str());
        SetDimmed(entry, shown, 1);
        shown.stale = true;
    }
}
