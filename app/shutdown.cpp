// The end of a run: the exit control of the main panel, which its window's close box and the
// termination signals press too.
#include "app/shutdown.h"
#include "NET20/KVNet20.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/config_writer.h"
#include "app/failure_report.h"
#include "app/main_panel.h"
#include "app/meter_data_files.h"
#include "app/preview_windows.h"
#include "app/publishing.h"
#include "app/run_observer.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

int CbkFun_Exit(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // No tick may run on the link once it is closed.
    SuspendTimerCallbacks();
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, 0);
    // Whatever closing reports, the run ends and the settings are kept.
    KVNet20_ZamZlacze();
    // Recording stays on (a restart may resume it); only what still waits is tried once more.
    Fun_WriteRecordingBacklog();
    // The broker hears that the station goes offline; the spool keeps what it has not taken.
    Fun_StopPublishing();
    Fun_SavePreviewPlaces();
    CurrentRunObserver().Ending(PanelEkrGl);
    Fun_StopAlarms();
    WycofajGrafikeEkrGl();
    QuitUserInterface(0);
    if (ZapiszZbiorKonfiguracyjny(SciezkaZbioruKonfig) != 0) {
        Fun_ReportFileFailure("settings not saved", "write", SciezkaZbioruKonfig);
    }
    return 0;
}
