// The recording buttons. Start opens one data file per meter listed, and every meter that
// reports later gets its own at once; stop closes them.
#pragma once

int ClbkFun_StartWriteToFile(int panel, int control, int event, void *callbackData, int eventData1,
                             int eventData2);
int ClbkFun_StopWriteToFile(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
int ClbkFun_Browse(int panel, int control, int event, void *callbackData, int eventData1,
                   int eventData2);
// Starts recording with nobody at the panel (--record, or resuming after a restart): no popup;
// a pattern no name can be made from is said in the event log and starts nothing, every other
// fault is said and retried.
void Fun_StartRecordingUnattended(void);
