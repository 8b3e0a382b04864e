/*
 * Splits "#key value" setting lines into words and turns words into numbers or fixed-size text
 * fields. SplitSettingLine returns views into the caller's line, so that text must outlive them.
 * The parsers accept a word only as a whole and otherwise return nullopt. No state is kept between
 * calls.
 */
#include "NET20/config_words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kvnet20 {
namespace {

// White space as the file's writers use it; bytes above 0x7F are letters of the code page.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// from_chars does not take a leading plus; people write one now and then.
std::string_view WithoutPlus(std::string_view word) {
    // A second sign keeps the plus in place, so from_chars refuses "+-5" instead of reading it as
    // -5.
    if (word.size() >= 2 && word[0] == '+' && word[1] != '-' && word[1] != '+')
        word.remove_prefix(1);
    return word;
}

// Moves `rest` just behind the word returned; with only blanks left, both end up empty.
std::string_view NextWord(std::string_view &rest) {
    const auto start = std::find_if_not(rest.begin(), rest.end(), IsBlank);
    const auto end = std::find_if(start, rest.end(), IsBlank);
    const std::string_view word(start, end);
    rest = std::string_view(end, rest.end());
    return word;
}

}  // namespace

std::optional<SettingLine> SplitSettingLine(std::string_view line) {
    // Without a NUL, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() != '#') return std::nullopt;
    line.remove_prefix(1);
    if (line.empty() || IsBlank(line.front())) return std::nullopt;  // the key follows "#" at once
    SettingLine setting;
    setting.key = NextWord(line);
    // Further words are dropped: "#Port 3 spare" gives "Port" and "3", while "#Port" leaves the
    // value empty.
    setting.value = NextWord(line);
    return setting;
}

std::optional<int> ParseInteger(std::string_view word) {
    word = WithoutPlus(word);
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses "12x", where from_chars stops after 12; overflow arrives through
    // `error`.
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseReal(std::string_view word) {
    word = WithoutPlus(word);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;  // "inf" and "nan" are no time-outs
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// `field` needs maxChars + 1 bytes, since the NUL follows even a cut text.
void CopyCut(std::string_view text, char *field, std::size_t maxChars) {
    const std::size_t length = std::min(text.size(), maxChars);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace kvnet20
