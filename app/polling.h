// The main timer's tick fetches every record the coordinator holds.
#pragma once

int CbkFun_MainTimer(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
