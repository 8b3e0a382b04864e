// The test mode of test_mode.h: the test report, the show-and-record action and the opening of
// the Alarms window.
#include "app/test_mode.h"
#include "app/alarms_window.h"
#include "app/app_state.h"
#include "app/meter_overview.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "platform/unique_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char *kReportVariable = "GKM72_TEST_REPORT";
constexpr const char *kShowAndRecordVariable = "GKM72_TEST_SHOW_AND_RECORD";
constexpr const char *kShowAlarmsVariable = "GKM72_TEST_SHOW_ALARMS";

void WriteText(const std::string &path, const std::string &text) {
    platform::UniqueFile file(path.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    if (file.IsOpen()) {
        WriteFile(file.Handle(), text);
    }
}

// The main panel's lines of the report: its title, and its serial number and whether that was
// dimmed.
std::string MainPanelLines(int panel) {
    std::array<char, 512> title{};
    GetPanelAttribute(panel, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    std::array<char, 64> serial{};
    GetCtrlVal(panel, EKRGL_SERIALNUMBER, serial.data(), static_cast<int>(serial.size()));
    int dimmed = 0;
    GetCtrlAttribute(panel, EKRGL_SERIALNUMBER, ATTR_DIMMED, &dimmed);
    return std::string("title\t") + title.data() + "\n" + "serial\t" + serial.data() + "\t" +
           std::to_string(dimmed) + "\n";
}

// "<report>.status": the status line as the main panel shows it at the end.
void NoteStatusLine(int panel, const std::string &reportPath) {
    std::array<char, 512> status{};
    GetCtrlVal(panel, EKRGL_STATUS, status.data(), static_cast<int>(status.size()));
    WriteText(reportPath + ".status", std::string(status.data()) + "\n");
}

// "<report>.meters", and a picture of each preview shown.
void NoteMeters(const std::string &reportPath) {
    int items = 0;
    GetNumListItems(PanelEkrGl, EKRGL_DEVICELIST, &items);
    std::string text;
    for (int item = 0; item < items; ++item) {
        std::array<char, 512> label{};
        int checked = 0;
        int index = -1;
        GetLabelFromIndex(PanelEkrGl, EKRGL_DEVICELIST, item, label.data(),
                          static_cast<int>(label.size()));
        IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, item, &checked);
        GetValueFromIndex(PanelEkrGl, EKRGL_DEVICELIST, item, &index);
        int points = 0;
        int dimmed = 0;
        if (index >= 0 && index < kDeviceListSize) {
            const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
            GetNumStripChartPoints(entry.TabPagePanel[0], PAGE_CHART, &points);
            GetCtrlAttribute(entry.PrevScrPanel, PREVSCR_AVERAGE, ATTR_DIMMED, &dimmed);
            if (checked != 0) {
                SavePanelImage(entry.PrevScrPanel,
                               (reportPath + ".meter" + std::to_string(item) + ".png").c_str());
            }
        }
        text += "meter\t" + std::string(label.data()) + "\t" + std::to_string(checked) + "\t" +
                std::to_string(points) + "\t" + std::to_string(dimmed) + "\n";
    }
    WriteText(reportPath + ".meters", text);
}

std::string TimeField(double time) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3f", time);
    return text.data();
}

// "<report>.charts": each shown meter's ten-minute chart as its slots hold it, so that a test can
// tell from the data, not the picture, where the trace was broken. A line "chart", the short
// serial number, the number of slots and the times of the first and last; then a line "gap" per
// break, with the times of the slots on either side of it.
void NoteChartGaps(const std::string &reportPath) {
    constexpr int kTenMinutePage = 1;
    std::string text;
    std::vector<StripChartSlot> slots;
    for (const DeviceListItem &entry : DeviceList) {
        if (entry.Used == 0 || entry.PrevScrPanel <= 0) {
            continue;
        }
        const int page = entry.TabPagePanel[kTenMinutePage];
        const int count = GetStripChartSlots(page, PAGE_CHART, nullptr, 0);
        if (count < 0) {
            continue;
        }
        slots.resize(static_cast<std::size_t>(count));
        GetStripChartSlots(page, PAGE_CHART, slots.data(), count);
        const std::string serial = entry.ShortSerialNumber;
        text += "chart\t" + serial + "\t" + std::to_string(count);
        if (!slots.empty()) {
            text += "\t" + TimeField(slots.front().time) + "\t" + TimeField(slots.back().time);
        }
        text += "\n";
        // A mark before the first slot joins nothing, so it is no break between points.
        for (std::size_t i = 1; i < slots.size(); ++i) {
            if (slots[i].gapBefore != 0) {
                text += "gap\t" + serial + "\t" + TimeField(slots[i - 1].time) + "\t" +
                        TimeField(slots[i].time) + "\n";
            }
        }
    }
    WriteText(reportPath + ".charts", text);
}

