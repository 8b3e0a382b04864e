// Text helpers of the run-time. Letter case is ASCII only: the texts are single-byte
// Windows-1250, and bytes above 0x7F (the Polish letters among them) are left as they are.

#include "platform/text.h"

#include <cstring>

namespace {

constexpr unsigned char AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool MatchesAt(const char *text, const char *pattern, std::size_t length, bool caseSensitive) {
    for (std::size_t i = 0; i < length; ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(pattern[i]);
        if (!caseSensitive) {
            a = AsciiLower(a);
            b = AsciiLower(b);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace

int FindPattern(const char *buffer, int start, int count, const char *pattern, int caseSensitive) {
    if (buffer == nullptr || pattern == nullptr || start < 0 || count < -1) {
        return -1;
    }
    std::size_t searched = 0;
    if (count == -1) {
        // Up to the NUL; a start beyond it would read past the text.
        const std::size_t textLength = std::strlen(buffer);
        if (static_cast<std::size_t>(start) > textLength) {
            return -1;
        }
        searched = textLength - static_cast<std::size_t>(start);
    } else {
        searched = static_cast<std::size_t>(count);
    }
    const std::size_t patternLength = std::strlen(pattern);
    if (patternLength == 0 || patternLength > searched) {
        return -1;
    }
    const char *from = buffer + start;
    for (std::size_t offset = 0; offset + patternLength <= searched; ++offset) {
        if (MatchesAt(from + offset, pattern, patternLength, caseSensitive != 0)) {
            return start + static_cast<int>(offset);
        }
    }
    return -1;
}

int CompareStrings(const char *a, const char *b, int caseSensitive) {
    const char *left = a != nullptr ? a : "";
    const char *right = b != nullptr ? b : "";
    for (std::size_t i = 0;; ++i) {
        auto x = static_cast<unsigned char>(left[i]);
        auto y = static_cast<unsigned char>(right[i]);
        if (caseSensitive == 0) {
            x = AsciiLower(x);
            y = AsciiLower(y);
        }
        if (x != y || x == '\0') {
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
}

void StringUpperCase(char *text) {
    if (text == nullptr) {
        return;
    }
    for (char *c = text; *c != '\0'; ++c) {
        *c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(*c)));
    }
}
