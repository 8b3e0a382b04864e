// The serial devices present.
#pragma once

// --list-ports prints them, one a line (the exit code, 0).
int Fun_ListSerialPorts(void);
// The port choice offers up to four of them in the library's dialog: 0 when one was chosen
// (NrZlaczaRS now stands for it), 4 when the user cancelled, -1 when none is present (nothing
// shown); the port settings stay as they were unless one was chosen.
int Fun_ChooseSerialDevice(void);