// "<report>.overview": the overview's rows as shown, top first, its text cells and the number of
// points of its sparkline separated by tabs; and its picture. Nothing when it was never opened.
void NoteOverview(const std::string &reportPath) {
    const int panel = Fun_OverviewPanel();
    int rows = 0;
    if (panel <= 0 || GetNumTableRows(panel, OVERVIEW_TABLE, &rows) != 0) {
        return;
    }
    constexpr int kTextColumns = 8;
    constexpr int kSparklineColumn = 8;
    std::string text;
    for (int position = 0; position < rows; ++position) {
        int row = -1;
        GetTableRowFromPosition(panel, OVERVIEW_TABLE, position, &row);
        for (int column = 0; column < kTextColumns; ++column) {
            std::array<char, 512> cell{};
            GetTableCellVal(panel, OVERVIEW_TABLE, row, column, cell.data(),
                            static_cast<int>(cell.size()));
            text += std::string(cell.data()) + "\t";
        }
        const int points = GetTableCellSparkline(panel, OVERVIEW_TABLE, row, kSparklineColumn,
                                                 nullptr, nullptr, 1 << 20, nullptr, nullptr);
        text += std::to_string(points) + "\n";
    }
    WriteText(reportPath + ".overview", text);
    SavePanelImage(panel, (reportPath + ".overview.png").c_str());
}

// "<report>.alarms": the Alarms window's rows as shown, top first, their cells separated by
// tabs; and its picture. Nothing when it was never opened.
void NoteAlarms(const std::string &reportPath) {
    const int panel = Fun_AlarmsPanel();
    int rows = 0;
    if (panel <= 0 || GetNumTableRows(panel, ALARMS_TABLE, &rows) != 0) {
        return;
    }
    constexpr int kColumns = 7;
    std::string text;
    for (int position = 0; position < rows; ++position) {
        int row = -1;
        GetTableRowFromPosition(panel, ALARMS_TABLE, position, &row);
        for (int column = 0; column < kColumns; ++column) {
            std::array<char, 512> cell{};
            GetTableCellVal(panel, ALARMS_TABLE, row, column, cell.data(),
                            static_cast<int>(cell.size()));
            text += (column > 0 ? "\t" : "") + std::string(cell.data());
        }
        text += "\n";
    }
    WriteText(reportPath + ".alarms", text);
    SavePanelImage(panel, (reportPath + ".alarms.png").c_str());
}

std::string Tabbed(const char *what, const std::vector<int> &numbers) {
    std::string line = what;
    for (const int number : numbers) {
        line += "\t" + std::to_string(number);
    }
    return line + "\n";
}

// "<report>.places": the screen's work area, the main panel's buttons and each listed meter's
// preview, frame and inside, on the desktop.
void NotePlaces(const std::string &reportPath) {
    std::string text;
    int top = 0, left = 0, height = 0, width = 0;
    GetScreenWorkArea(&top, &left, &height, &width);
    text += Tabbed("workarea", {left, top, width, height});
    int panelLeft = 0, panelTop = 0;
    GetPanelAttribute(PanelEkrGl, ATTR_LEFT, &panelLeft);
    GetPanelAttribute(PanelEkrGl, ATTR_TOP, &panelTop);
    for (const int button : {EKRGL_BROWSE, EKRGL_WRITEBEGIN, EKRGL_WRITEEND, EKRGL_EXIT}) {
        std::array<int, 4> at{};
        GetCtrlAttribute(PanelEkrGl, button, ATTR_LEFT, &at[0]);
        GetCtrlAttribute(PanelEkrGl, button, ATTR_TOP, &at[1]);
        GetCtrlAttribute(PanelEkrGl, button, ATTR_WIDTH, &at[2]);
        GetCtrlAttribute(PanelEkrGl, button, ATTR_HEIGHT, &at[3]);
        text += Tabbed("button", {panelLeft + at[0], panelTop + at[1], at[2], at[3]});
    }
    for (const DeviceListItem &entry : DeviceList) {
        if (entry.Used == 0 || entry.PrevScrPanel <= 0) {
            continue;
        }
        std::vector<int> place;
        for (const int attribute : {ATTR_FRAME_LEFT, ATTR_FRAME_TOP, ATTR_FRAME_WIDTH,
                                    ATTR_FRAME_HEIGHT, ATTR_LEFT, ATTR_TOP}) {
            place.push_back(0);
            GetPanelAttribute(entry.PrevScrPanel, attribute, &place.back());
        }
        text += Tabbed((std::string("preview\t") + entry.ShortSerialNumber).c_str(), place);
    }
    WriteText(reportPath + ".places", text);
}

