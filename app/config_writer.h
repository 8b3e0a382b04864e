// Writing the program configuration file.
#pragma once

// 0, or -1 when the file cannot be written (the old file then stays as it was).
int ZapiszZbiorKonfiguracyjny(const char *path);
