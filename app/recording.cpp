// Recording to data files: start opens one file per meter known at that moment, named from the
// pattern the browse button chose and the meter's short serial number; stop closes them all.
// Files are opened for appending, so stopping and starting again continues the same files.
#include "app/app.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char *kBrowseTitle = "Select file for writing data";
constexpr const char *kBrowseFileSpec = "*.txt";
constexpr int kSaveDialog = 1;

constexpr std::size_t kCutFromPattern = 4;  // the pattern's extension, whatever it is
constexpr std::string_view kNameSeparator = "_";
constexpr std::string_view kDataFileExtension = ".Txt";
constexpr std::size_t kShortSerialLength = kShortSerialSize - 1;

constexpr const char *kRefusedTitle = "Recording not started";
constexpr const char *kPatternTooShort =
    "The data file name must have at least four characters, such as C:\\Data\\run1.txt. "
    "Choose it with the Browse button.";
constexpr const char *kNameTooLong =
    "The data file names made from this file name would be longer than 260 characters. "
    "Choose a shorter one with the Browse button.";

void ShowRecordingButtons(int panel, bool recording) {
    SetCtrlAttribute(panel, EKRGL_WRITEBEGIN, ATTR_DIMMED, recording ? 1 : 0);
    SetCtrlAttribute(panel, EKRGL_WRITEEND, ATTR_DIMMED, recording ? 0 : 1);
    SetCtrlAttribute(panel, EKRGL_BROWSE, ATTR_DIMMED, recording ? 1 : 0);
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

int Fun_MakeDataFileName(const char *pattern, const char *shortSerial, char *name) {
    name[0] = '\0';
    const std::string_view patternText = pattern != nullptr ? pattern : "";
    if (patternText.size() < kCutFromPattern) {
        return -1;
    }
    const std::string_view stem = patternText.substr(0, patternText.size() - kCutFromPattern);
    const char *serialEnd = std::find(shortSerial, shortSerial + kShortSerialLength, '\0');
    const std::string_view serial(shortSerial, static_cast<std::size_t>(serialEnd - shortSerial));
    const std::size_t length =
        stem.size() + kNameSeparator.size() + serial.size() + kDataFileExtension.size();
    if (length > static_cast<std::size_t>(kFileNameLength)) {
        return -2;
    }
    char *end = name;
    for (const std::string_view piece : {stem, kNameSeparator, serial, kDataFileExtension}) {
        std::memcpy(end, piece.data(), piece.size());
        end += piece.size();
    }
    *end = '\0';
    return 0;
}

int ClbkFun_StartWriteToFile(int panel, int /*control*/, int event, void * /*callbackData*/,
                             int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // A pattern no name can be made from starts nothing: no file, no change of the buttons.
    if (const char *problem = PatternProblem(OutputDataFileLastName)) {
        MessagePopup(kRefusedTitle, problem);
        return 0;
    }
    for (DeviceListItem &entry : DeviceList) {
        if (entry.Used == 0 || entry.DataFile != -1) {
            continue;
        }
        std::array<char, kFileNameLength + 1> name{};
        Fun_MakeDataFileName(OutputDataFileLastName, entry.ShortSerialNumber, name.data());
        // A file that cannot be opened leaves only its own meter unrecorded, and says so.
        const int file = CVI_OpenFile(name.data(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
        entry.DataFile = file >= 0 ? file : -1;
        if (file < 0) {
            const std::string consequence =
                std::string("meter ") + entry.ShortSerialNumber + " is not recorded";
            Fun_ReportFileFailure(consequence.c_str(), "open", name.data());
        }
    }
    ShowRecordingButtons(panel, true);
    return 0;
}

int ClbkFun_StopWriteToFile(int panel, int /*control*/, int event, void * /*callbackData*/,
                            int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ShowRecordingButtons(panel, false);
    for (DeviceListItem &entry : DeviceList) {
        if (entry.DataFile != -1) {
            CVI_CloseFile(entry.DataFile);
            entry.DataFile = -1;
        }
    }
    return 0;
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
