// What a record's status flags and level mean, for everything that shows a meter (its preview,
// the overview): one place for the bits and the texts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace meter_status {

inline constexpr unsigned char kMeasuringFlag = 0x01;
inline constexpr unsigned char kGasMask = 0x0C;
inline constexpr int kGasShift = 2;
inline constexpr std::array<const char *, 3> kGasTexts = {"CO2", "N2O", "unknown"};
inline constexpr int kUnknownGas = 2;
// Levels are percentages; a meter that reports more is shown at the top.
inline constexpr unsigned char kHighestLevel = 100;

inline bool Measuring(unsigned char statusFlags) {
    return (statusFlags & kMeasuringFlag) != 0;
}

// The index of the gas in kGasTexts; both spare codes are "unknown".
inline int GasOf(unsigned char statusFlags) {
    return std::min((statusFlags & kGasMask) >> kGasShift, kUnknownGas);
}

inline const char *GasText(unsigned char statusFlags) {
    return kGasTexts[static_cast<std::size_t>(GasOf(statusFlags))];
}

inline unsigned char ShownLevel(unsigned char level) {
    return std::min(level, kHighestLevel);
}

}  // namespace meter_status
