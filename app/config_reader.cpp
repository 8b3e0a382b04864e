// Reading the program configuration file: "#<key> <value>" lines, every other line a comment
// for people. A value that is missing, malformed or out of range leaves its setting as it was;
// a later accepted line replaces an earlier one.
#include "app/config_reader.h"
#include "app/app_state.h"
#include "app/config_keys.h"
#include "app/setting_lines.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// The real number at the start of `text` (blanks before it skipped, always with a point,
// anything after it ignored); nothing for a text without one or for infinities and NaNs.
std::optional<double> LeadingReal(std::string_view text) {
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

const char *TakePollingInterval(std::string_view value) {
    const std::optional<double> seconds = LeadingReal(value);
    if (!seconds || *seconds < kMinPollingInterval || *seconds > kMaxPollingInterval) {
        return "not a number from 0.2 to 50";
    }
    PollingInterval = *seconds;
    return nullptr;
}

// The name stands between the first two double quotes, blanks and all. A line whose closing
// quote is missing gives the rest of the line.
const char *TakeOutputDataFileLastName(std::string_view value) {
    std::string_view name;
    if (!Fun_QuotedText(value, &name)) {
        return "no name between double quotes";
    }
    name = name.substr(0, name.find('\0'));
    name = name.substr(0, kFileNameLength);
    std::memcpy(OutputDataFileLastName, name.data(), name.size());
    OutputDataFileLastName[name.size()] = '\0';
    return nullptr;
}

const char *TakeDisplayRangeUpper(std::string_view value) {
    const std::optional<double> upper = LeadingReal(value);
    if (!upper || *upper < 0.0) {
        return "not a number of 0 or more";
    }
    DisplayRange_UpperValue = *upper;
    return nullptr;
}

const char *TakeDisplayRangeLower(std::string_view value) {
    const std::optional<double> lower = LeadingReal(value);
    if (!lower) {
        return "not a number";
    }
    DisplayRange_LowerValue = *lower;
    return nullptr;
}

const char *TakeTimeSource(std::string_view value) {
    const std::string_view word = Fun_FirstWord(value);
    for (int source = TIME_SOURCE_PC; source <= TIME_SOURCE_MODULE; ++source) {
        if (Fun_SameKey(word, kTimeSourceWords[source])) {
            TimeSource = source;
            return nullptr;
        }
    }
    return "neither PC nor module";
}

// A setting's key and its reader: null when the value was taken, else why not.
struct Setting {
    std::string_view key;
    const char *(*take)(std::string_view value);
};

constexpr std::array<Setting, 5> kSettings = {{
    {kKeyPollingInterval, TakePollingInterval},
    {kKeyOutputDataFileLastName, TakeOutputDataFileLastName},
    {kKeyDisplayRangeUpper, TakeDisplayRangeUpper},
    {kKeyDisplayRangeLower, TakeDisplayRangeLower},
    {kKeyTimeSource, TakeTimeSource},
}};

// Keys of no setting ("# Date", "# Time" and any other) are no fault: the file is for people too.
const char *TakeSetting(std::string_view key, std::string_view value) {
    for (const Setting &setting : kSettings) {
        if (Fun_SameKey(key, setting.key)) {
            return setting.take(value);
        }
    }
    return nullptr;
}

}  // namespace

int OdczytanieZbioruKonfiguracyjnego(const char *path) {
    PollingInterval = kDefaultPollingInterval;
    return Fun_ReadSettingLines(path, TakeSetting) == 0 ? 0 : 12;
}
