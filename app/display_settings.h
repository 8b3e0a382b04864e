// The chart range and the time source, from the main panel.
#pragma once

int ClbkFun_DisplayRangeUpper(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
int ClbkFun_DisplayRangeLower(int panel, int control, int event, void *callbackData, int eventData1,
                              int eventData2);
int ClbkFun_TimeSource(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);
