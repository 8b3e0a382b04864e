// The reader of gkm72's recorded data files. A year of one meter is over a hundred million
// lines, so the file is read in blocks of 1 MiB into one buffer, lines are found with memchr and
// taken apart by hand: no allocation and no regular expression per line, and memory that stays
// the same however long the file is.
#include "narzed/KVNarzed.h"
#include "platform/unique_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Far longer than any sample line ("31-12-2024\t23:59:59 \t-12345.6 \t255 \t" is 36): a longer
// line is malformed whatever it holds, and is skipped without being kept whole.
constexpr std::size_t kLongestLine = 4096;
constexpr std::int64_t kSecondsPerDay = 86400;

// Reads the digits at `at` (at most `most` of them, at least one) as a number.
bool Digits(const char *&at, const char *end, int most, std::int64_t &number) {
    number = 0;
    int count = 0;
    while (at < end && *at >= '0' && *at <= '9' && count < most) {
        number = number * 10 + (*at - '0');
        ++at;
        ++count;
    }
    return count > 0 && (at == end || *at < '0' || *at > '9');
}

// Exactly `count` digits.
bool FixedDigits(const char *&at, const char *end, int count, std::int64_t &number) {
    const char *start = at;
    return Digits(at, end, count, number) && at - start == count;
}

bool Expect(const char *&at, const char *end, char wanted) {
    if (at == end || *at != wanted) return false;
    ++at;
    return true;
}

