// Settings the main panel changes while the program runs: the value range of the charts of
// previews created from now on (existing charts keep theirs), and where the data-file time
// stamps come from. Both are kept in the configuration file at the end of the run.
#include "app/display_settings.h"
#include "app/app_state.h"
#include "platform/platform.h"

namespace {

void TakeReal(int panel, int control, double &setting) {
    double value = 0.0;
    if (GetCtrlVal(panel, control, &value) == 0) {
        setting = value;
    }
}

}  // namespace

int ClbkFun_DisplayRangeUpper(int panel, int control, int event, void * /*callbackData*/,
                              int /*eventData1*/, int /*eventData2*/) {
    if (event == EVENT_COMMIT) {
        TakeReal(panel, control, DisplayRange_UpperValue);
    }
    return 0;
}

int ClbkFun_DisplayRangeLower(int panel, int control, int event, void * /*callbackData*/,
                              int /*eventData1*/, int /*eventData2*/) {
    if (event == EVENT_COMMIT) {
        TakeReal(panel, control, DisplayRange_LowerValue);
    }
    return 0;
}

int ClbkFun_TimeSource(int panel, int control, int event, void * /*callbackData*/,
                       int /*eventData1*/, int /*eventData2*/) {
    if (event == EVENT_COMMIT) {
        int source = TIME_SOURCE_PC;
        if (GetCtrlVal(panel, control, &source) == 0) {
            TimeSource = source != 0 ? TIME_SOURCE_MODULE : TIME_SOURCE_PC;
        }
    }
    return 0;
}
