// The main panel's status line. Four modules have something to say there, the line keeper, the
// recording, the publishing and the alarms, and none should overwrite another: each sets its own part, and the line
// shows both. The texts are kept here as well, so that a panel loaded later, or a run without
// one, still has the line as it stands.
#include "app/station_status.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <string>

namespace {

std::string linePart;
std::string recordingPart;
std::string publishingPart;
std::string alarmPart;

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

void Fun_SetPublishingStatus(const char *text) {
    const std::string part = text != nullptr ? text : "";
    if (part == publishingPart) return;
    publishingPart = part;
    Show();
}

void Fun_SetAlarmStatus(const char *text) {
    const std::string part = text != nullptr ? text : "";
    if (part == alarmPart) return;
    alarmPart = part;
    Show();
}

void Fun_ClearStationStatus(void) {
    for (std::string *part : {&linePart, &recordingPart, &publishingPart, &alarmPart}) {
        part->clear();
    }
    Show();
}

std::string Fun_LineStatusText(void) {
    return linePart;
}

std::string Fun_StationStatusText(void) {
    std::string text;
    for (const std::string *part : {&linePart, &recordingPart, &publishingPart, &alarmPart}) {
        if (part->empty()) continue;
        if (!text.empty()) text += " | ";
        text += *part;
    }
    return text;
}
