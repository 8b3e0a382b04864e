// The recording buttons. Start opens one file per meter listed, named from the data file name
// and the meter's short serial number, and each meter that reports later gets its own at once
// (app/meter_data_files.cpp); stop closes them all. Files are opened for appending, so stopping
// and starting again, or a restart that resumes recording, continues the same files.
//
// A start records every meter whose file opens. A file that does not open (or, with no meter
// yet, a data folder that cannot be written) stops only its meter: the popup names each one,
// and each is retried with its records kept, as a fault that comes later is; the status line
// and the event log say so until it ends. Only a name no file name can be made from starts
// nothing.
#include "app/recording.h"
#include "app/app_state.h"
#include "app/data_file_names.h"
#include "app/event_log.h"
#include "app/meter_data_files.h"
#include "app/station_settings.h"
#include "platform/platform.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kBrowseTitle = "Select file for writing data";
constexpr const char *kBrowseFileSpec = "*.txt";
constexpr int kSaveDialog = 1;

constexpr const char *kRefusedTitle = "Recording not started";
constexpr const char *kPatternTooShort =
    "The data file name must have at least four characters, such as C:\\Data\\run1.txt. "
    "Choose it with the Browse button.";
constexpr const char *kNameTooLong =
    "The data file names made from this file name would be longer than 260 characters. "
    "Choose a shorter one with the Browse button.";
constexpr const char *kFaultsTitle = "Data files not open";
constexpr const char *kStartedWithFaults =
    "Recording is on: every other meter is recorded. What cannot be written now is kept and "
    "written as soon as it can be; the status line shows the fault until then.";

// The name field is dimmed with the browse button: a name typed while recording could not
// count before the next start.
void ShowRecordingButtons(int panel, bool recording) {
    SetCtrlAttribute(panel, EKRGL_WRITEBEGIN, ATTR_DIMMED, recording ? 1 : 0);
    SetCtrlAttribute(panel, EKRGL_WRITEEND, ATTR_DIMMED, recording ? 0 : 1);
    SetCtrlAttribute(panel, EKRGL_BROWSE, ATTR_DIMMED, recording ? 1 : 0);
    SetCtrlAttribute(panel, EKRGL_FILENAME, ATTR_DIMMED, recording ? 1 : 0);
}

// Kept at once, so that a restart after any end, a crash included, knows whether to resume.
void KeepRecordingState(bool on) {
    if (stationSettings.recordingOn != on) {
        stationSettings.recordingOn = on;
        Fun_WriteStationSettings();
    }
}

// The popup for the user who pressed start and whose files did not all open: each fault, and
// that recording is on all the same.
std::string FaultsText(const std::vector<std::string> &faults) {
    std::string text;
    for (std::string fault : faults) {
        fault[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fault[0])));
        text += fault + ".\n";
    }
    return text + "\n" + kStartedWithFaults;
}

// The message for a pattern no data file name can be made from, or none.
const char *PatternProblem(const char *pattern) {
    std::array<char, kFileNameLength + 1> name{};
    switch (Fun_MakeDataFileName(pattern, "00000000", name.data())) {
    case -1: return kPatternTooShort;
    case -2: return kNameTooLong;
    default: return nullptr;
    }
}

}  // namespace

int ClbkFun_StartWriteToFile(int panel, int /*control*/, int event, void * /*callbackData*/,
                             int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // What the user typed into the name field counts, as it does for the browse button.
    GetCtrlVal(panel, EKRGL_FILENAME, OutputDataFileLastName, kFileNameLength + 1);
    // A pattern no name can be made from starts nothing: no file, no change of the buttons.
    if (const char *problem = PatternProblem(OutputDataFileLastName)) {
        MessagePopup(kRefusedTitle, problem);
        return 0;
    }
    const std::vector<std::string> faults = Fun_BeginRecording();
    ShowRecordingButtons(panel, true);
    KeepRecordingState(true);
    if (!faults.empty()) {
        // Recording is on and the others' records are coming: the popup must not hold them.
        NoticePopup(kFaultsTitle, FaultsText(faults).c_str());
    }
    return 0;
}

int ClbkFun_StopWriteToFile(int panel, int /*control*/, int event, void * /*callbackData*/,
                            int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ShowRecordingButtons(panel, false);
    Fun_EndRecording();
    KeepRecordingState(false);
    return 0;
}

void Fun_StartRecordingUnattended(void) {
    if (Fun_RecordingIsOn()) {
        return;
    }
    if (const char *problem = PatternProblem(OutputDataFileLastName)) {
        Fun_LogEvent("recording not started: %s", problem);
        return;
    }
    Fun_BeginRecording();  // each fault is in the event log already
    Fun_LogEvent("recording started to %s", MapPath(OutputDataFileLastName).c_str());
    if (PanelEkrGl > 0) {
        ShowRecordingButtons(PanelEkrGl, true);
    }
    KeepRecordingState(true);
}

int ClbkFun_Browse(int panel, int /*control*/, int event, void * /*callbackData*/,
                   int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // What the user typed counts from here on, even when the dialog is cancelled.
    GetCtrlVal(panel, EKRGL_FILENAME, OutputDataFileLastName, kFileNameLength + 1);
    std::array<char, kMaxPathLen> chosen{};
    if (FileSelectPopup(OutputDataFileLastName, kBrowseFileSpec, kBrowseTitle, kSaveDialog,
                        chosen.data()) > 0) {
        std::strncpy(OutputDataFileLastName, chosen.data(), kFileNameLength);
        OutputDataFileLastName[kFileNameLength] = '\0';
        SetCtrlVal(panel, EKRGL_FILENAME, OutputDataFileLastName);
    }
    return 0;
}
