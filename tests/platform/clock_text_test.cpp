// Clock, utilities and text helpers of the run-time layer.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// Compares the clock, environment and text helpers with the C library or with tables of expected
// results. Clock texts are held against strftime on the local time, and time conversion against
// mktime. Several tests change TZ, KVNET_WINVER or USER for the whole process, so they first copy
// the old value into a string, because setenv may invalidate the pointer from getenv, and put it
// back at the end. After a change of TZ, tzset must run before local time is used again.
std::string LocalNowAs(const char *format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), format, &local);
    return text.data();
}

// The run-time's text must equal the local clock read just before or just after it, which
// keeps the test right across a change of second (or of day).
void ExpectLocalClockText(const char *(*clockText)(), const char *format) {
    // The order matters: the two readings must enclose the call. If the second changes during the
    // call, the text matches one side or the other.
    const std::string before = LocalNowAs(format);
    const std::string text = clockText();
    const std::string after = LocalNowAs(format);
    EXPECT_TRUE(text == before || text == after) << text << " vs " << before << "/" << after;
}

TEST(ClockTest, DateAndTimeTextsAreTheLocalClockInTheirForms) {
    ExpectLocalClockText(DateStr, "%m-%d-%Y");
    ExpectLocalClockText(TimeStr, "%H:%M:%S");

    // Against a fixed zone far from UTC, so that a UTC clock would be caught.
    const std::optional<std::string> oldTz =
        getenv("TZ") != nullptr ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
    // In this notation a plus sign means behind UTC: at 05:00 UTC the local time is 18:00 of the
    // previous day, so both the hour and, for part of the day, the date differ from UTC.
    setenv("TZ", "UTC+11", 1);
    tzset();
    ExpectLocalClockText(DateStr, "%m-%d-%Y");
    ExpectLocalClockText(TimeStr, "%H:%M:%S");
    if (oldTz) {
        setenv("TZ", oldTz->c_str(), 1);
    } else {
        // A variable that was not set is removed again; setting it to an empty text would be a
        // different state.
        unsetenv("TZ");
    }
    tzset();

    const std::string date = DateStr();
    // Checks the width and separators without strftime, so a wrong format string shared by both
    // sides above would still show.
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    const std::string time = TimeStr();
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

// mktime() itself, for the times the run-time's conversion must agree with.
double MktimeOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    // The tm fields count years from 1900 and months from 0, but days from 1: March 2026 is year
    // 126, month 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative flag lets mktime work out whether summer time applies; a fixed 0 or 1 would shift
    // times in the other season by an hour.
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

// The conversion keeps a minute's start: seconds within a minute, the minutes around both changes
// of summer time, and the same fields asked again in another zone must all come out as mktime()
// has them.
TEST(ClockTest, LocalTimesConvertToUtcAsTheZoneHasThemAroundSummerTime) {
    const std::optional<std::string> oldTz =
        getenv("TZ") != nullptr ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
    // In the first zone the clock jumps from 02:00 to 03:00 on 29 March, so 01:59:59 and 03:00:00
    // are one second apart. On 25 October it goes back from 03:00 to 02:00, and the same two
    // readings are two hours and one second apart. Times from 02:00 to 02:59 are left out because
    // they do not exist on the first day and occur twice on the second.
    const struct {
        int year, month, day, hour, minute, second;
    } times[] = {
        {2026, 3, 29, 1, 59, 0},   {2026, 3, 29, 1, 59, 59},   {2026, 3, 29, 3, 0, 0},
        {2026, 3, 29, 3, 0, 1},    {2026, 3, 29, 3, 0, 59},    {2026, 3, 29, 3, 1, 0},
        {2026, 10, 25, 1, 59, 58}, {2026, 10, 25, 1, 59, 59},  {2026, 10, 25, 3, 0, 0},
        {2026, 10, 25, 3, 0, 30},  {2026, 12, 31, 23, 59, 59}, {2027, 1, 1, 0, 0, 0},
    };
    // Each time in both zones in turn, so that a minute kept from one zone would answer the other.
    for (const auto &t : times) {
        for (const char *zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC+11"}) {
            // The zone changes between two requests for the same fields, so a kept minute must be
            // tied to its zone as well as to its date and time.
            setenv("TZ", zone, 1);
            tzset();
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(t.month) + "-" +
                         std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
                         std::to_string(t.minute) + ":" + std::to_string(t.second));
            EXPECT_EQ(UtcSecondsOfLocalTime(t.year, t.month, t.day, t.hour, t.minute, t.second),
                      MktimeOf(t.year, t.month, t.day, t.hour, t.minute, t.second));
        }
    }
    if (oldTz) {
        setenv("TZ", oldTz->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(ClockTest, DelaySleepsAtLeastItsTimeOnTheMonotonicTimer) {
    const double start = Timer();
    Delay(0.05);
    const double slept = Timer() - start;
    EXPECT_GE(slept, 0.05);
    // The upper limit is far above the delay so that a busy machine does not fail the test.
    EXPECT_LT(slept, 30.0);  // does not hang

    const double again = Timer();
    Delay(-1.0);
    // NaN compares false with everything, so a check for zero or less does not catch it; it must
    // still return promptly.
    Delay(std::numeric_limits<double>::quiet_NaN());
    Delay(0.0);
    EXPECT_LT(Timer() - again, 30.0);
}

TEST(UtilitiesTest, RoundsHalvesAwayFromZeroAndSaturates) {
    // The values beyond the range of long must be clamped before conversion, since converting such
    // a double is undefined in C++. NaN has no nearest integer and gives 0.
    const struct {
        double value;
        long expected;
    } cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {2.5, 3},
        {-2.5, -3},
        {1.4999999, 1},
        {254.99, 255},
        {0.0, 0},
        {-0.4, 0},
        {1e30, LONG_MAX},
        {-1e30, LONG_MIN},
        {std::numeric_limits<double>::infinity(), LONG_MAX},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RoundRealToNearestInteger(c.value), c.expected) << c.value;
    }
}

TEST(UtilitiesTest, WindowsVersionComesFromTheEnvironment) {
    // A setting counts only if the whole text is two numbers joined by one point and within range;
    // otherwise the version is 6.1. So a missing minor, a leading blank, a sign or a third part
    // each give the default, not a partly read value.
    const struct {
        const char *setting;  // null: not set
        int major;
        int minor;
    } cases[] = {
        {nullptr, 6, 1}, {"5.2", 5, 2},  {"10.0", 10, 0}, {"6.0", 6, 0},
        {"6", 6, 1},     {"", 6, 1},     {"x.y", 6, 1},   {"6.1.2", 6, 1},
        {"-5.1", 6, 1},  {" 5.1", 6, 1}, {"5.", 6, 1},    {"99999.1", 6, 1},
    };
    const char *old = getenv("KVNET_WINVER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    for (const auto &c : cases) {
        if (c.setting != nullptr) {
            setenv("KVNET_WINVER", c.setting, 1);
        } else {
            unsetenv("KVNET_WINVER");
        }
        // Neither number can be -1 in a correct answer, so an output left unwritten is noticed.
        int major = -1;
        int minor = -1;
        EXPECT_EQ(GetWinOSVersion(&major, &minor), 0);
        EXPECT_EQ(major, c.major) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(minor, c.minor) << (c.setting ? c.setting : "(unset)");
    }
    if (saved) {
        setenv("KVNET_WINVER", saved->c_str(), 1);
    } else {
        unsetenv("KVNET_WINVER");
    }
}

// Who the program acts as is its effective user, whatever $USER says (su, sudo, a service).
TEST(UtilitiesTest, TheUserIsTheEffectiveOneNotTheEnvironments) {
    const passwd *own = getpwuid(geteuid());
    ASSERT_NE(own, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup, perhaps by the
    // function under test, may overwrite.
    const std::string expected = own->pw_name;
    const char *old = getenv("USER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("USER", "somebody-else", 1);
    EXPECT_EQ(CurrentUserName(), expected);
    if (saved) {
        setenv("USER", saved->c_str(), 1);
    } else {
        unsetenv("USER");
    }
}

TEST(UtilitiesTest, PortReadsAreZero) {
    EXPECT_EQ(CVI_inp(0x3F8 + 1), 0);
}

TEST(TextTest, FindPatternSearchesTheGivenBytes) {
    const char modem[] = "\r\nATZ\r\r\nOK\r\n";
    // The NUL at index 2 would end a search made with string functions; an explicit count of 5
    // must carry it on to the match at 3.
    const char binary[] = {'a', 'b', '\0', 'c', 'd'};
    // A count of -1 means up to the terminating NUL, and results are counted from the buffer, not
    // from start. A match must fit entirely within the count: in "abcOKdef" four bytes end after
    // the O, while five take in "OK" at 3.
    const struct {
        const char *name;
        const char *buffer;
        int start;
        int count;
        const char *pattern;
        int caseSensitive;
        int expected;
    } cases[] = {
        {"whole text", modem, 0, -1, "OK", 0, 8},
        {"without case", modem, 0, -1, "ok", 0, 8},
        {"with case", modem, 0, -1, "ok", 1, -1},
        {"at the start", "CONNECT 9600", 0, -1, "connect", 0, 0},
        {"index counts from the buffer", "abcOKdef", 2, -1, "OK", 1, 3},
        {"start past the match", "abcOKdef", 4, -1, "OK", 1, -1},
        {"count ends before the match", "abcOKdef", 0, 4, "OK", 1, -1},
        {"count just takes the match", "abcOKdef", 0, 5, "OK", 1, 3},
        {"count runs past a NUL", binary, 0, 5, "cd", 1, 3},
        {"start beyond the text", "abc", 5, -1, "a", 1, -1},
        {"longer than the text", "ab", 0, -1, "abc", 1, -1},
        {"empty pattern", "abc", 0, -1, "", 1, -1},
        {"no folding above 0x7F", "x\xb3y", 0, -1, "\xa3", 0, -1},
        {"bytes above 0x7F", "x\xb3y", 0, -1, "\xb3", 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindPattern(c.buffer, c.start, c.count, c.pattern, c.caseSensitive), c.expected)
            << c.name;
    }
    EXPECT_EQ(FindPattern(nullptr, 0, -1, "a", 1), -1);
    EXPECT_EQ(FindPattern("a", 0, -1, nullptr, 1), -1);
}

TEST(TextTest, CompareStringsOrdersLikeStrcmp) {
    // Bytes compare as unsigned, so 0xE9 sorts after 'z'; as signed characters it would be
    // negative and sort before. Ignoring case folds ASCII letters only, so 0xB3 and 0xA3 stay
    // different.
    const struct {
        const char *a;
        const char *b;
        int caseSensitive;
        int sign;
    } cases[] = {
        {"Dane", "Dane", 1, 0}, {"DANE", "dane", 0, 0}, {"DANE", "dane", 1, -1},
        {"dan", "Dane", 0, -1}, {"Danf", "dane", 0, 1}, {"", "", 0, 0},
        {"\xb3", "\xa3", 0, 1}, {"\xe9", "z", 1, 1},
    };
    for (const auto &c : cases) {
        const int result = CompareStrings(c.a, c.b, c.caseSensitive);
        // Reduced to -1, 0 or 1 because only the sign of the result is relied on, as with strcmp.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(TextTest, StringUpperCaseFoldsAsciiLettersOnly) {
    // The brace is the character right after 'z' in ASCII, so it catches a letter range that is
    // one too wide.
    char text[] = "port:5 associate \xb3\xb9\xea z{";
    StringUpperCase(text);
    EXPECT_STREQ(text, "PORT:5 ASSOCIATE \xb3\xb9\xea Z{");
    // A null text must simply be accepted; the check is that the call returns.
    StringUpperCase(nullptr);
}

}  // namespace
