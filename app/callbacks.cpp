// The program's panel callbacks by the names GKM72_G.uir gives them.
#include "app/callbacks.h"
#include "app/alarms_window.h"
#include "app/display_settings.h"
#include "app/meter_overview.h"
#include "app/polling.h"
#include "app/preview.h"
#include "app/recording.h"
#include "app/shutdown.h"
#include "platform/platform.h"

#include <iterator>

namespace {

// Pairs each callback's text name with its function, and Fun_RegisterCallbacks hands the whole
// table to the run-time in one call. The compiler checks the function but not the text, so a name
// must keep the resource's exact spelling, with its CbkFun_ or ClbkFun_ prefix.
constexpr CallbackEntry kCallbacks[] = {
    {"CbkFun_Exit", CbkFun_Exit},
    {"CbkFun_MainTimer", CbkFun_MainTimer},
    {"CbkFun_List", CbkFun_List},
    {"CbkFun_Hide", CbkFun_Hide},
    {"ClbkFun_PrevScr_PowerOnOff", ClbkFun_PrevScr_PowerOnOff},
    {"ClbkFun_DisplayRangeUpper", ClbkFun_DisplayRangeUpper},
    {"ClbkFun_DisplayRangeLower", ClbkFun_DisplayRangeLower},
    {"ClbkFun_TimeSource", ClbkFun_TimeSource},
    {"ClbkFun_StartWriteToFile", ClbkFun_StartWriteToFile},
    {"ClbkFun_StopWriteToFile", ClbkFun_StopWriteToFile},
    {"ClbkFun_Browse", ClbkFun_Browse},
    {"CbkFun_ShowOverview", CbkFun_ShowOverview},
    {"CbkFun_HideOverview", CbkFun_HideOverview},
    {"CbkFun_OverviewTable", CbkFun_OverviewTable},
    {"CbkFun_ShowAlarms", CbkFun_ShowAlarms},
    {"CbkFun_HideAlarms", CbkFun_HideAlarms},
    {"CbkFun_AcknowledgeAlarm", CbkFun_AcknowledgeAlarm},
    {"CbkFun_ShelveAlarm", CbkFun_ShelveAlarm},
    {"CbkFun_AlarmBeep", CbkFun_AlarmBeep},
};

}  // namespace

void Fun_RegisterCallbacks(void) {
    // The count follows the array, now 19 rows, so a new callback needs only its row. The table
    // has static storage and outlives this call.
    RegisterCallbacks(kCallbacks, static_cast<int>(std::size(kCallbacks)));
}
