// The program's panel callbacks, by name.
#pragma once

// Hands them to the run-time, which calls them by the names the panel resources give.
void Fun_RegisterCallbacks(void);
