// Time stamps of the data-file lines: from the PC's clock, or from the record's time code (its
// day of the month and time of day; month and year are the PC's, since the code carries none).
#include "app/time_texts.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned int kSecondsPerDay = 86400;
constexpr int kUsDateLength = 10;  // "MM-DD-YYYY"

// A date text of the run-time cut or padded to exactly its ten characters.
std::array<char, kUsDateLength + 1> TenCharacters(const char *usDate) {
    std::array<char, kUsDateLength + 1> date{};
    date.fill(' ');
    date.back() = '\0';
    const std::size_t length = usDate != nullptr ? std::strlen(usDate) : 0;
    std::memcpy(date.data(), usDate, length < kUsDateLength ? length : kUsDateLength);
    return date;
}

}  // namespace

void Fun_ModuleTimeText(unsigned int code, const char *usDate, char *text) {
    const unsigned int day = code / kSecondsPerDay;
    unsigned int rest = code % kSecondsPerDay;
    const unsigned int hours = rest / 3600;
    rest %= 3600;
    const unsigned int minutes = rest / 60;
    const unsigned int seconds = rest % 60;
    const auto date = TenCharacters(usDate);
    // Month: characters 1-2 of MM-DD-YYYY; year: characters 7-10.
    std::snprintf(text, kTimeTextSize, "%u-%.2s-%.4s   %02u:%02u:%02u", day, date.data(),
                  date.data() + 6, hours, minutes, seconds);
}

void Fun_DecomposeTimeDataCodeToStr(unsigned int code, char *text) {
    Fun_ModuleTimeText(code, DateStr(), text);
}

void Fun_PcTimeText(const char *usDate, const char *timeOfDay, char *text) {
    auto date = TenCharacters(usDate);
    KVNarzed_ZamienFormatDatyUS2PL(date.data(), date.data());
    std::snprintf(text, kTimeTextSize, "%s\t%.8s", date.data(),
                  timeOfDay != nullptr ? timeOfDay : "");
}
