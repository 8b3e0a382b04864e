// The end of a run.
#pragma once

// The main panel's exit control (also its window's close box, SIGTERM, SIGINT).
int CbkFun_Exit(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
