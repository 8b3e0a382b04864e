// Text helpers of the run-time layer: searching, comparing and upper-casing NUL-terminated
// byte texts, with or without regard to letter case (ASCII), and texts made UTF-8.
#pragma once

#include <string>
#include <string_view>

// Index in `buffer` (counted from its first byte) of the first `pattern` within the `count`
// bytes from `start` (count -1: up to the NUL), or -1; an empty pattern is never found.
// caseSensitive 0 compares without regard to letter case (ASCII).
int FindPattern(const char *buffer, int start, int count, const char *pattern, int caseSensitive);
// Compares two texts like strcmp, optionally without regard to letter case; <0, 0 or >0.
int CompareStrings(const char *a, const char *b, int caseSensitive);
// Upper-cases a text in place (ASCII letters).
void StringUpperCase(char *text);
// `text` as UTF-8, for what must be UTF-8 (a message for the network, JSON): a text that is
// valid UTF-8 already is kept as it is; any other comes from the maker's files and is read as
// Windows-1250, as the panels show it (the five bytes the code page leaves undefined become
// U+FFFD).
std::string TextAsUtf8(std::string_view text);
