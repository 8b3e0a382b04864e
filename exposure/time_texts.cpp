// Shifts, the windows they make of the time line, and the texts of a time: by arithmetic on
// the seconds, with no clock and no time zone (a time reads as UTC).
#include "exposure/exposure.h"

#include <cstdio>

namespace exposure {
namespace {

constexpr Seconds kDay = 86400;

Seconds FloorDiv(Seconds a, Seconds b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// "HH:MM" as minutes of the day.
std::optional<int> Minutes(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

std::string Printed(const char *format, int a, int b, int c) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

std::optional<Shift> ShiftNamed(std::string_view text) {
    if (text == "day") return kWholeDay;
    if (text.size() != 11 || text[5] != '-') return std::nullopt;
    const auto start = Minutes(text.substr(0, 5));
    const auto end = Minutes(text.substr(6));
    if (!start || !end) return std::nullopt;
    return Shift{*start, *end};
}

std::string ShiftText(Shift shift) {
    if (shift == kWholeDay) return "day";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", shift.startMinute / 60,
                  shift.startMinute % 60, shift.endMinute / 60, shift.endMinute % 60);
    return text;
}

Window WindowFrom(Shift shift, Seconds time) {
    const Seconds startOfDay = FloorDiv(time, kDay) * kDay;
    Seconds length = (shift.endMinute - shift.startMinute) * Seconds{60};
    if (length <= 0) length += kDay;
    // The shift that began on the day before may still run (a night shift).
    for (Seconds day = startOfDay - kDay;; day += kDay) {
        const Window window{day + shift.startMinute * Seconds{60},
                            day + shift.startMinute * Seconds{60} + length};
        if (time < window.end) return window;
    }
}

std::string DayText(Seconds time) {
    // Days since 1970 to the civil date (proleptic Gregorian, eras of 400 years from March).
    const Seconds days = FloorDiv(time, kDay) + 719468;
    const Seconds era = FloorDiv(days, 146097);
    const Seconds dayOfEra = days - era * 146097;
    const Seconds yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const Seconds dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const Seconds monthFromMarch = (5 * dayOfYear + 2) / 153;
    const Seconds day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const Seconds month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const Seconds year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return Printed("%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                   static_cast<int>(day));
}

std::string ClockText(Seconds time) {
    const Seconds second = time - FloorDiv(time, kDay) * kDay;
    return Printed("%02d:%02d:%02d", static_cast<int>(second / 3600),
                   static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
}

std::string MinuteText(Seconds time) {
    return ClockText(time).substr(0, 5);
}

std::string IsoUtcText(Seconds time) {
    return DayText(time) + "T" + ClockText(time) + "Z";
}

std::optional<Seconds> IsoUtcTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ, each figure its digits and nothing else.
    constexpr std::string_view kForm = "0000-00-00T00:00:00Z";
    if (text.size() != kForm.size()) return std::nullopt;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kForm[i] == '0' ? !digit : text[i] != kForm[i]) return std::nullopt;
    }
    const auto number = [text](std::size_t at, std::size_t digits) {
        Seconds value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const Seconds year = number(0, 4);
    const Seconds month = number(5, 2);
    const Seconds day = number(8, 2);
    const Seconds hour = number(11, 2);
    const Seconds minute = number(14, 2);
    const Seconds second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // The civil date to days since 1970, the inverse of DayText's arithmetic.
    const Seconds marchYear = month <= 2 ? year - 1 : year;
    const Seconds era = FloorDiv(marchYear, 400);
    const Seconds yearOfEra = marchYear - era * 400;
    const Seconds dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const Seconds dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const Seconds days = era * 146097 + dayOfEra - 719468;
    const Seconds time = days * kDay + hour * 3600 + minute * 60 + second;
    // A day the month has not (02-30) comes out as another date: not this text's time.
    if (DayText(time) != text.substr(0, 10)) return std::nullopt;
    return time;
}

}  // namespace exposure
