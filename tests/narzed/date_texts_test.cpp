// Duration texts and the date-order conversions.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Checks three text conversions: seconds to a duration, month-first dates to day-first ones, and
// two-digit years to four digits. The first two run over tables, where a row holds an input and
// its exact expected text. The error tests fill a buffer beforehand and check that refused calls
// return 1 and leave it as it was.
struct DurationCase {
    double seconds;
    const char *full;   // format 0
    const char *brief;  // format 1
};

// The largest row is 24855 * 86400 = 2147472000 seconds plus 11647, which is 3 h 14 min 7 s. The
// brief format leaves out leading zero units below a day (65 gives "1:05"), but after a day count
// the hours stay even when zero.
constexpr DurationCase kDurations[] = {
    {0, "00:00:00", "00"},
    {5, "00:00:05", "05"},
    {65, "00:01:05", "1:05"},
    {600, "00:10:00", "10:00"},
    {3600, "01:00:00", "1:00:00"},
    {3725, "01:02:05", "1:02:05"},
    {86400, "1 day 00:00:00", "1 day 0:00:00"},
    {86465, "1 day 00:01:05", "1 day 0:01:05"},
    {172800, "2 days 00:00:00", "2 days 0:00:00"},
    {2147483647, "24855 days 03:14:07", "24855 days 3:14:07"},
    {64.6, "00:01:05", "1:05"},  // rounded to whole seconds
};

// GoogleTest finds this overload through the type's namespace and uses it to name the case in
// failure messages.
void PrintTo(const DurationCase &c, std::ostream *out) {
    *out << c.seconds << " s";
}

class DurationText : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, BothFormats) {
    const DurationCase &c = GetParam();
    char text[kKVNarzedDurationTextSize];
    // ASSERT stops the test here on failure, because the buffer is not initialised and comparing
    // it would read garbage.
    ASSERT_EQ(KVNarzed_SekundyDoSTRINGa(c.seconds, text, 0), 0);
    EXPECT_STREQ(text, c.full);
    ASSERT_EQ(KVNarzed_SekundyDoSTRINGa(c.seconds, text, 1), 0);
    EXPECT_STREQ(text, c.brief);
}

INSTANTIATE_TEST_SUITE_P(Figures, DurationText, testing::ValuesIn(kDurations));

// All the calls share one buffer that is compared once at the end, so a write by any of them that
// changes the text shows up.
TEST(DurationTextErrors, BadArgumentsLeaveTheBufferAlone) {
    char text[kKVNarzedDurationTextSize] = "untouched";
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(-1.0, text, 0), 1);
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(5.0, text, 2), 1);
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(5.0, text, -1), 1);
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(5.0, nullptr, 0), 1);
    // Longer than the 20-byte text can hold, or not a number at all.
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(2147483647.6, text, 0), 1);  // rounds to 2^31
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(2147483648.0, text, 0), 1);
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(1e300, text, 0), 1);
    // Comparisons with NaN are false, so a plain test for "negative" or "too large" would let it
    // through.
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(std::numeric_limits<double>::quiet_NaN(), text, 0), 1);
    EXPECT_EQ(KVNarzed_SekundyDoSTRINGa(std::numeric_limits<double>::infinity(), text, 1), 1);
    EXPECT_STREQ(text, "untouched");
}

struct UsDateCase {
    const char *us;
    const char *pl;
};

// The first two characters change places with the fourth and fifth; the separators and the last
// four characters keep their positions.
constexpr UsDateCase kUsDates[] = {
    {"12-31-2024", "31-12-2024"},
    {"12/31/2024", "31/12/2024"},
    {"01-02-2003", "02-01-2003"},
    {"ab.cd.efgh", "cd.ab.efgh"},  // nothing is checked, only moved
};

void PrintTo(const UsDateCase &c, std::ostream *out) {
    *out << '"' << c.us << '"';
}

class UsToPolishDate : public testing::TestWithParam<UsDateCase> {};

TEST_P(UsToPolishDate, IntoAnotherBuffer) {
    char pl[11] = "..........";
    ASSERT_EQ(KVNarzed_ZamienFormatDatyUS2PL(GetParam().us, pl), 0);
    EXPECT_STREQ(pl, GetParam().pl);
}

// Source and target are the same buffer, so the first pair has to be saved before it is
// overwritten. Copying straight across would turn "12-31" into "31-31".
TEST_P(UsToPolishDate, InPlace) {
    char date[11];
    std::strcpy(date, GetParam().us);
    ASSERT_EQ(KVNarzed_ZamienFormatDatyUS2PL(date, date), 0);
    EXPECT_STREQ(date, GetParam().pl);
}

INSTANTIATE_TEST_SUITE_P(Figures, UsToPolishDate, testing::ValuesIn(kUsDates));

// The texts are 9, 11 and 0 characters long, against the 10 that are accepted.
TEST(UsToPolishDateErrors, WrongLengthLeavesTheOutputAlone) {
    char pl[16] = "as it was";
    EXPECT_EQ(KVNarzed_ZamienFormatDatyUS2PL("12-31-202", pl), 1);
    EXPECT_EQ(KVNarzed_ZamienFormatDatyUS2PL("12-31-20245", pl), 1);
    EXPECT_EQ(KVNarzed_ZamienFormatDatyUS2PL("", pl), 1);
    EXPECT_EQ(KVNarzed_ZamienFormatDatyUS2PL(nullptr, pl), 1);
    EXPECT_STREQ(pl, "as it was");
}

TEST(WidenYear, TakesTheCenturyFromToday) {
    // This relies on DateStr having its four-digit year at index 6: "03-15-2031" gives "20".
    const std::string century = std::string(DateStr()).substr(6, 2);
    // The text grows in place from 8 to 10 characters, so the caller's array needs at least 11
    // bytes.
    char date[16] = "12-31-24";
    ASSERT_EQ(KVNarzed_RozszerzOznaczenieRoku(date), 0);
    EXPECT_EQ(std::string(date), "12-31-" + century + "24");
    EXPECT_EQ(century, "20");  // the machines running this live in 2000..2099
}

// A date that already has a four-digit year is 10 long and is refused, so widening twice does not
// insert the century again.
TEST(WidenYear, RefusesTextsNotEightLong) {
    char date[16] = "12-31-2024";
    EXPECT_EQ(KVNarzed_RozszerzOznaczenieRoku(date), 1);
    EXPECT_STREQ(date, "12-31-2024");
    char shortDate[16] = "1-31-24";
    EXPECT_EQ(KVNarzed_RozszerzOznaczenieRoku(shortDate), 1);
    EXPECT_STREQ(shortDate, "1-31-24");
    EXPECT_EQ(KVNarzed_RozszerzOznaczenieRoku(nullptr), 1);
}

}  // namespace
