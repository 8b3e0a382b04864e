// Numbers with one digit after the point, as the program writes them to its files: the data
// files' values and the configuration's intervals and ranges. One helper for both, so that a
// value reads the same in either file.
#pragma once

#include <string>

// `value` in fixed notation with one digit after the point, whatever the locale. A value
// exactly halfway between two tenths (-2.25 is one: such values are exact in binary) goes away
// from zero, -2.3, rather than to the even digit that the C library would give; every other
// value is rounded to the nearer tenth.
std::string OneDecimalText(double value);