// Blanks and tabs; true when there was at least one.
bool Blanks(const char *&at, const char *end) {
    const char *start = at;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    return at != start;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> kExactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number as the program writes it: a sign, digits, a point and digits. Its digits as one
// whole number over a power of ten are two exact doubles, and their quotient is the correctly
// rounded value, as strtod would give it; longer numbers go through from_chars.
bool Value(const char *&at, const char *end, double &value) {
    const char *start = at;
    const bool negative = at < end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    for (; at < end; ++at) {
        if (*at >= '0' && *at <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
            ++count;
            if (point) ++decimals;
        } else if (*at == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0) return false;
    if (count <= 15) {
        value = static_cast<double>(digits) / kExactPowersOfTen[static_cast<std::size_t>(decimals)];
        if (negative) value = -value;
        return true;
    }
    const auto [valueEnd, error] = std::from_chars(start, end, value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return false;
    at = valueEnd;
    return true;
}

// Days from 1970-01-01 to the first of `month` in `year` (proleptic Gregorian calendar).
std::int64_t DaysToMonth(std::int64_t year, std::int64_t month) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The days of `month` (1..12) in `year` of the Gregorian calendar.
std::int64_t DaysInMonth(std::int64_t year, std::int64_t month) {
    constexpr std::array<std::int64_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

// The line without the blank and tab that end it, nor a carriage return (a file copied through
// Windows).
std::size_t TrimmedLength(const char *line, std::size_t length) {
    while (length > 0 &&
           (line[length - 1] == '\r' || line[length - 1] == ' ' || line[length - 1] == '\t'))
        --length;
    return length;
}

// What a reading keeps between blocks: the caller's callback and the counts.
struct Reading {
    KVNarzed_RecordedSampleCallback onSample;
    void *context;
    KVNarzed_RecordedFileCounts counts{};
    // The date text repeats line after line: its day count is worked out once per change.
    std::int64_t lastYear = -1;
    std::int64_t lastMonth = -1;
    std::int64_t lastMonthDays = 0;

    void Line(const char *line, std::size_t length) {
        length = TrimmedLength(line, length);
        if (length == 0) return;
        KVNarzed_RecordedSample sample{};
        if (Parse(line, line + length, sample)) {
            ++counts.samples;
            if (onSample != nullptr) onSample(&sample, context);
        } else {
            ++counts.malformed;
        }
    }

    bool Parse(const char *at, const char *end, KVNarzed_RecordedSample &sample) {
        std::int64_t day = 0;
        std::int64_t month = 0;
        std::int64_t year = 0;
        std::int64_t hours = 0;
        std::int64_t minutes = 0;
        std::int64_t seconds = 0;
        // The module's day is its time code over 86400: at most five digits.
        if (!Digits(at, end, 5, day) || !Expect(at, end, '-') || !FixedDigits(at, end, 2, month) ||
            !Expect(at, end, '-') || !FixedDigits(at, end, 4, year)) {
            return false;
        }
        // The PC's date stands before a tab, the module's before blanks.
        const bool pcDate = at < end && *at == '\t';
        if (!Blanks(at, end) || !FixedDigits(at, end, 2, hours) || !Expect(at, end, ':') ||
            !FixedDigits(at, end, 2, minutes) || !Expect(at, end, ':') ||
            !FixedDigits(at, end, 2, seconds) || !Blanks(at, end)) {
            return false;
        }
        if (month < 1 || month > 12 || hours > 23 || minutes > 59 || seconds > 59) return false;
        // The PC's date is one of the calendar: a day its month does not have (31-02-2026) is
        // no time at all, and taking it as a day of the next month would put the sample where
        // it never was. The module's day is a count of days, which may run past the month.
        if (pcDate && (day < 1 || day > DaysInMonth(year, month))) return false;
        double value = 0.0;
        if (!Value(at, end, value)) return false;
        std::int64_t sampleByte = 0;
        if (!Blanks(at, end) || !Digits(at, end, 3, sampleByte) || sampleByte > 255 || at != end) {
            return false;
        }
        if (year != lastYear || month != lastMonth) {
            lastYear = year;
            lastMonth = month;
            lastMonthDays = DaysToMonth(year, month);
        }
        sample.time =
            (lastMonthDays + day - 1) * kSecondsPerDay + hours * 3600 + minutes * 60 + seconds;
        sample.value = value;
        sample.sampleByte = static_cast<std::int32_t>(sampleByte);
        return true;
    }
};

}  // namespace

int KVNarzed_ParseRecordedLine(const char *line, int length, KVNarzed_RecordedSample *sample) {
    if (line == nullptr || length < 0 || sample == nullptr) return 0;
    Reading reading{.onSample = nullptr, .context = nullptr};
    const std::size_t trimmed = TrimmedLength(line, static_cast<std::size_t>(length));
    return reading.Parse(line, line + trimmed, *sample) ? 1 : 0;
}

int KVNarzed_ReadRecordedDataFile(const char *path, KVNarzed_RecordedSampleCallback onSample,
                                  void *context, KVNarzed_RecordedFileCounts *counts) {
    Reading reading{.onSample = onSample, .context = context};
    const auto finish = [&](int result) {
        if (counts != nullptr) *counts = reading.counts;
        return result;
    };
    if (path == nullptr || path[0] == '\0') return finish(kKVNarzedRecordedCannotOpen);
    const platform::UniqueFile file(path, FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY);
    if (!file.IsOpen()) return finish(kKVNarzedRecordedCannotOpen);

    const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    std::size_t kept = 0;       // bytes of an unfinished line at the buffer's start
    bool skippingLong = false;  // in a line too long to be a sample, until its line feed
    for (;;) {
        const long got = ReadFile(file.Handle(), buffer.get() + kept, kBlockSize - kept);
        if (got < 0) return finish(kKVNarzedRecordedReadError);
        const char *at = buffer.get();
        const char *end = at + kept + static_cast<std::size_t>(got);
        if (got == 0) {
            // The last line has no line feed after it (the program writes none).
            if (!skippingLong) reading.Line(at, kept);
            break;
        }
        for (;;) {
            const auto *feed = static_cast<const char *>(
                std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (feed == nullptr) break;
            if (skippingLong) {
                skippingLong = false;
            } else {
                reading.Line(at, static_cast<std::size_t>(feed - at));
            }
            at = feed + 1;
        }
        kept = static_cast<std::size_t>(end - at);
        if (skippingLong || kept > kLongestLine) {
            // The line so far is already too long: counted once, and its rest passed over.
            if (!skippingLong) ++reading.counts.malformed;
            skippingLong = true;
            kept = 0;
        } else if (kept > 0) {
            std::memmove(buffer.get(), at, kept);
        }
    }
    if (reading.counts.samples == 0 && reading.counts.malformed > 0) {
        return finish(kKVNarzedRecordedNotRecorded);
    }
    return finish(kKVNarzedRecordedRead);
}
