#include "sim_core/value_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace gkm724sim {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The next word of `text`, taken off its front.
std::string_view TakeWord(std::string_view &text) {
    text = Trimmed(text);
    const std::string_view word = text.substr(0, text.find_first_of(kBlanks));
    text.remove_prefix(word.size());
    return word;
}

std::optional<double> Number(std::string_view word) {
    double value = 0.0;
    const char *end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// A value as a meter can send it: a single-precision number, or not a number (which a real
// meter sends when it cannot measure).
std::optional<float> Ppm(std::string_view word) {
    const std::optional<double> value = Number(word);
    if (!value) return std::nullopt;
    if (std::isnan(*value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*value);
}

}  // namespace

std::optional<ValueScript> ValueScript::Parse(std::string_view text, ScriptError &error) {
    ValueScript script;
    int lineNumber = 0;
    std::string_view previousSeconds;  // as the line before wrote it
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd == text.npos ? text.size() : lineEnd + 1);
        ++lineNumber;
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;

        const std::string_view secondsWord = TakeWord(line);
        const std::string_view valueWord = TakeWord(line);
        const std::optional<double> seconds = Number(secondsWord);
        const std::optional<float> ppm = Ppm(valueWord);
        const auto refuse = [&](std::string what) {
            error = {lineNumber, std::move(what)};
            return std::nullopt;
        };
        if (!Trimmed(line).empty() || valueWord.empty())
            return refuse("expected \"SECONDS VALUE\"");
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
            return refuse("expected seconds 0 or more, not \"" + std::string(secondsWord) + "\"");
        if (!ppm)
            return refuse("expected a value in ppm or nan, not \"" + std::string(valueWord) + "\"");
        if (!script.points_.empty() && *seconds <= script.points_.back().seconds)
            return refuse("times must ascend, and " + std::string(secondsWord) +
                          " does not come after " + std::string(previousSeconds));
        script.points_.push_back({*seconds, *ppm});
        previousSeconds = secondsWord;
    }
    if (script.points_.empty()) {
        error = {lineNumber, "no time/value pairs"};
        return std::nullopt;
    }
    return script;
}

std::optional<float> ValueScript::ValueAt(double seconds) const {
    const auto after =
        std::upper_bound(points_.begin(), points_.end(), seconds,
                         [](double at, const ScriptPoint &point) { return at < point.seconds; });
    if (after == points_.begin()) return std::nullopt;
    return std::prev(after)->ppm;
}

}  // namespace gkm724sim
