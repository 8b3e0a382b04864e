// Numbers with one digit after the point, as the program writes them to its files: the data
// files' values and the configuration's intervals and ranges. One rule for both (the tool
// library's, which the published records use too), so that a value reads the same everywhere.
#pragma once

#include "narzed/KVNarzed.h"

#include <string>

// `value` in fixed notation with one digit after the point, whatever the locale; halves away
// from zero (KVNarzed_OneDecimalText).
inline std::string OneDecimalText(double value) {
    char text[kKVNarzedOneDecimalTextSize];
    const int length = KVNarzed_OneDecimalText(value, text);
    return std::string(text, static_cast<std::size_t>(length));
}
