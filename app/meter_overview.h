// The overview of every meter, a window opened from the main panel with a row per meter (label,
// short serial number, gas, average, level, time of the last record, state, alarm, a sparkline
// of the last minute), sorted by a click on a column's title. A record only notes what it brought
// (`newRecord`: its time code differs from the meter's last); the polling tick fills the table
// from those notes, at most twice a second and only while it is shown. A double-click on a row
// opens its meter's preview as checking its list item does.
#pragma once

#include "app/record_decoding.h"

void Fun_OverviewTakeRecord(int index, const MeterRecordFields &fields, bool newRecord);
void Fun_RefreshOverview(double now);
int Fun_OverviewPanel(void);     // the overview's panel, 0 until it was first opened
void Fun_DiscardOverview(void);  // the window goes (with the main panel); the notes stay
void Fun_ForgetOverview(void);   // the window and every meter's notes go (a fresh device table)
int CbkFun_ShowOverview(int panel, int control, int event, void *callbackData, int eventData1,
                        int eventData2);
int CbkFun_HideOverview(int panel, int control, int event, void *callbackData, int eventData1,
                        int eventData2);
int CbkFun_OverviewTable(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
