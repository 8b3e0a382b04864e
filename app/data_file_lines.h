// The lines a record leaves in its meter's data file.
#pragma once

#include "app/record_decoding.h"

#include <string>

// The line of one sample: a line feed, the time text, " \t", the value rounded to one digit
// after the point, " \t", the byte in decimal, " \t". Written into `line` (kDataFileLineSize
// bytes); returns its length.
constexpr int kDataFileLineSize = 128;
int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line);
// The eight lines of a record, one a sample, for its meter's file in one write (it reaches the
// operating system before the tick ends, so a crash afterwards loses none of them). Their time
// stamps come from `timeSource` (TimeSourceValue): the record's time code with the PC's month
// and year, or the PC's clock, read anew for each line as a line of its own would be.
std::string Fun_DataFileLinesOfRecord(const MeterRecordFields &fields, int timeSource);
