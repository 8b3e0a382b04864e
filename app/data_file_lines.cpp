// One line of a data file per sample. Each line begins with its line feed and ends with a blank
// and a tab, so a file written from its start begins with an empty line and has no line feed
// after its last line.
#include "app/data_file_lines.h"
#include "app/one_decimal.h"

#include <cstdio>
#include <string>

int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line) {
    // The float widened to double is the value the meter sent, exactly.
    const std::string valueText = OneDecimalText(static_cast<double>(value));
    const int length = std::snprintf(line, kDataFileLineSize, "\n%s \t%s \t%u \t",
                                     timeText != nullptr ? timeText : "", valueText.c_str(),
                                     static_cast<unsigned>(byte));
    if (length < 0) {
        line[0] = '\0';
        return 0;
    }
    return length < kDataFileLineSize ? length : kDataFileLineSize - 1;
}
