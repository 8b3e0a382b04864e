// The Alarms window, fed records directly with the module's time codes: an alarm listed as it is
// raised, acknowledged with a comment by the user the program runs as (journal, row, message
// line), shelved for a number of minutes and back when they are over, refusals said on the
// window's message line and in the event log (never in a popup), a table left alone while the
// window is closed, and the journal below it from the file's last lines on.
#include "meter_test_support.h"

#include "app/alarm_beep.h"
#include "app/alarms.h"
#include "app/alarms_window.h"
#include "app/app_state.h"
#include "app/station_settings.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "sim_core/record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using apptest::ProgramTest;

constexpr unsigned long long kMeter = 0x8A0F1C2D00000000ull;  // short serial 2D1C0F8A
constexpr unsigned long long kOther = 0x0100000000000001ull;  // 00000001
constexpr unsigned char kMeasuringCO2 = 0x01;

enum Column {
    kMeterColumn = 0,
    kLabel,
    kCondition,
    kState,
    kValue,
    kLimit,
    kSince,
    kColumns
};

std::string RecordOf(unsigned timeCode, float value, unsigned long long serial = kMeter) {
    gkm724sim::Record record;
    record.serialNumber = serial;
    record.shortAddress = 0x0101;
    record.level = 80;
    record.statusFlags = kMeasuringCO2;
    record.timeDataCode = timeCode;
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        record.samples[k] = {static_cast<std::uint8_t>(k), value};
    }
    return gkm724sim::EncodeRecord(record);
}

class AlarmsWindow : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
        TimeSource = TIME_SOURCE_MODULE;
        std::filesystem::create_directories(DataFolder());  // where the journal goes
        Fun_StartAlarms();
    }
    void TearDown() override {
        ShiftWallClock(0.0);
        stationSettings.alarmBeep = false;
        Fun_StopAlarms();
        ProgramTest::TearDown();
    }
    // Seconds of today on the local clock, as a time code (the PC gives month and year).
    static unsigned TodayAt(unsigned secondsOfDay) {
        int month = 0;
        int day = 0;
        int year = 0;
        std::sscanf(DateStr(), "%2d-%2d-%4d", &month, &day, &year);
        return static_cast<unsigned>(day) * 86400U + secondsOfDay;
    }
    void Open() {
        Press(EKRGL_ALARMS);
        ASSERT_GT(Fun_AlarmsPanel(), 0);
    }
    static int Panel() { return Fun_AlarmsPanel(); }
    // The rows as shown, top first, each "meter|label|condition|state|value|limit|since".
    static std::vector<std::string> Rows() {
        int rows = -1;
        EXPECT_EQ(GetNumTableRows(Panel(), ALARMS_TABLE, &rows), 0);
        std::vector<std::string> shown;
        for (int position = 0; position < rows; ++position) {
            int row = -1;
            GetTableRowFromPosition(Panel(), ALARMS_TABLE, position, &row);
            std::string line;
            for (int column = 0; column < kColumns; ++column) {
                std::array<char, 512> text{};
                GetTableCellVal(Panel(), ALARMS_TABLE, row, column, text.data(), 512);
                line += (column > 0 ? "|" : "") + std::string(text.data());
            }
            shown.push_back(line);
        }
        return shown;
    }
    static std::string Message() { return Text(Panel(), ALARMS_MESSAGE); }
    static std::vector<std::string> JournalShown() {
        int lines = 0;
        GetNumTextBoxLines(Panel(), ALARMS_JOURNAL, &lines);
        std::vector<std::string> shown;
        std::vector<char> whole(1 << 20);
        GetCtrlVal(Panel(), ALARMS_JOURNAL, whole.data(), static_cast<int>(whole.size()));
        const std::string text = whole.data();
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t feed = std::min(text.find('\n', at), text.size());
            shown.push_back(text.substr(at, feed - at));
            at = feed + 1;
        }
        EXPECT_EQ(static_cast<int>(shown.size()), lines);
        return shown;
    }
    std::vector<nlohmann::json> Journal() const {
        std::vector<nlohmann::json> lines;
        for (const std::string &line :
             apptest::SplitLines(apptest::ReadBytes(DataFolder() / "GKM72 alarms.log"))) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    // The tick's refresh, once it may fill the table again.
    static void RefreshLater() {
        static double later = 0.0;
        later = std::max(later, Timer()) + 1.0;
        Fun_RefreshAlarmsWindow(later);
    }
};

