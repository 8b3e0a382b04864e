// Reading the program configuration file: "#<key> <value>" lines, every other line a comment
// for people. A value that is missing, malformed or out of range leaves its setting as it was;
// a later accepted line replaces an earlier one.
#include "app/app.h"
#include "app/app_state.h"
#include "app/config_keys.h"
#include "app/text_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr int kMaxLineLength = 600;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// The first word of `text` after its leading blanks.
std::string_view FirstWord(std::string_view text)
{
    text = SkipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The real number at the start of `text` (blanks before it skipped, always with a point,
// anything after it ignored); nothing for a text without one or for infinities and NaNs.
std::optional<double> LeadingReal(std::string_view text)
{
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

void TakePollingInterval(std::string_view value)
{
    const std::optional<double> seconds = LeadingReal(value);
    if (seconds && *seconds >= kMinPollingInterval && *seconds <= kMaxPollingInterval) {
        PollingInterval = *seconds;
    }
}

// The name stands between the first two double quotes, blanks and all. A line whose closing
// quote is missing gives the rest of the line.
void TakeOutputDataFileLastName(std::string_view value)
{
    const std::size_t open = value.find('"');
    if (open == std::string_view::npos) {
        return;
    }
    std::string_view name = value.substr(open + 1);
    name = name.substr(0, name.find('"'));
    name = name.substr(0, name.find('\0'));
    name = name.substr(0, kFileNameLength);
    std::memcpy(OutputDataFileLastName, name.data(), name.size());
    OutputDataFileLastName[name.size()] = '\0';
}

void TakeDisplayRangeUpper(std::string_view value)
{
    const std::optional<double> upper = LeadingReal(value);
    if (upper && *upper >= 0.0) {
        DisplayRange_UpperValue = *upper;
    }
}

void TakeDisplayRangeLower(std::string_view value)
{
    if (const std::optional<double> lower = LeadingReal(value)) {
        DisplayRange_LowerValue = *lower;
    }
}

void TakeTimeSource(std::string_view value)
{
    const std::string_view word = FirstWord(value);
    for (int source = TIME_SOURCE_PC; source <= TIME_SOURCE_MODULE; ++source) {
        if (SameIgnoringCase(word, kTimeSourceWords[source])) {
            TimeSource = source;
        }
    }
}

struct Setting {
    std::string_view key;
    void (*take)(std::string_view value);
};

constexpr std::array<Setting, 5> kSettings = {{
    {kKeyPollingInterval, TakePollingInterval},
    {kKeyOutputDataFileLastName, TakeOutputDataFileLastName},
    {kKeyDisplayRangeUpper, TakeDisplayRangeUpper},
    {kKeyDisplayRangeLower, TakeDisplayRangeLower},
    {kKeyTimeSource, TakeTimeSource},
}};

void ReadSettingLine(std::string_view line)
{
    if (line.empty() || line.front() != '#') {
        return;
    }
    const std::string_view afterHash = line.substr(1);
    const std::string_view key = FirstWord(afterHash);
    const std::string_view value = afterHash.substr(static_cast<std::size_t>(key.data() - afterHash.data()) + key.size());
    for (const Setting &setting : kSettings) {
        if (SameIgnoringCase(key, setting.key)) {
            setting.take(value);
            return;
        }
    }
}

}  // namespace

int OdczytanieZbioruKonfiguracyjnego(const char *path)
{
    PollingInterval = kDefaultPollingInterval;
    TextFile file(path, FILE_READ, FILE_OPEN_AS_IS);
    if (!file.IsOpen()) {
        return 12;
    }
    std::array<char, kMaxLineLength + 1> line{};
    for (int length = 0; (length = ReadLine(file.Handle(), line.data(), kMaxLineLength)) >= 0;) {
        ReadSettingLine(std::string_view(line.data(), static_cast<std::size_t>(length)));
    }
    return 0;
}
