// What a meter's preview and the overview show of its alarms and exposure, fed records directly
// with the module's time codes: the state in words and in its colour, the current 15-minute
// average, the running TWA and when the 8-hour limit is reached, on the station's local clock;
// the overview's Alarm column, which sorts the meters in alarm first.
#include "meter_test_support.h"

#include "app/alarms.h"
#include "app/app_state.h"
#include "app/meter_overview.h"
#include "app/staleness.h"
#include "app/station_status.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "sim_core/record.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using apptest::ProgramTest;

constexpr unsigned long long kMeter = 0x8A0F1C2D00000000ull;  // short serial 2D1C0F8A
constexpr unsigned char kMeasuringCO2 = 0x01;

std::string RecordOf(unsigned timeCode, float value, unsigned long long serial = kMeter,
                     unsigned char flags = kMeasuringCO2) {
    gkm724sim::Record record;
    record.serialNumber = serial;
    record.shortAddress = 0x0101;
    record.level = 80;
    record.statusFlags = flags;
    record.timeDataCode = timeCode;
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        record.samples[k] = {static_cast<std::uint8_t>(k), value};
    }
    return gkm724sim::EncodeRecord(record);
}

class AlarmViews : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
        TimeSource = TIME_SOURCE_MODULE;
        std::filesystem::create_directories(DataFolder());  // where the journal goes
        Fun_StartAlarms();
    }
    void TearDown() override {
        Fun_StopAlarms();  // no later test's record is judged, nor its journal written here
        ProgramTest::TearDown();
    }
    // Midnight of today's date on the local clock, as a time code (the PC gives month and year).
    static unsigned TodayAt(unsigned secondsOfDay) {
        int month = 0;
        int day = 0;
        int year = 0;
        std::sscanf(DateStr(), "%2d-%2d-%4d", &month, &day, &year);
        return static_cast<unsigned>(day) * 86400U + secondsOfDay;
    }
};

TEST_F(AlarmViews, PreviewShowsTheStateInWordsAndColourAndTheExposureSoFar) {
    struct Step {
        unsigned at;  // seconds of the day
        float ppm;
        const char *state;
        int color;
        const char *stel;
        const char *twa;
        const char *projection;
    };
    // 1000 ppm for five minutes, then 6000 for five, then 400: a record's values count once the
    // next one says how long they lasted, the limits judge each record at once. The 15-minute
    // average then is 2,100,000 ppm·s / 900 s; at that rate the 8-h limit's 144,000,000 ppm·s
    // is reached 60,814 s after 00:10, within the day: that alarm is active, and more urgent
    // than the high one latched.
    const Step steps[] = {
        {0, 1000.0F, "normal", 0x006000, "", "", ""},
        {300, 6000.0F, "high active-unacknowledged", 0xC00000, "333.3 ppm", "10.4 ppm (8-h TWA)",
         "8-h limit not reached before 00:00"},
        {600, 400.0F, "twa-projected active-unacknowledged (and 1 more)", 0xC00000, "2333.3 ppm",
         "72.9 ppm (8-h TWA)", "at this rate the 8-h limit is reached at 17:03"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        Serve(RecordOf(TodayAt(step.at), step.ppm));
        ShowPreviews();  // the tick's end writes what waits
        const int panel = DeviceList[0].PrevScrPanel;
        EXPECT_EQ(Text(panel, PREVSCR_ALARM), step.state);
        int color = -1;
        GetCtrlAttribute(panel, PREVSCR_ALARM, ATTR_TEXT_COLOR, &color);
        EXPECT_EQ(color, step.color);
        EXPECT_EQ(Text(panel, PREVSCR_STEL), step.stel);
        EXPECT_EQ(Text(panel, PREVSCR_TWA), step.twa);
        EXPECT_EQ(Text(panel, PREVSCR_PROJECTION), step.projection);
    }
}

// Meters listed in the order they reported; a first click on the Alarm column's title puts them
// in the order of their alarms' urgency, not of their words: one switched off (an alarm not
// acknowledged) above one whose high alarm cleared but stays latched, and that above one in
// none.
TEST_F(AlarmViews, OverviewsAlarmColumnSortsTheMetersByTheUrgencyOfTheirAlarms) {
    constexpr unsigned long long kQuiet = 0x0100000000000001ull;  // 00000001
    constexpr unsigned long long kOff = 0x0200000000000002ull;    // 00000002
    Serve(RecordOf(TodayAt(0), 400.0F, kQuiet));
    Serve(RecordOf(TodayAt(0), 6000.0F));
    Serve(RecordOf(TodayAt(0), 400.0F, kOff, 0x00));
    Serve(RecordOf(TodayAt(10), 400.0F));
    Press(EKRGL_OVERVIEW);  // filled as it opens
    const int panel = Fun_OverviewPanel();
    ASSERT_GT(panel, 0);
    constexpr int kSerialColumn = 1;
    constexpr int kAlarmColumn = 7;
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kAlarmColumn), 0);
    std::vector<std::string> shown;
    for (int position = 0; position < 3; ++position) {
        int row = -1;
        GetTableRowFromPosition(panel, OVERVIEW_TABLE, position, &row);
        std::array<char, 256> serial{};
        std::array<char, 256> alarm{};
        GetTableCellVal(panel, OVERVIEW_TABLE, row, kSerialColumn, serial.data(), 256);
        GetTableCellVal(panel, OVERVIEW_TABLE, row, kAlarmColumn, alarm.data(), 256);
        shown.push_back(std::string(serial.data()) + " " + alarm.data());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"00000002 off active-unacknowledged",
                                               "2D1C0F8A high cleared-unacknowledged",
                                               "00000001 normal"}));
}

// A meter silent for the program's stale time is in a stale alarm from the tick that sees it,
// and its next record clears it, latched.
TEST_F(AlarmViews, AMeterSilentForTheStaleTimeIsInAStaleAlarmUntilItReportsAgain) {
    Serve(RecordOf(TodayAt(0), 400.0F));
    const int panel = DeviceList[0].PrevScrPanel;
    Fun_AlarmsTick(Timer() + Fun_StaleAfterSeconds() - 5.0);
    ShowPreviews();
    EXPECT_EQ(Text(panel, PREVSCR_ALARM), "normal");
    Fun_AlarmsTick(Timer() + Fun_StaleAfterSeconds() + 1.0);
    ShowPreviews();
    EXPECT_EQ(Text(panel, PREVSCR_ALARM), "stale active-unacknowledged");
    EXPECT_EQ(Fun_StationStatusText(), "1 alarm, 1 unacknowledged");
    Serve(RecordOf(TodayAt(90), 400.0F));
    ShowPreviews();
    EXPECT_EQ(Text(panel, PREVSCR_ALARM), "stale cleared-unacknowledged");
}

}  // namespace