// A meter crossing 5,000 ppm is listed as it is raised; Acknowledge with a comment acknowledges
// it by the user the program runs as, in the journal and in the row; back under the limit less
// its deadband it is normal and its row goes. The most urgent come first: the other meter's
// alarm, raised later and acknowledged, stays below the unacknowledged one.
TEST_F(AlarmsWindow, AnAlarmIsListedAcknowledgedWithItsCommentAndGoesWhenItClears) {
    Serve(RecordOf(TodayAt(0), 6000.0F));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(
        Rows(),
        (std::vector<std::string>{
            "2D1C0F8A|GKM72 SN.:2D1C0F8A|high|active-unacknowledged|6000.0|5000.0|00:00:00"}));
    Serve(RecordOf(TodayAt(5), 7000.0F, kOther));
    std::string why;
    ASSERT_EQ(Fun_AcknowledgeMeterAlarms("00000001", "someone", "", &why), 1) << why;
    RefreshLater();
    ASSERT_EQ(Rows().size(), 2u);
    // Since it was acknowledged, now; its value the last measured.
    const std::string acknowledged = Rows()[1];
    EXPECT_EQ(acknowledged.substr(0, acknowledged.rfind('|')),
              "00000001|GKM72 SN.:00000001|high|active-acknowledged|7000.0|5000.0");

    ASSERT_EQ(SimulateTableClick(Panel(), ALARMS_TABLE, 0), 0);
    ASSERT_EQ(SimulateValue(Panel(), ALARMS_COMMENT, "vent opened"), 0);
    ASSERT_EQ(SimulateCommit(Panel(), ALARMS_ACKNOWLEDGE), 0);
    EXPECT_EQ(Message(), "1 alarm of meter 2D1C0F8A acknowledged");
    EXPECT_EQ(Text(Panel(), ALARMS_COMMENT), "");  // not to be signed again by mistake
    const nlohmann::json last = Journal().back();
    EXPECT_EQ(last["meter"], "2D1C0F8A");
    EXPECT_EQ(last["state"], "active-acknowledged");
    EXPECT_EQ(last["by"], CurrentUserName());
    EXPECT_EQ(last["comment"], "vent opened");
    ASSERT_FALSE(CurrentUserName().empty());
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')),
              "2D1C0F8A|GKM72 SN.:2D1C0F8A|high|active-acknowledged|6000.0|5000.0");
    const std::string newest = JournalShown().front();
    EXPECT_NE(newest.find("meter 2D1C0F8A \"GKM72 SN.:2D1C0F8A\" high active-acknowledged"),
              std::string::npos)
        << newest;
    EXPECT_NE(newest.find(", by " + CurrentUserName() + ": vent opened"), std::string::npos)
        << newest;

    Serve(RecordOf(TodayAt(10), 4800.0F));  // under 5,000 but within its 5 % deadband
    RefreshLater();
    EXPECT_EQ(Rows().size(), 2u);
    Serve(RecordOf(TodayAt(15), 4700.0F));
    RefreshLater();
    EXPECT_EQ(Rows(), (std::vector<std::string>{acknowledged}));
}

