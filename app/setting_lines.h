// The form that the program's own settings files share: a setting stands on a line that begins
// with "#", its key the first word after the "#" (compared without regard to letter case), its
// value the rest of the line; every other line is a comment for people. Used by the program
// configuration file and by the station settings beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// A "#" line split into its key and the rest of the line after the key; false for any other
// line.
bool Fun_SplitSettingLine(std::string_view line, std::string_view *key, std::string_view *value);
// Whether two keys are the same, letter case aside (ASCII).
bool Fun_SameKey(std::string_view a, std::string_view b);
// The first word of `text` after its leading blanks.
std::string_view Fun_FirstWord(std::string_view text);
// The text between the first double quote of `value` and the next one (the rest of the line
// when the second is missing; "" and false without a first one).
bool Fun_QuotedText(std::string_view value, std::string_view *text);

// What the reader of one settings file does with a setting line: null when it took the value or
// the key is none of its own, else why it did not take it ("not a number from 0.2 to 50").
using SettingTaker = std::function<const char *(std::string_view key, std::string_view value)>;
// Reads the settings file at `path` line by line, at most 600 characters a line, handing each
// setting line to `take`. 0, or -1 when the file cannot be opened. Only a regular file of a few
// kB is read (the run-time's OpenSettingsFile): anything else at `path` is named in the event
// log and ignored. A file that is damaged does not pass for one that is whole: each value not
// taken is named in the event log with its line and the reason, and so is a file that holds no
// setting at all. Their settings keep what they had, the defaults at a start.
int Fun_ReadSettingLines(const char *path, const SettingTaker &take);
// Says in the event log, once a run, that the settings-like file at `path` is ignored and why,
// when something stands there that is no such file (a FIFO, a device, a file far too large);
// nothing when it may be read or is missing.
void Fun_SayIgnoredSettingsFile(const char *path);
// Replaces the file at `path` by `text` whole: written beside it as "<path>.new" and renamed
// over it, so that a run that dies meanwhile leaves the old file. A file that exists but may not
// be written (made read-only by its owner) is left as it is. 0, or -1 with the reason in
// GetLastFileErrorText.
int Fun_ReplaceFileWhole(const char *path, const std::string &text);
