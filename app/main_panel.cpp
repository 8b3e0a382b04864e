// The main panel: loaded once at start-up, filled from the settings and the coordinator's serial
// number, discarded at shutdown.
#include "app/main_panel.h"
#include "NET20/KVNet20.h"
#include "app/alarms_window.h"
#include "app/app_state.h"
#include "app/meter_overview.h"
#include "app/station_status.h"
#include "platform/platform.h"

#include <array>
#include <string>

namespace {

constexpr const char *kErrorTitle = "Error ocures";
constexpr const char *kCannotLoadMainPanel = "Can not read the graphic of main screen from file.";

}  // namespace

bool Fun_AskCoordinatorSerialNumber(void) {
    std::array<char, KVNet20_DlNumeruSeryjnego + 1> serialText{};
    for (int attempt = 0; attempt < kCoordinatorAttempts; ++attempt) {
        serialText.fill('\0');
        if (KVNet20_PodNumerSeryjny(NrIdGKM724, serialText.data()) == KVNet20_CmdDone) {
            serialText.back() = '\0';
            coordinatorSerialNumber = serialText.data();
            return true;
        }
    }
    return false;
}

int WyswietlGrafikeEkrGl(const char *uirPath) {
    PanelEkrGl = LoadPanel(0, uirPath, kMainPanelResource);
    if (PanelEkrGl <= 0) {
        PanelEkrGl = 0;
        MessagePopup(kErrorTitle, kCannotLoadMainPanel);
        return -1;
    }
    UaktualnijNastawyEkrGl();
    DisplayPanel(PanelEkrGl);
    return 0;
}

void UaktualnijNastawyEkrGl(void) {
    const std::string title = std::string(kTitleText) + kVersionPrefix + kVersionText;
    SetPanelAttribute(PanelEkrGl, ATTR_TITLE, title.c_str());

    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_INTERVAL, PollingInterval);
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, 0);

    // A coordinator that does not answer leaves the indicator dimmed with the text it had.
    if (Fun_AskCoordinatorSerialNumber()) {
        SetCtrlAttribute(PanelEkrGl, EKRGL_SERIALNUMBER, ATTR_DIMMED, 0);
        SetCtrlVal(PanelEkrGl, EKRGL_SERIALNUMBER, coordinatorSerialNumber.c_str());
    } else {
        SetCtrlAttribute(PanelEkrGl, EKRGL_SERIALNUMBER, ATTR_DIMMED, 1);
    }

    SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, OutputDataFileLastName);
    SetCtrlVal(PanelEkrGl, EKRGL_RANGEUPPER, DisplayRange_UpperValue);
    SetCtrlVal(PanelEkrGl, EKRGL_RANGELOWER, DisplayRange_LowerValue);
    SetCtrlVal(PanelEkrGl, EKRGL_TIMESOURCE, TimeSource);
    SetCtrlVal(PanelEkrGl, EKRGL_STATUS, Fun_StationStatusText().c_str());
}

void WycofajGrafikeEkrGl(void) {
    Fun_DiscardOverview();
    Fun_DiscardAlarmsWindow();
    if (PanelEkrGl > 0) {
        DiscardPanel(PanelEkrGl);
    }
    PanelEkrGl = 0;
}