// Shelve for N minutes: the alarm is shelved until then (journalled with who and the comment),
// and comes back, still active, on the first tick after the time has passed.
TEST_F(AlarmsWindow, AShelvedAlarmReturnsWhenItsMinutesHavePassed) {
    Serve(RecordOf(TodayAt(0), 6000.0F));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SimulateTableClick(Panel(), ALARMS_TABLE, 0), 0);
    ASSERT_EQ(SimulateValue(Panel(), ALARMS_MINUTES, 5.0), 0);
    ASSERT_EQ(SimulateValue(Panel(), ALARMS_COMMENT, "calibration"), 0);
    const auto untilFrom = [] {
        const auto local = static_cast<exposure::Seconds>(std::floor(UtcSecondsNow())) +
                           LocalUtcOffsetSeconds() + 300;
        return exposure::ClockText(local);
    };
    const std::string before = untilFrom();
    ASSERT_EQ(SimulateCommit(Panel(), ALARMS_SHELVE), 0);
    const std::string after = untilFrom();
    EXPECT_EQ(Message(), "meter 2D1C0F8A's high alarm shelved for 5 min");
    const nlohmann::json last = Journal().back();
    EXPECT_EQ(last["state"], "shelved");
    EXPECT_EQ(last["condition"], "high");
    EXPECT_EQ(last["by"], CurrentUserName());
    EXPECT_EQ(last["comment"], "calibration");
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::string prefix = "2D1C0F8A|GKM72 SN.:2D1C0F8A|high|shelved until ";
    EXPECT_TRUE(rows[0].starts_with(prefix + before + "|6000.0|5000.0|") ||
                rows[0].starts_with(prefix + after + "|6000.0|5000.0|"))
        << rows[0] << " not until " << before;

    ShiftWallClock(290.0);
    Fun_AlarmsTick(Timer());
    RefreshLater();
    EXPECT_EQ(Rows().at(0).substr(0, prefix.size()), prefix);
    ShiftWallClock(302.0);
    Fun_AlarmsTick(Timer());
    RefreshLater();
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')),
              "2D1C0F8A|GKM72 SN.:2D1C0F8A|high|active-unacknowledged|6000.0|5000.0");
    EXPECT_EQ(Journal().back()["state"], "active-unacknowledged");
}

// A refusal goes to the window's message line and the event log, and nothing else happens:
// no popup, no journal line.
TEST_F(AlarmsWindow, ARefusalIsSaidOnTheMessageLineAndInTheEventLog) {
    Serve(RecordOf(TodayAt(0), 6000.0F));
    ASSERT_NO_FATAL_FAILURE(Open());
    std::string why;
    ASSERT_EQ(Fun_AcknowledgeMeterAlarms("2D1C0F8A", "someone", "", &why), 1) << why;
    RefreshLater();
    const std::size_t journalLines = Journal().size();
    struct Case {
        const char *what;
        bool select;
        int button;
        const char *said;
    };
    const Case cases[] = {
        {"acknowledge, nothing selected", false, ALARMS_ACKNOWLEDGE,
         "no alarm selected: click an alarm in the table first"},
        {"shelve, nothing selected", false, ALARMS_SHELVE,
         "no alarm selected: click an alarm in the table first"},
        {"acknowledge, nothing to acknowledge", true, ALARMS_ACKNOWLEDGE,
         "meter 2D1C0F8A has no unacknowledged alarm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetCtrlVal(Panel(), ALARMS_MESSAGE, "");
        if (c.select) {
            ASSERT_EQ(SimulateTableClick(Panel(), ALARMS_TABLE, 0), 0);
        }
        testing::internal::CaptureStderr();  // where each event goes, besides the log file
        ASSERT_EQ(SimulateCommit(Panel(), c.button), 0);
        const std::string events = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Message(), c.said);
        EXPECT_NE(events.find(std::string("alarms window: ") + c.said), std::string::npos)
            << events;
    }
    EXPECT_TRUE(PopupLog().empty());
    EXPECT_EQ(Journal().size(), journalLines);
}

// Closed, the window's table is left alone by the tick; opened again, it is filled at once. Its
// journal has heard of the transitions meanwhile.
TEST_F(AlarmsWindow, AClosedWindowsTableIsLeftAloneUntilItOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SimulateClosePanel(Panel()), 0);
    Serve(RecordOf(TodayAt(0), 6000.0F));
    RefreshLater();
    EXPECT_TRUE(Rows().empty());
    EXPECT_NE(JournalShown().front().find("high active-unacknowledged"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Rows().size(), 1u);
}

