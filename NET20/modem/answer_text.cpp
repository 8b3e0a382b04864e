/*
 * Cuts a modem's answer into the pieces a caller tests: text without the command echo, an OK, a
 * leading word, a number, one line. The functions keep no state, and the views they return point
 * into the caller's bytes, so those must outlive them. Only CopyToBuffer makes a copy.
 */
#include "NET20/modem/answer_text.h"

#include <algorithm>
#include <cstring>

namespace kvnet20::modem {
namespace {

char Upper(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

}  // namespace

std::string_view Answer::Text() const {
    // Ends at the first NUL, or at the array's end when the answer fills it without one.
    return {bytes.data(), ::strnlen(bytes.data(), bytes.size())};
}

std::string_view WorkingCopy(std::string_view answer, int commandLength, bool modemEchoes) {
    if (modemEchoes) {
        // A 5-character command drops 6 bytes; a negative length counts as 0 and still drops one.
        const std::size_t echo = static_cast<std::size_t>(std::max(commandLength, 0)) + 1;
        // Removing more than the view holds is undefined, so a short answer becomes empty instead.
        answer.remove_prefix(std::min(echo, answer.size()));
    }
    return answer.substr(0, kWorkingCopyChars);
}

std::string_view DropLeadingLineEnds(std::string_view text) {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    return text;
}

bool ContainsOk(std::string_view text) {
    constexpr std::string_view kOk = "OK";
    // Adding on the left keeps the unsigned arithmetic from wrapping when the text is shorter than
    // two characters.
    for (std::size_t at = 0; at + kOk.size() <= text.size(); ++at) {
        if (SameLetters(text.substr(at, kOk.size()), kOk)) {
            return true;
        }
    }
    return false;
}

bool BeginsWithWord(std::string_view text, std::string_view word) {
    // An empty word would otherwise match every text.
    return !word.empty() && text.size() >= word.size() &&
           SameLetters(text.substr(0, word.size()), word);
}

std::optional<int> LeadingInteger(std::string_view text, int width) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // The width counts the sign but not the blanks skipped above: "-123" at width 3 gives -12.
    if (width > 0) {
        text = text.substr(0, static_cast<std::size_t>(width));
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !IsDigit(text.front())) {
        return std::nullopt;
    }
    long value = 0;
    for (const char character : text) {
        if (!IsDigit(character)) {
            break;
        }
        // A rate is at most a few digits; stop growing long before an int could overflow.
        if (value < 100'000'000) {
            value = value * 10 + (character - '0');
        }
    }
    // At most nine digits count: "1234567890" gives 123456789.
    return static_cast<int>(negative ? -value : value);
}

std::string_view UpToCarriageReturn(std::string_view text) {
    // Without a carriage return, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\r'));
}

void CopyToBuffer(std::string_view text, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    // One byte is kept for the NUL: size 51 takes at most 50 characters.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

}  // namespace kvnet20::modem
