// What the modem sends back, and how a value is taken from it: the echo of the command is
// skipped, the rest is narrowed to a working copy of at most 50 characters, line ends in front
// of it are dropped, and the value is read from its start.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kvnet20::modem {

// One read of the modem's answer.
constexpr int kAnswerBytes = 100;
// Longest part of an answer that the driver looks at after the echo.
constexpr int kWorkingCopyChars = 50;

// The bytes of one read, followed by a NUL: the answer is the text up to the first NUL.
struct Answer {
    std::array<char, kAnswerBytes + 1> bytes{};
    std::string_view Text() const;
};

// The working copy of an answer to a command of `commandLength` characters (carriage return
// included): when the modem echoes, the echo and the one character after it are skipped; then
// at most 50 characters are kept.
std::string_view WorkingCopy(std::string_view answer, int commandLength, bool modemEchoes);
// `text` without the carriage returns and line feeds in front of it.
std::string_view DropLeadingLineEnds(std::string_view text);
// Whether `text` holds "OK" anywhere, in any letter case.
bool ContainsOk(std::string_view text);
// Whether `text` begins with `word`, in any letter case.
bool BeginsWithWord(std::string_view text, std::string_view word);
// A decimal integer at the start of `text` (blanks before it skipped), read from at most
// `width` characters (0: no limit). Nothing when no digit is there.
std::optional<int> LeadingInteger(std::string_view text, int width);
// `text` up to its first carriage return.
std::string_view UpToCarriageReturn(std::string_view text);
// Copies `text` into a caller's buffer of `size` bytes (cut to fit) and ends it with a NUL.
void CopyToBuffer(std::string_view text, char *buffer, int size);

}  // namespace kvnet20::modem
