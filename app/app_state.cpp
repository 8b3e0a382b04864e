// The program's shared state and its start values.
#include "app/app_state.h"
#include "app/line_keeper.h"
#include "app/meter_data_files.h"
#include "app/meter_overview.h"
#include "app/station_status.h"

// Holds the state the modules share; InicjujZmienne resets the device entries, the panel handle
// and four modules' own state, but leaves the five settings as they are.
double PollingInterval = 1.0;
char OutputDataFileLastName[kFileNameLength + 1] = "";
double DisplayRange_UpperValue = 5000.0;
double DisplayRange_LowerValue = 0.0;
int TimeSource = TIME_SOURCE_PC;

std::array<DeviceListItem, kDeviceListSize> DeviceList{};
int PanelEkrGl = 0;
unsigned char NrIdGKM724 = kCoordinatorId;
std::string coordinatorSerialNumber;
int deviceListFullNoted = 0;

void InicjujZmienne(void) {
    PanelEkrGl = 0;
    NrIdGKM724 = kCoordinatorId;
    deviceListFullNoted = 0;
    for (DeviceListItem &entry : DeviceList) {
        entry.Used = 0;
        entry.PrevScrPanel = 0;
        // Needed even on a fresh table: DeviceList{} starts this at 0, while -1 means no open
        // file.
        entry.DataFile = -1;
    }
    Fun_ClearStationStatus();
    Fun_ResetLineKeeper();
    Fun_ForgetRecording();
    Fun_ForgetOverview();
}
