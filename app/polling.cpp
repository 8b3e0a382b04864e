// The polling tick: make sure a coordinator of the expected type is on the link, ask how many
// records wait and fetch exactly that many, each handed to the record service. The tick shows
// nothing of its own; a request that fails five times in a row ends it (or, for a record, skips
// that record), and the next tick starts afresh. A line that is gone ends the poll at once: the
// line keeper (line_keeper.cpp) hears of every request and brings the line back, and the
// records left in the coordinator wait there for the first poll after.
#include "app/polling.h"
#include "NET20/KVNet20.h"
#include "app/alarm_beep.h"
#include "app/alarms.h"
#include "app/alarms_window.h"
#include "app/app_state.h"
#include "app/line_keeper.h"
#include "app/meter_overview.h"
#include "app/preview.h"
#include "app/publishing.h"
#include "app/record_service.h"
#include "app/run_observer.h"
#include "coordinator/GKM724.h"
#include "platform/platform.h"

#include <array>

namespace {

int polls = 0;  // ticks of the polling timer so far

// Runs `request` until it returns 0, at most the usual number of times; true when it did.
template <typename Request>
bool AskUntilDone(Request request) {
    for (int attempt = 0; attempt < kCoordinatorAttempts; ++attempt) {
        const int result = request();
        Fun_LineRequestDone(result);
        if (result == KVNet20_CmdDone) {
            return true;
        }
        if (KVNet20_LinkLost()) {
            return false;
        }
    }
    return false;
}

// True when the coordinator answered its identity request.
bool PollCoordinator() {
    int typeCode = 0;
    if (!AskUntilDone([&] { return KVNet20_PrzedstawSie(NrIdGKM724, &typeCode); })) {
        return false;
    }
    // Another kind of device on the link is never asked for records.
    if ((typeCode & kvnet20::wire::kTypeCodeModelMask) != gkm724::kTypeCode) {
        return true;
    }
    int recordCount = 0;
    if (!AskUntilDone([&] { return GKM724_GetSizeOfFIFO(NrIdGKM724, &recordCount); })) {
        return true;
    }
    // Records that reach the coordinator meanwhile wait for the next tick.
    for (int fetch = 0; fetch < recordCount; ++fetch) {
        std::array<char, GKM724_DlRekordu + 1> record{};
        if (AskUntilDone([&] { return GKM724_GetRecord(NrIdGKM724, record.data()); })) {
            record.back() = '\0';
            Fun_RecivedRecordService(record.data());
        } else if (KVNet20_LinkLost()) {
            break;  // the rest stay queued in the coordinator
        }
    }
    return true;
}

}  // namespace

int CbkFun_MainTimer(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                     int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    if (Fun_LineReadyForPoll()) {
        Fun_LinePolled(PollCoordinator());
    }
    Fun_ShowLineStatus();
    Fun_PublishingTick();
    Fun_AlarmsTick(Timer());
    Fun_AlarmBeepTick(Timer());
    Fun_ShowWaitingPreviewValues();
    Fun_MarkStalePreviews(Timer());
    Fun_RefreshOverview(Timer());
    Fun_RefreshAlarmsWindow(Timer());
    CurrentRunObserver().Polled(++polls);
    return 0;
}
