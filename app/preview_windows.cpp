// Where the meters' previews open (preview_windows.h): a remembered place, else the
// next place of the cascade, worked out when the preview is made so that showing it later moves
// nothing under the user's eyes.
#include "app/preview_windows.h"
#include "app/app_state.h"
#include "app/event_log.h"
#include "app/preview_placement.h"
#include "app/setting_lines.h"
#include "app/station_settings.h"
#include "platform/platform.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kPlacesFileName = "GKM72 previews.gkp";

// The main panel's buttons, which a preview must not cover: the user needs Exit and the
// recording buttons whatever is open.
constexpr std::array<int, 4> kMainPanelButtons = {EKRGL_BROWSE, EKRGL_WRITEBEGIN, EKRGL_WRITEEND,
                                                  EKRGL_EXIT};

std::string PlacesFile() {
    return Fun_BesideConfiguration(kPlacesFileName);
}

// A meter's state number in the places file: its short serial number's 32 bits.
int StateNumberOf(const DeviceListItem &entry) {
    return static_cast<int>(
        static_cast<unsigned int>(std::strtoul(entry.ShortSerialNumber, nullptr, 16)));
}

int PanelNumber(int panel, int attribute) {
    int value = 0;
    GetPanelAttribute(panel, attribute, &value);
    return value;
}

int ControlNumber(int panel, int control, int attribute) {
    int value = 0;
    GetCtrlAttribute(panel, control, attribute, &value);
    return value;
}

std::vector<ScreenRect> MainPanelButtons() {
    std::vector<ScreenRect> buttons;
    if (PanelEkrGl <= 0) {
        return buttons;
    }
    const int left = PanelNumber(PanelEkrGl, ATTR_LEFT);
    const int top = PanelNumber(PanelEkrGl, ATTR_TOP);
    for (const int button : kMainPanelButtons) {
        buttons.push_back({left + ControlNumber(PanelEkrGl, button, ATTR_LEFT),
                           top + ControlNumber(PanelEkrGl, button, ATTR_TOP),
                           ControlNumber(PanelEkrGl, button, ATTR_WIDTH),
                           ControlNumber(PanelEkrGl, button, ATTR_HEIGHT)});
    }
    return buttons;
}

void Cascade(int preview, int slot) {
    ScreenRect workArea;
    GetScreenWorkArea(&workArea.top, &workArea.left, &workArea.height, &workArea.width);
    const int frameLeft = PanelNumber(preview, ATTR_FRAME_LEFT);
    const int frameTop = PanelNumber(preview, ATTR_FRAME_TOP);
    const ScreenRect frame =
        CascadedPreviewPlace(slot, workArea, PanelNumber(preview, ATTR_FRAME_WIDTH),
                             PanelNumber(preview, ATTR_FRAME_HEIGHT), MainPanelButtons());
    // The panel is placed by its inside, which lies where it does within the frame.
    SetPanelAttribute(preview, ATTR_LEFT, frame.left + PanelNumber(preview, ATTR_LEFT) - frameLeft);
    SetPanelAttribute(preview, ATTR_TOP, frame.top + PanelNumber(preview, ATTR_TOP) - frameTop);
}

}  // namespace

void Fun_PlacePreview(int index) {
    if (index < 0 || index >= kDeviceListSize) {
        return;
    }
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    const int preview = entry.PrevScrPanel;
    if (entry.Used == 0 || preview <= 0) {
        return;
    }
    // The state also brings back the values the preview showed at the end of the last run. Its
    // records set them again, all but the average, which only a new record of a measuring
    // meter sets: the last run's must not pass for this one's.
    double average = 0.0;
    GetCtrlVal(preview, PREVSCR_AVERAGE, &average);
    const std::string file = PlacesFile();
    if (RecallPanelState(preview, file.c_str(), StateNumberOf(entry)) == 0) {
        SetCtrlVal(preview, PREVSCR_AVERAGE, average);
        return;
    }
    Fun_SayIgnoredSettingsFile(file.c_str());  // a file in its place that cannot be one
    Cascade(preview, index);
}

void Fun_SavePreviewPlaces(void) {
    if (IsHeadlessRun()) {
        return;
    }
    const std::string file = PlacesFile();
    for (const DeviceListItem &entry : DeviceList) {
        if (entry.Used == 0 || entry.PrevScrPanel <= 0) {
            continue;
        }
        if (SavePanelState(entry.PrevScrPanel, file.c_str(), StateNumberOf(entry)) != 0) {
            Fun_LogEvent("preview places not saved: cannot write %s",
                         MapPath(file.c_str()).c_str());
            return;
        }
    }
}
