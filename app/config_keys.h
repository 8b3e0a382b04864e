// The keys of the program configuration file, shared by its reader and its writer.
#pragma once

#include <string_view>

constexpr std::string_view kKeyPollingInterval = "PollingInterval";
constexpr std::string_view kKeyOutputDataFileLastName = "OutputDataFileLastName";
constexpr std::string_view kKeyDisplayRangeUpper = "DisplayRange_UpperValue";
constexpr std::string_view kKeyDisplayRangeLower = "DisplayRange_LowerValue";
constexpr std::string_view kKeyTimeSource = "TimeSource";

// The words of TimeSource, by value.
constexpr std::string_view kTimeSourceWords[] = {"PC", "module"};

// Accepted polling intervals, seconds.
constexpr double kMinPollingInterval = 0.2;
constexpr double kMaxPollingInterval = 50.0;
constexpr double kDefaultPollingInterval = 1.0;
