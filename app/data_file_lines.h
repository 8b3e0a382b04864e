// The lines a record leaves in its meter's data file.
#pragma once

// The line of one sample: a line feed, the time text, " \t", the value rounded to one digit
// after the point, " \t", the byte in decimal, " \t". Written into `line` (kDataFileLineSize
// bytes); returns its length.
constexpr int kDataFileLineSize = 128;
int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line);
