// Scanning the lines of a type 1 data file: "#KEYWORD rest" setting lines, "#DANE 2x5" block
// headers and "#1.5;2.5" rows. Internal to the tool library.
#pragma once

#include <optional>
#include <string_view>

namespace narzed {

// Longest line the readers look at; the rest of a longer line is dropped.
constexpr int kMaxLineLength = 600;

// Whether two texts are equal regardless of (ASCII) letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

// The word right after a leading "#", up to the first blank; empty for lines without "#".
std::string_view LineKeyword(std::string_view line);
// Whether the line's keyword is `keyword`, regardless of letter case.
bool HasKeyword(std::string_view line, std::string_view keyword);
// What follows the keyword (blanks before it are not skipped).
std::string_view AfterKeyword(std::string_view line);

// Integer after optional blanks, such as the type number of "#TYP 1". Values that do not fit
// in an int are not numbers.
std::optional<int> ScanInteger(std::string_view text);
// Word after optional blanks, up to the next blank (the program code of "#KodProgramu").
std::string_view ScanWord(std::string_view text);

struct BlockHeader {
    int columns;
    int points;  // as declared: may be zero or negative
};
// "<columns><one separator character><points>" after the "#DANE" keyword; blanks around the
// separator are allowed, and a blank may itself be the separator ("2 5").
std::optional<BlockHeader> ScanBlockHeader(std::string_view text);

// Numbers of a row after its "#": each may have blanks before it and is ended by one separator
// character (or the end of the line). Reads at most `count` numbers into `values` and returns
// how many it read before the first thing that is not a number.
int ScanRow(std::string_view line, int count, double *values);

}  // namespace narzed
