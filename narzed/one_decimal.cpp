// Rounding to tenths, halves away from zero. The standard conversions round an exact half to
// the even digit; the run-time the data files come from rounds it away from zero, and so do
// we, in every file and message.
#include "narzed/KVNarzed.h"

#include <charconv>
#include <cmath>

namespace {

// `value` as the nearest tenth gives it, an exact half moved away from zero: a value that is
// not an exact half is left for the conversion, which rounds it to the nearer tenth.
double HalvesAwayFromZero(double value) {
    const double tenths = value * 10.0;
    // The product is exact only when the multiplication lost nothing; an inexact one cannot be
    // a half, which is a number the product could hold exactly.
    if (std::fma(value, 10.0, -tenths) != 0.0) {
        return value;
    }
    const double whole = std::trunc(tenths);
    if (std::fabs(tenths - whole) != 0.5) {
        return value;
    }
    return (whole + (tenths > 0.0 ? 1.0 : -1.0)) / 10.0;
}

}  // namespace

int KVNarzed_OneDecimalText(double value, char *text) {
    if (text == nullptr) {
        return 0;
    }
    // A meter sends its samples as raw bit patterns, and some of them are no number. Such a
    // sample is written as the C library prints it ("nan", "-nan", "inf", "-inf"), which every
    // reader of these files knows, and never as a value: "0.0" would pass for a measurement.
    const double rounded = std::isfinite(value) ? HalvesAwayFromZero(value) : value;
    const auto [end, error] = std::to_chars(text, text + kKVNarzedOneDecimalTextSize - 1, rounded,
                                            std::chars_format::fixed, 1);
    if (error != std::errc()) {
        text[0] = '\0';  // cannot happen: the buffer holds the widest double
        return 0;
    }
    *end = '\0';
    return static_cast<int>(end - text);
}
