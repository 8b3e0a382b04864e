// The device table, the device list and the meters' previews.
#pragma once

#include <string>

constexpr int kShortSerialSize = 9;  // eight digits and the NUL
constexpr int kLabelSize = 257;      // a full comment of 256 characters and the NUL
// The first eight digits of the 16-digit serial text, taken in pairs from the fourth back.
void Fun_MakeShortSerialNumber(unsigned long long serialNumber, char *shortSerial);
// "GKM72 SN.:" and the short serial number.
void Fun_MakeDefaultLabel(const char *shortSerial, char *label);
// Lowest free index, or -1 when all 20 entries are taken.
int Fun_FindFirstFreePositionOnDeviceList(void);
// Takes a free entry for the meter with its list item and preview; its index, or -1 when the
// table is full (nothing is stored then; the main panel says once that meters were left out).
int Fun_AddDeviceToList(unsigned long long serialNumber);
// The label of meter `index` as the device list shows it.
std::string Fun_ListedLabel(int index);
