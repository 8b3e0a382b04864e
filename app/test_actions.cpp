// The seams of test_actions.h.
#include "app/test_actions.h"
#include "app/app_state.h"
#include "app/text_file.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

// The tick after which the seam acts, 0 when it is off.
int TicksBeforeShowAndRecord() {
    // The variable is read and parsed once, at the first call, so a later change to the
    // environment has no effect. Text that is not a number gives 0, which leaves the seam off.
    static const int ticks = [] {
        const char *setting = std::getenv("GKM72_TEST_SHOW_AND_RECORD");
        return setting != nullptr ? std::atoi(setting) : 0;
    }();
    return ticks;
}

void ShowEveryPreviewAndStartRecording() {
    int items = 0;
    GetNumListItems(PanelEkrGl, EKRGL_DEVICELIST, &items);
    for (int item = 0; item < items; ++item) {
        SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, item, 1);
    }
    SimulateCommit(PanelEkrGl, EKRGL_WRITEBEGIN);
}

}  // namespace

void AfterTickForTestActions(void) {
    static int ticks = 0;
    // The count advances only while the seam is on, and the equality lets it act once: with 3, the
    // first two calls count 1 and 2, the third acts, and the fourth counts 4 and passes by.
    if (TicksBeforeShowAndRecord() > 0 && ++ticks == TicksBeforeShowAndRecord()) {
        ShowEveryPreviewAndStartRecording();
    }
}

void NoteMetersForTestReport(const std::string &reportPath) {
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
        // The index starts at -1, so an item that yields no usable index never reaches DeviceList;
        // its line is still written, with 0 points and 0 for dimmed.
        if (index >= 0 && index < kDeviceListSize) {
            const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
            GetNumStripChartPoints(entry.TabPagePanel[0], PAGE_CHART, &points);
            GetCtrlAttribute(entry.PrevScrPanel, PREVSCR_AVERAGE, ATTR_DIMMED, &dimmed);
            if (checked != 0) {
                // The picture is numbered by the item's position in the list, not by its
                // DeviceList index, so it matches the order of the lines.
                SavePanelImage(entry.PrevScrPanel,
                               (reportPath + ".meter" + std::to_string(item) + ".png").c_str());
            }
        }
        text += "meter\t" + std::string(label.data()) + "\t" + std::to_string(checked) + "\t" +
                std::to_string(points) + "\t" + std::to_string(dimmed) + "\n";
    }
    // Truncating replaces an earlier run's file, even when the list is empty.
    TextFile file((reportPath + ".meters").c_str(), FILE_WRITE, FILE_TRUNCATE);
    if (file.IsOpen()) {
        WriteFile(file.Handle(), text);
    }
}
