// A meter's preview: one record on it, its stale mark, and the previews' callbacks.
#pragma once

void Fun_AddValuesToPrevScr(int index, unsigned char statusFlags, unsigned short shortAddress,
                            float values[8], unsigned char level, unsigned int timeDataCode);
// Forgets what entry `index`'s preview was known to show: its panel is new.
void Fun_ForgetPreviewState(int index);
// Marks the preview of every meter that is stale at `now` (Timer(), Fun_IsStale) as stale: its
// values and charts dim and its title ends in "(stale since HH:MM:SS)", the time of that
// record. The next record takes the mark away. The polling tick calls it once a tick.
void Fun_MarkStalePreviews(double now);
// A preview's numbers and texts reach its widgets at most ten times a second, and only while
// it is shown; what waits is written by this call, which the polling tick makes once a tick
// after its records (and the device list before it shows a preview).
void Fun_ShowWaitingPreviewValues(void);
int CbkFun_List(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int CbkFun_Hide(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int ClbkFun_PrevScr_PowerOnOff(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
