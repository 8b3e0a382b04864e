#include "ui_test_support.h"

#include <algorithm>

namespace uitest {
namespace {

int Remember(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0) {
    const Call call{panel, control, event, eventData1, eventData2};
    Record().calls.push_back(call);
    auto &hook = event == EVENT_TIMER_TICK ? Record().onTick : Record().onCommit;
    if (hook) {
        hook(call);
    }
    return 0;
}

int TestCommit(int panel, int control, int event, void *, int, int) {
    return Remember(panel, control, event);
}
int TestTick(int panel, int control, int event, void *, int, int) {
    return Remember(panel, control, event);
}
int TestClose(int panel, int control, int event, void *, int, int) {
    return Remember(panel, control, event);
}
int TestTableEvent(int panel, int control, int event, void *, int eventData1, int eventData2) {
    return Remember(panel, control, event, eventData1, eventData2);
}

constexpr CallbackEntry kCallbacks[] = {
    {"TestCommit", TestCommit},
    {"TestTick", TestTick},
    {"TestClose", TestClose},
    {"TestTableEvent", TestTableEvent},
};

}  // namespace

Recorder &Record() {
    static Recorder recorder;
    return recorder;
}

std::string PanelFile() {
    return std::string(GKM72_TEST_DATA_DIR) + "/test_panels.uir";
}

void UiTest::SetUp() {
    static bool started = [] {
        RegisterCallbacks(kCallbacks, static_cast<int>(std::size(kCallbacks)));
        char name[] = "platform_ui_tests";
        char *argv[] = {name, nullptr};
        return InitUserInterface(1, argv) == 0;
    }();
    ASSERT_TRUE(started) << "the user interface does not start (QT_QPA_PLATFORM=offscreen?)";
    Record() = Recorder{};
    ScriptPopups(true);
    ClearPopupLog();
    ClearUserActions();
}

void UiTest::TearDown() {
    while (ActivePopupPanel() != 0) {
        RemovePopup(0);
    }
    for (const int panel : loaded_) {
        DiscardPanel(panel);
    }
    Record() = Recorder{};
    ClearUserActions();
    ClearRunInterrupt();  // a case that raised SIGTERM leaves no interrupt to the next
    ProcessEventsFor(0);  // let discarded windows go
}

int UiTest::Load(int resource, int parent) {
    const int panel = LoadPanel(parent, PanelFile().c_str(), resource);
    if (panel > 0 && parent == 0) {
        loaded_.push_back(panel);
    }
    return panel;
}

}  // namespace uitest
