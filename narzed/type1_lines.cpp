// Scanning the lines of a type 1 data file.
#include "narzed/type1_lines.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace narzed {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && IsBlank(text[n]))
        ++n;
    return text.substr(n);
}

// Integer at the very start of `text` (after blanks), with its optional sign; advances `text`.
std::optional<int> TakeInteger(std::string_view &text) {
    text = SkipBlanks(text);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Real number at the very start of `text` (after blanks): sign, digits with an optional point,
// optional exponent. Infinities and NaN texts are not numbers here.
std::optional<double> TakeReal(std::string_view &text) {
    text = SkipBlanks(text);
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    const std::size_t first = (!number.empty() && number.front() == '-') ? 1 : 0;
    if (first >= number.size() ||
        !(std::isdigit(static_cast<unsigned char>(number[first])) || number[first] == '.'))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view LineKeyword(std::string_view line) {
    if (line.empty() || line.front() != '#') return {};
    line.remove_prefix(1);
    std::size_t n = 0;
    while (n < line.size() && !IsBlank(line[n]))
        ++n;
    return line.substr(0, n);
}

bool HasKeyword(std::string_view line, std::string_view keyword) {
    return !line.empty() && line.front() == '#' && EqualNoCase(LineKeyword(line), keyword);
}

std::string_view AfterKeyword(std::string_view line) {
    if (line.empty() || line.front() != '#') return {};
    return line.substr(1 + LineKeyword(line).size());
}

std::optional<int> ScanInteger(std::string_view text) {
    return TakeInteger(text);
}

std::string_view ScanWord(std::string_view text) {
    text = SkipBlanks(text);
    std::size_t n = 0;
    while (n < text.size() && !IsBlank(text[n]))
        ++n;
    return text.substr(0, n);
}

std::optional<BlockHeader> ScanBlockHeader(std::string_view text) {
    const std::optional<int> columns = TakeInteger(text);
    if (!columns) return std::nullopt;
    // The separator: the first character after the column count that is not a blank, unless
    // the blanks themselves stand between the two numbers.
    const std::string_view afterBlanks = SkipBlanks(text);
    const bool blankSeparated = afterBlanks.size() < text.size() && !afterBlanks.empty() &&
                                (std::isdigit(static_cast<unsigned char>(afterBlanks.front())) ||
                                 afterBlanks.front() == '-' || afterBlanks.front() == '+');
    text = afterBlanks;
    if (!blankSeparated) {
        if (text.empty()) return std::nullopt;
        text.remove_prefix(1);
    }
    const std::optional<int> points = TakeInteger(text);
    if (!points) return std::nullopt;
    return BlockHeader{*columns, *points};
}

int ScanRow(std::string_view line, int count, double *values) {
    if (line.empty() || line.front() != '#') return 0;
    line.remove_prefix(1);
    int read = 0;
    while (read < count) {
        const std::optional<double> value = TakeReal(line);
        if (!value) break;
        values[read++] = *value;
        if (!line.empty()) line.remove_prefix(1);  // the separator that ends the number
    }
    return read;
}

}  // namespace narzed
