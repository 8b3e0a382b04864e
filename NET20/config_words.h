// Words of the link configuration file: splitting a setting line into key and value, and
// converting a value word. Every conversion takes the whole word or nothing: "12abc" is not 12.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kvnet20 {

struct SettingLine {
    std::string_view key;    // the word right after the "#"
    std::string_view value;  // the next word; empty when the line has none
};

// A line is a setting when it begins with "#" directly followed by a key. The line ends at its
// first NUL byte, as any text line does.
std::optional<SettingLine> SplitSettingLine(std::string_view line);

// Decimal integer with an optional sign, within the range of int.
std::optional<int> ParseInteger(std::string_view word);
// Finite real number written with a decimal point (never the locale's comma).
std::optional<double> ParseReal(std::string_view word);
// ASCII letters compared without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Copies at most maxChars characters of `text` into `field` and terminates it; the field
// holds maxChars + 1 bytes.
void CopyCut(std::string_view text, char *field, std::size_t maxChars);

}  // namespace kvnet20