void ShowEveryPreviewAndStartRecording() {
    int items = 0;
    GetNumListItems(PanelEkrGl, EKRGL_DEVICELIST, &items);
    for (int item = 0; item < items; ++item) {
        SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, item, 1);
    }
    SimulateCommit(PanelEkrGl, EKRGL_WRITEBEGIN);
    SimulateCommit(PanelEkrGl, EKRGL_OVERVIEW);
}

class TestMode final : public RunObserver {
public:
    // `reportPath` "" for no report; `showAndRecordAfter` 0 for no action.
    TestMode(std::string reportPath, int showAndRecordAfter, int showAlarmsAfter)
        : reportPath_(std::move(reportPath)), showAndRecordAfter_(showAndRecordAfter),
          showAlarmsAfter_(showAlarmsAfter) {}

    void Started() override {
        if (Reporting()) {
            ScriptPopups(true);
        }
    }

    void Running() override {
        if (Reporting()) {
            running_ = true;
            WriteReport();
        }
    }

    void Polled(int poll) override {
        if (showAndRecordAfter_ > 0 && poll == showAndRecordAfter_) {
            ShowEveryPreviewAndStartRecording();
        }
        if (showAlarmsAfter_ > 0 && poll == showAlarmsAfter_) {
            SimulateCommit(PanelEkrGl, EKRGL_ALARMS);
        }
    }

    void Ending(int mainPanel) override {
        if (!Reporting() || mainPanel <= 0) {
            return;
        }
        mainPanelLines_ = MainPanelLines(mainPanel);
        SavePanelImage(mainPanel, (reportPath_ + ".png").c_str());
        NoteMeters(reportPath_);
        NoteChartGaps(reportPath_);
        NoteOverview(reportPath_);
        NoteAlarms(reportPath_);
        NotePlaces(reportPath_);
        NoteStatusLine(mainPanel, reportPath_);
    }

    void Ended() override {
        if (Reporting()) {
            WriteReport();
        }
    }

private:
    bool Reporting() const { return !reportPath_.empty(); }

    void WriteReport() const {
        std::string text;
        for (const PopupRecord &popup : PopupLog()) {
            text += "popup\t" + popup.title + "\t" + popup.text + "\n";
        }
        if (running_) {
            text += "running\n";
        }
        text += mainPanelLines_;
        WriteText(reportPath_, text);
    }

    const std::string reportPath_;
    const int showAndRecordAfter_;
    const int showAlarmsAfter_;
    bool running_ = false;        // the event loop was reached
    std::string mainPanelLines_;  // once the exit control ran
};

}  // namespace

std::unique_ptr<RunObserver> TestModeFromEnvironment() {
    const char *report = std::getenv(kReportVariable);
    const char *showAndRecord = std::getenv(kShowAndRecordVariable);
    std::string reportPath = report != nullptr ? report : "";
    const int showAndRecordAfter = showAndRecord != nullptr ? std::atoi(showAndRecord) : 0;
    const char *showAlarms = std::getenv(kShowAlarmsVariable);
    const int showAlarmsAfter = showAlarms != nullptr ? std::atoi(showAlarms) : 0;
    if (reportPath.empty() && showAndRecordAfter <= 0 && showAlarmsAfter <= 0) {
        return nullptr;
    }
    return std::make_unique<TestMode>(std::move(reportPath), showAndRecordAfter, showAlarmsAfter);
}
