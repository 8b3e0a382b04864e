// The main panel's status line. Two modules have something to say there, the line keeper and
// the recording, and neither should overwrite the other: each sets its own part, and the line
// shows both. The texts are kept here as well, so that a panel loaded later, or a run without
// one, still has the line as it stands.
#include "app/app.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <string>

namespace {

std::string linePart;
std::string recordingPart;

void Show() {
    if (PanelEkrGl > 0) {
        SetCtrlVal(PanelEkrGl, EKRGL_STATUS, Fun_StationStatusText().c_str());
    }
}

}  // namespace

void Fun_SetLineStatus(const char *text) {
    linePart = text != nullptr ? text : "";
    Show();
}

void Fun_SetRecordingStatus(const char *text) {
    recordingPart = text != nullptr ? text : "";
    Show();
}

std::string Fun_StationStatusText(void) {
    if (recordingPart.empty()) return linePart;
    if (linePart.empty()) return recordingPart;
    return linePart + " | " + recordingPart;
}
