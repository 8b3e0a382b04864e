// The name of a meter's data file, made from the data file name the user gave: the one rule
// that the recording buttons check a name against and that the data files are opened by.
#pragma once

// The pattern without its last four characters, "_", the short serial number, ".Txt". 0; -1
// when the pattern has fewer than four characters; -2 when the name would pass 260 characters
// (`name` holds kFileNameLength + 1 bytes and is then "").
int Fun_MakeDataFileName(const char *pattern, const char *shortSerial, char *name);
