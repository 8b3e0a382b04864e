// Rounding to tenths, halves away from zero. The standard conversions round an exact half to
// the even digit; the run-time the data files come from rounds it away from zero, and so do
// we, in both files.
#include "app/one_decimal.h"

#include <array>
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

std::string OneDecimalText(double value) {
    if (!std::isfinite(value)) {
        return "0.0";  // the files have no word for these; no setting or sample holds one
    }
    std::array<char, 400> text{};  // room for the widest double in fixed notation
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(),
                                            HalvesAwayFromZero(value), std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0.0");
}
