// One line of a data file per sample. Each line begins with its line feed and ends with a blank
// and a tab, so a file written from its start begins with an empty line and has no line feed
// after its last line.
#include "app/app.h"

#include <cmath>
#include <cstdio>

namespace {

// The value to print with one digit after the point. A value exactly halfway between two
// tenths (12.25 is one: such values are exact in binary) goes away from zero, as the run-time
// rounds, rather than to the even digit that the C library would print.
double RoundedToTenths(float value) {
    const double tenths = static_cast<double>(value) * 10.0;  // exact for every float
    const double whole = std::trunc(tenths);
    if (std::fabs(tenths - whole) == 0.5) {
        return (whole + (tenths > 0.0 ? 1.0 : -1.0)) / 10.0;
    }
    return static_cast<double>(value);
}

}  // namespace

int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line) {
    const int length = std::snprintf(line, kDataFileLineSize, "\n%s \t%.1f \t%u \t",
                                     timeText != nullptr ? timeText : "", RoundedToTenths(value),
                                     static_cast<unsigned>(byte));
    if (length < 0) {
        line[0] = '\0';
        return 0;
    }
    return length < kDataFileLineSize ? length : kDataFileLineSize - 1;
}