// The journal below the table begins with the file's last 200 transitions, newest first, in
// words with their local time (a day's date when not today); a line that is not whole (cut by a
// crash) is left out.
TEST_F(AlarmsWindow, TheJournalShowsTheFilesLastLinesNewestFirst) {
    const auto utcOfLocal = [](exposure::Seconds local) { return local - LocalUtcOffsetSeconds(); };
    const exposure::Seconds today =
        static_cast<exposure::Seconds>(std::floor(UtcSecondsNow())) + LocalUtcOffsetSeconds();
    const exposure::Seconds midnight = today - today % 86400;
    std::string file;
    for (int i = 0; i < 205; ++i) {
        exposure::Transition transition;
        transition.time = utcOfLocal(midnight - 86400 + 60 * i);  // yesterday from 00:00
        transition.meter = "M" + std::to_string(i);
        transition.value = i;
        transition.limit = 5000.0;
        file += exposure::JournalLine(transition) + "\n";
    }
    exposure::Transition last;
    last.time = utcOfLocal(midnight + 3600);
    last.meter = "LAST";
    last.label = "Hall";
    last.state = exposure::AlarmState::ActiveAcknowledged;
    last.value = 6000.0;
    last.limit = 5000.0;
    last.by = "ann";
    last.comment = "on it";
    file += exposure::JournalLine(last) + "\n" + R"({"time": "2026-)";
    apptest::WriteBytes(DataFolder() / "GKM72 alarms.log", file);

    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> shown = JournalShown();
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown[0], "01:00:00 meter LAST \"Hall\" high active-acknowledged, value 6000.0 ppm, "
                        "limit 5000.0 ppm, by ann: on it");
    const std::string yesterday = exposure::DayText(midnight - 86400);
    EXPECT_EQ(shown[1], yesterday + " 03:24:00 meter M204 \"\" high normal, value 204.0 ppm, "
                                    "limit 5000.0 ppm");
    EXPECT_EQ(shown[199].substr(0, yesterday.size() + 19), yesterday + " 00:06:00 meter M6 ");
}

// The Beep box is the station's AlarmBeep setting, kept at once; while it is on, the bell sounds
// as an alarm is raised and every 5 seconds after, until every alarm is acknowledged; the next
// alarm is heard at once again. Off, it is silent.
TEST_F(AlarmsWindow, TheBellRepeatsWhileAnAlarmIsUnacknowledgedAndTheBeepIsOn) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SimulateValue(Panel(), ALARMS_BEEP, 1.0), 0);
    EXPECT_NE(apptest::ReadBytes(DataFolder() / "GKM72 station.kfg").find("\n# AlarmBeep 1\n"),
              std::string::npos);
    const int base = BeepCount();
    const auto beepsAt = [base](double now) {
        Fun_AlarmBeepTick(now);
        return BeepCount() - base;
    };
    EXPECT_EQ(beepsAt(100.0), 0);  // no alarm
    Serve(RecordOf(TodayAt(0), 6000.0F));
    EXPECT_EQ(beepsAt(101.0), 1);
    EXPECT_EQ(beepsAt(105.9), 1);
    EXPECT_EQ(beepsAt(106.0), 2);
    std::string why;
    ASSERT_EQ(Fun_AcknowledgeMeterAlarms("2D1C0F8A", "someone", "", &why), 1) << why;
    EXPECT_EQ(beepsAt(111.0), 2);
    Serve(RecordOf(TodayAt(5), 7000.0F, kOther));
    EXPECT_EQ(beepsAt(111.5), 3);
    ASSERT_EQ(SimulateValue(Panel(), ALARMS_BEEP, 0.0), 0);
    EXPECT_EQ(beepsAt(120.0), 3);
    EXPECT_NE(apptest::ReadBytes(DataFolder() / "GKM72 station.kfg").find("\n# AlarmBeep 0\n"),
              std::string::npos);
}

}  // namespace
