// Shared by the user-interface tests: one user interface per process, the test panel file, and
// callbacks that record what reached them.
#pragma once

#include "platform/platform.h"
#include "platform/test_seams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// Control numbers of tests/platform_ui/test_panels.uir.
enum TestPanelControl {
    TP_ADDRESS = 1,
    TP_AVERAGE = 2,
    TP_NAME = 3,
    TP_GAS = 4,
    TP_TIMESOURCE = 5,
    TP_START = 6,
    TP_LED = 7,
    TP_DEVICES = 8,
    TP_CHARTS = 9,
    TP_GAUGE = 10,
    TP_TIMER = 11,
    TP_NOTES = 12,
    TP_DIALMODE = 13,
    TP_RECORDALL = 14,
    TP_PLAIN = 15,
    TP_CLOSE = 20,
    PAGE_CHART = 2,
};
enum DialogControl {
    DLG_OK = 2,
    DLG_CANCEL = 3,
    DLG_COUNT = 4,
    DLG_TIMER = 5,
    DLG_GAUGE = 6,
    DLG_HELP = 7
};
enum PreviewControl {
    PV_POWER = 7,
    PV_TAB = 10,
    PV_HIDE = 12
};

struct Call {
    int panel;
    int control;
    int event;
    int eventData1 = 0;  // a table's double-click: the row and the column
    int eventData2 = 0;
    bool operator==(const Call &) const = default;
};

// What the test callbacks saw, and what they should do while they run.
struct Recorder {
    std::vector<Call> calls;
    std::function<void(const Call &)> onCommit;  // runs inside TestCommit / TestClose
    std::function<void(const Call &)> onTick;    // runs inside TestTick
};
Recorder &Record();

std::string PanelFile();  // path of test_panels.uir

// Starts the user interface once and resets the per-test state around each test.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int Load(int resource, int parent = 0);

private:
    std::vector<int> loaded_;
};

}  // namespace uitest
