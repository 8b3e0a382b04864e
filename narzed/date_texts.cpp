// Duration and date texts of the tool library.
#include "narzed/KVNarzed.h"
#include "platform/analysis.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kLongestDuration = 2147483647.0;  // what the 20-byte text can hold

// Appends the formatted number and its suffix.
void Append(std::string &text, const char *format, long value) {
    char part[24];
    std::snprintf(part, sizeof part, format, value);
    text += part;
}

}  // namespace

int KVNarzed_SekundyDoSTRINGa(double seconds, char *text, int format) {
    // `!(seconds >= 0)` also turns away NaN; anything that rounds to more than the largest int
    // count of seconds would overrun the caller's 20-byte buffer.
    if (!(seconds >= 0) || !(seconds < kLongestDuration + 0.5) || text == nullptr ||
        (format != 0 && format != 1))
        return 1;
    const long total = RoundRealToNearestInteger(seconds);

    const long days = total / 86400;
    const long hours = total % 86400 / 3600;
    const long minutes = total % 3600 / 60;
    const long secs = total % 60;

    std::string result;
    if (days == 1)
        result = "1 day ";
    else if (days > 1)
        Append(result, "%ld days ", days);

    // The full form always shows the hours; the short form starts at the first non-zero field.
    if (!result.empty() || hours > 0 || format == 0)
        Append(result, format == 0 ? "%02ld:" : "%ld:", hours);
    if (!result.empty() || minutes > 0) Append(result, result.empty() ? "%ld:" : "%02ld:", minutes);
    Append(result, "%02ld", secs);

    std::memcpy(text, result.c_str(), result.size() + 1);
    return 0;
}

int KVNarzed_ZamienFormatDatyUS2PL(const char *usDate, char *plDate) {
    constexpr std::size_t kDateLength = 10;
    if (usDate == nullptr || plDate == nullptr || std::strlen(usDate) != kDateLength) return 1;
    // Copy first: plDate may be the very buffer of usDate.
    char us[kDateLength];
    std::memcpy(us, usDate, kDateLength);
    // Day and month change places; the separators at 2 and 5 and the year stay where they are.
    const char pl[kDateLength] = {us[3], us[4], us[2], us[0], us[1],
                                  us[5], us[6], us[7], us[8], us[9]};
    std::memcpy(plDate, pl, kDateLength);
    return 0;
}

int KVNarzed_RozszerzOznaczenieRoku(char *date) {
    if (date == nullptr || std::strlen(date) != 8) return 1;
    const char *today = DateStr();  // MM-DD-YYYY: the century is at 6 and 7
    date[8] = date[6];
    date[9] = date[7];
    date[10] = '\0';
    date[6] = today[6];
    date[7] = today[7];
    return 0;
}
