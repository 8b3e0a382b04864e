// Time stamps of data-file lines. Buffers hold kTimeTextSize bytes.
#pragma once

constexpr int kTimeTextSize = 32;
// The module's time stamp: day of the time code, the PC's month and year, three blanks, the
// time of day of the code.
void Fun_DecomposeTimeDataCodeToStr(unsigned int code, char *text);
// The same with the PC's date given as "MM-DD-YYYY".
void Fun_ModuleTimeText(unsigned int code, const char *usDate, char *text);
// The PC's time stamp: "DD-MM-YYYY", a tab, "HH:MM:SS", from the run-time's date and time texts.
void Fun_PcTimeText(const char *usDate, const char *timeOfDay, char *text);
