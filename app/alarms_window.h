// The Alarms window, opened from the main panel: a table of every alarm that is active, latched,
// shelved or out of service, the most urgent first; Acknowledge (with a comment) and Shelve (for
// a number of minutes) for the selected row; and the journal below, its last lines as the file
// holds them and every transition since, newest first; and the Beep box (app/alarm_beep.h).
// Nothing in it is modal: a refusal is said
// on its own message line and in the event log, and polling goes on while it is open.
#pragma once

// Each tick: the table follows the alarms, at most twice a second and only while it is shown.
void Fun_RefreshAlarmsWindow(double now);
int Fun_AlarmsPanel(void);           // the window's panel, 0 until it was first opened
void Fun_DiscardAlarmsWindow(void);  // the window goes (with the main panel)
int CbkFun_ShowAlarms(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
int CbkFun_HideAlarms(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
int CbkFun_AcknowledgeAlarm(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
int CbkFun_ShelveAlarm(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);
// The Beep box: the station's AlarmBeep setting, kept at once.
int CbkFun_AlarmBeep(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
