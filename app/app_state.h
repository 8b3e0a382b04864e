// The gkm72 program's shared state: its constants, the five settings kept in its configuration
// file, the device table and the main panel. Everything runs on the one user-interface thread,
// so this is plain module-level state. The paths live in the tool library (KVNarzed.h).
#pragma once

#include "narzed/KVNarzed.h"

#include "gkm72_version.h"

#include <array>
#include <string>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr const char *kProgramName = "GKM72";  // builds file names and the default meter label
constexpr const char *kTitleText = "User program for Ventrox ZigBee Coordinator, model GKM72";
constexpr const char *kVersionPrefix = ", software version:";
constexpr const char *kVersionText = GKM72_VERSION;

constexpr unsigned char kCoordinatorId = 40;   // the GKM724's address on the link
constexpr unsigned char kProgramLinkId = 113;  // ours, on a link the program opens itself
constexpr double kDirectLinkTimeOut = 0.1;     // seconds, on a link the program opens itself
constexpr int kCoordinatorAttempts = 5;        // tries per request to the coordinator

// Panel resources of GKM72_G.uir.
constexpr int kMainPanelResource = 1;
constexpr int kPreviewPanelResource = 2;
constexpr int kOverviewPanelResource = 5;
constexpr int kAlarmsPanelResource = 6;

// Main panel controls.
enum MainPanelControl {
    EKRGL_MAINTIMER = 3,
    EKRGL_SERIALNUMBER = 4,
    EKRGL_DEVICELIST = 6,
    EKRGL_WRITEEND = 7,
    EKRGL_WRITEBEGIN = 8,
    EKRGL_FILENAME = 9,
    EKRGL_BROWSE = 10,
    EKRGL_RANGELOWER = 11,
    EKRGL_RANGEUPPER = 12,
    EKRGL_TIMESOURCE = 13,
    EKRGL_EXIT = 14,      // the panel's close control
    EKRGL_STATUS = 15,    // the station's status line (text indicator)
    EKRGL_OVERVIEW = 20,  // opens the overview of every meter
    EKRGL_ALARMS = 21,    // opens the Alarms window
};

// Overview panel controls.
enum OverviewPanelControl {
    OVERVIEW_TABLE = 2,
    OVERVIEW_CLOSE = 3,  // the panel's close control
};

// Alarms panel controls.
enum AlarmsPanelControl {
    ALARMS_TABLE = 2,
    ALARMS_CLOSE = 3,  // the panel's close control
    ALARMS_COMMENT = 4,
    ALARMS_ACKNOWLEDGE = 5,
    ALARMS_MINUTES = 6,  // how long Shelve shelves
    ALARMS_SHELVE = 7,
    ALARMS_MESSAGE = 8,  // what the window's last act did, or why it was refused
    ALARMS_JOURNAL = 9,
    ALARMS_BEEP = 10,
};

// Preview panel controls; PAGE_CHART is on each of the three tab pages.
enum PreviewPanelControl {
    PREVSCR_LABEL = 3,
    PREVSCR_AVERAGE = 4,
    PREVSCR_LEVEL = 5,
    PREVSCR_POWER = 7,
    PREVSCR_ADDRESS = 8,
    PREVSCR_COMMENT = 9,
    PREVSCR_TAB = 10,
    PREVSCR_GAS = 11,
    PREVSCR_HIDE = 12,        // the panel's close control
    PREVSCR_ALARM = 13,       // the meter's alarm state in words, coloured by it
    PREVSCR_STEL = 14,        // the current 15-minute average
    PREVSCR_TWA = 15,         // the running TWA
    PREVSCR_PROJECTION = 16,  // when the 8-h limit is reached
};
enum PreviewPageControl {
    PAGE_CHART = 2
};

// ---------------------------------------------------------------------------------------------
// Settings (kept in the configuration file)
// ---------------------------------------------------------------------------------------------

constexpr int kFileNameLength = 260;  // characters of OutputDataFileLastName, without the NUL

enum TimeSourceValue {
    TIME_SOURCE_PC = 0,
    TIME_SOURCE_MODULE = 1
};

extern double PollingInterval;                            // seconds between polls, 0.2 .. 50
extern char OutputDataFileLastName[kFileNameLength + 1];  // data file name pattern
extern double DisplayRange_UpperValue;                    // preview charts' value axis
extern double DisplayRange_LowerValue;
extern int TimeSource;  // TimeSourceValue

// ---------------------------------------------------------------------------------------------
// Device table and panels
// ---------------------------------------------------------------------------------------------

constexpr int kDeviceListSize = 20;
constexpr int kPreviewPages = 3;

struct DeviceListItem {
    int Used;  // 1 once the entry belongs to a meter
    unsigned long long SerialNumber;
    int PrevScrPanel;                 // the meter's preview panel
    int TabPagePanel[kPreviewPages];  // its three tab pages
    int DataFile;                     // open data file, -1 when not recording
    unsigned int LastTimeDataCode;    // time code of the last record shown
    char ShortSerialNumber[9];
};

extern std::array<DeviceListItem, kDeviceListSize> DeviceList;
extern int PanelEkrGl;            // the main panel
extern unsigned char NrIdGKM724;  // the coordinator's address
// The coordinator's serial number once it answered the request for it; "" before.
extern std::string coordinatorSerialNumber;
// 1 once a meter beyond the 20 reported and the main panel said so (it says so only once).
extern int deviceListFullNoted;

// The device table and the main panel handle, as before any meter reported.
void InicjujZmienne(void);
