// Reading the program configuration file.
#pragma once

// 0, or 12 when the file cannot be opened (the settings keep their values).
int OdczytanieZbioruKonfiguracyjnego(const char *path);
