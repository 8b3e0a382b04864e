// The 2000-based time scale against the civil calendar and the figures the library documents.
#include "narzed/KVNarzed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>

namespace {

struct CalendarCase {
    std::uint32_t count;
    int year, mon, mday, hour, min, sec, wday;
};

tm2000 Record(const CalendarCase &c) {
    return tm2000{c.sec, c.min, c.hour, c.mday, c.mon, c.year, c.wday};
}

// Counts and calendar records that must convert into each other both ways.
constexpr CalendarCase kBothWays[] = {
    {0, 0, 1, 1, 0, 0, 0, 5},  // 2000-01-01, a Saturday
    {86399, 0, 1, 1, 23, 59, 59, 5},
    {86400, 0, 1, 2, 0, 0, 0, 6},
    {5097600, 0, 2, 29, 0, 0, 0, 1},  // leap day of 2000
    {5184000, 0, 3, 1, 0, 0, 0, 2},
    {31622399, 0, 12, 31, 23, 59, 59, 6},  // 2000 has 366 days
    {31622400, 1, 1, 1, 0, 0, 0, 0},
    {126230400, 4, 1, 1, 0, 0, 0, 3},          // start of the second cycle
    {762523200, 24, 2, 29, 12, 0, 0, 3},       // 2024-02-29 12:00
    {2147483648u, 68, 1, 19, 3, 14, 8, 3},     // beyond the signed range
    {3155759999u, 99, 12, 31, 23, 59, 59, 3},  // last day that agrees with the civil calendar
    {4294967295u, 136, 2, 6, 6, 28, 15, 1},    // last count
};

void PrintTo(const CalendarCase &c, std::ostream *out) {
    *out << "count " << c.count;
}

class CalendarBothWays : public testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarBothWays, CountGivesRecord) {
    const CalendarCase &c = GetParam();
    tm2000 out{-1, -1, -1, -1, -1, -1, -1};
    KVNarzed_gmtime2000(c.count, &out);
    const tm2000 want = Record(c);
    EXPECT_EQ(out.year, want.year);
    EXPECT_EQ(out.mon, want.mon);
    EXPECT_EQ(out.mday, want.mday);
    EXPECT_EQ(out.hour, want.hour);
    EXPECT_EQ(out.min, want.min);
    EXPECT_EQ(out.sec, want.sec);
    EXPECT_EQ(out.wday, want.wday);
}

TEST_P(CalendarBothWays, RecordGivesCount) {
    tm2000 record = Record(GetParam());
    record.wday = 99;  // ignored
    EXPECT_EQ(KVNarzed_mktime2000(&record), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Figures, CalendarBothWays, testing::ValuesIn(kBothWays));

// Every day up to 2099-12-31 agrees with the civil calendar, converts back to its own count and
// follows its predecessor by one weekday.
TEST(Calendar2000, EveryDayOfTheCenturyMatchesTheCivilCalendar) {
    using namespace std::chrono;
    const sys_days epoch = year{2000} / January / 1;
    constexpr std::uint32_t kLastDay = 3155759999u / 86400;
    for (std::uint32_t day = 0; day <= kLastDay; ++day) {
        const year_month_day civil{epoch + days{day}};
        const std::uint32_t count = day * 86400u + 43261u;  // 12:01:01 of that day
        tm2000 t{};
        KVNarzed_gmtime2000(count, &t);
        ASSERT_EQ(t.year + 2000, int(civil.year())) << "day " << day;
        ASSERT_EQ(t.mon, int(unsigned(civil.month()))) << "day " << day;
        ASSERT_EQ(t.mday, int(unsigned(civil.day()))) << "day " << day;
        ASSERT_EQ(t.wday, int(weekday{sys_days{civil}}.iso_encoding()) - 1) << "day " << day;
        ASSERT_EQ(t.hour * 3600 + t.min * 60 + t.sec, 43261);
        ASSERT_EQ(KVNarzed_mktime2000(&t), count) << "day " << day;
    }
}

TEST(Calendar2000, CenturyYearsAfter2099AreLeapYears) {
    tm2000 t{};
    KVNarzed_gmtime2000(3155760000u + 59u * 86400u, &t);  // 1 January 2100 + 59 days
    EXPECT_EQ(t.year, 100);
    EXPECT_EQ(t.mon, 2);
    EXPECT_EQ(t.mday, 29);
}

// Fields are added without normalisation.
TEST(Calendar2000, MktimeAddsFieldsLinearly) {
    const tm2000 february1{0, 0, 0, 1, 2, 0, 0};
    const tm2000 january32{0, 0, 0, 32, 1, 0, 0};
    EXPECT_EQ(KVNarzed_mktime2000(&january32), 2678400u);
    EXPECT_EQ(KVNarzed_mktime2000(&january32), KVNarzed_mktime2000(&february1));

    const tm2000 hour24{0, 0, 24, 31, 12, 3, 0};
    const tm2000 newYear{0, 0, 0, 1, 1, 4, 0};
    EXPECT_EQ(KVNarzed_mktime2000(&hour24), KVNarzed_mktime2000(&newYear));

    const tm2000 monthZero{0, 0, 0, 5, 0, 7, 0};
    const tm2000 january{0, 0, 0, 5, 1, 7, 0};
    EXPECT_EQ(KVNarzed_mktime2000(&monthZero), KVNarzed_mktime2000(&january));
}

TEST(Calendar2000, MonthsPastDecemberRunOnIntoTheNextYear) {
    const tm2000 month13{0, 0, 0, 1, 13, 1, 0};
    const tm2000 nextJanuary{0, 0, 0, 1, 1, 2, 0};
    EXPECT_EQ(KVNarzed_mktime2000(&month13), KVNarzed_mktime2000(&nextJanuary));
}

TEST(Calendar2000, WeekdayNamesAreIndexedFromMonday) {
    tm2000 t{};
    KVNarzed_gmtime2000(0, &t);  // a Saturday
    EXPECT_STREQ(KVNarzed_NazwyDniEN[t.wday], "Saturday");
    EXPECT_STREQ(KVNarzed_NazwyDniPL[t.wday], "Sobota");
    EXPECT_STREQ(KVNarzed_NazwyDniEN[0], "Monday");
    EXPECT_STREQ(KVNarzed_NazwyDniPL[0], "Poniedziałek");
    EXPECT_STREQ(KVNarzed_NazwyDniPL[2], "Środa");
    EXPECT_STREQ(KVNarzed_NazwyDniPL[6], "Niedziela");
    // Each field is padded with zero bytes up to its 16 bytes.
    for (const auto &name : KVNarzed_NazwyDniPL)
        for (std::size_t i = std::char_traits<char>::length(name); i < sizeof name; ++i)
            EXPECT_EQ(name[i], '\0');
}

}  // namespace
