// The machine the program runs on, as the program sees it: the bell, the user it runs as, the
// Windows version it reports as its host and the I/O ports it has not.
#pragma once

#include <string>

// Audible signal (the terminal bell).
void CVI_Beep();
// The name of the user the program runs as (its effective user, from the user database, else
// $USER); "" when neither says.
std::string CurrentUserName();
// Windows version that the program reports as its host ($KVNET_WINVER, "major.minor", default
// 6.1). Returns 0.
int GetWinOSVersion(int *major, int *minor);
// Byte from an I/O port address. There is no port I/O here: reads as 0.
int CVI_inp(int address);
