// Meters and their previews, fed records directly: the list item and label, what a record
// shows, repeated and non-measuring records, the switch under the user's hand, the list's check
// marks and the hide control, and the main panel's display settings.
#include "meter_test_support.h"

#include "app/app_state.h"
#include "app/chart_time.h"
#include "app/device_list.h"
#include "app/preview.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "sim_core/record.h"

#include <QApplication>
#include <QWidget>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using apptest::ProgramTest;

constexpr unsigned long long kHallMeter = 0x8A0F1C2D00000000ull;   // short serial 2D1C0F8A
constexpr unsigned long long kOtherMeter = 0x1122334455667788ull;  // short serial 44332211

std::string RecordOf(unsigned long long serial, unsigned char flags, unsigned timeCode,
                     const std::array<float, 8> &values, unsigned short address = 0xBEEF,
                     unsigned char level = 80) {
    gkm724sim::Record record;
    record.serialNumber = serial;
    record.shortAddress = address;
    record.level = level;
    record.statusFlags = flags;
    record.timeDataCode = timeCode;
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        record.samples[k] = {static_cast<std::uint8_t>(k), values[k]};
    }
    return gkm724sim::EncodeRecord(record);
}

constexpr std::array<float, 8> kValues = {400, 410, 420, 430, 440, 450, 460, 470};  // mean 435
constexpr unsigned char kMeasuringCO2 = 0x01;
constexpr unsigned char kMeasuringN2O = 0x05;

// A displayed top-level window with this title (a preview's title is its meter's label).
bool WindowShown(const std::string &title) {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle().toStdString() == title) {
            return true;
        }
    }
    return false;
}

class MeterPreviews : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
    }
    static int Preview(int index) {
        return DeviceList[static_cast<std::size_t>(index)].PrevScrPanel;
    }
    static double Number(int panel, int control) {
        double value = -1.0;
        GetCtrlVal(panel, control, &value);
        return value;
    }
    static int Integer(int panel, int control) {
        int value = -1;
        GetCtrlVal(panel, control, &value);
        return value;
    }
    // A record served while the user looks at its meter's preview, and the polling tick's end,
    // which writes what waits for the widgets.
    static void ServeShown(const std::string &record) {
        Serve(record);
        for (int index = 0; index < kDeviceListSize; ++index) {
            const int preview = Preview(index);
            int visible = 0;
            if (DeviceList[static_cast<std::size_t>(index)].Used != 0 && preview > 0 &&
                GetPanelVisibility(preview, &visible) == 0 && visible == 0) {
                ASSERT_EQ(DisplayPanel(preview), 0);
            }
        }
        Fun_ShowWaitingPreviewValues();
    }
};

TEST_F(MeterPreviews, AMetersFirstRecordListsItUnderItsNameOrItsDefaultLabel) {
    KVNarzed_AddSerialNumberAssociation("2d1c0f8a", "Hall A/3", "Meter 3 in hall A, north wall");
    Serve(RecordOf(kOtherMeter, kMeasuringCO2, 100, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    Serve(RecordOf(kOtherMeter, kMeasuringCO2, 101, kValues));

    EXPECT_EQ(ListedMeters(),
              (std::vector<std::string>{"GKM72 SN.:44332211", "Meter 3 in hall A, north wall"}));
    for (int item = 0; item < 2; ++item) {
        int value = -1;
        int checked = -1;
        GetValueFromIndex(PanelEkrGl, EKRGL_DEVICELIST, item, &value);
        IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, item, &checked);
        EXPECT_EQ(value, item);
        EXPECT_EQ(checked, 0);
    }
    EXPECT_STREQ(DeviceList[0].ShortSerialNumber, "44332211");
    EXPECT_STREQ(DeviceList[1].ShortSerialNumber, "2D1C0F8A");
    EXPECT_EQ(Text(Preview(0), PREVSCR_LABEL), "GKM72 SN.:44332211");
    EXPECT_EQ(Text(Preview(0), PREVSCR_COMMENT), "-");
    EXPECT_EQ(Text(Preview(1), PREVSCR_LABEL), "Meter 3 in hall A, north wall");
    EXPECT_EQ(Text(Preview(1), PREVSCR_COMMENT), "Hall A/3");
    EXPECT_FALSE(WindowShown("GKM72 SN.:44332211"));  // shown only once its item is checked
    EXPECT_EQ(Fun_FindFirstFreePositionOnDeviceList(), 2);
}

TEST_F(MeterPreviews, ANewRecordShowsItsValuesOnThePreview) {
    ServeShown(RecordOf(kHallMeter, kMeasuringN2O, 100, kValues, 0xABCD, 250));
    const int preview = Preview(0);
    EXPECT_EQ(Integer(preview, PREVSCR_ADDRESS), 0xABCD);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 100.0);  // 250 is shown as 100
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "N2O");
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    EXPECT_EQ(Integer(preview, PREVSCR_POWER), 1);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    const std::vector<double> points(kValues.begin(), kValues.end());
    for (int page = 0; page < kPreviewPages; ++page) {
        EXPECT_EQ(ChartPoints(0, page), points) << "page " << page;
        EXPECT_EQ(Dimmed(DeviceList[0].TabPagePanel[page], PAGE_CHART), 0);
    }
    EXPECT_EQ(DeviceList[0].LastTimeDataCode, 100u);
}

// A meter that stops reporting: after a minute (ten polling intervals when those are longer)
// its values dim and its title says since when they are stale; its next record brings it back.
TEST_F(MeterPreviews, AMeterWhoseRecordsStopIsMarkedStaleUntilItsNextRecord) {
    PollingInterval = 1.0;
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues, 0xABCD, 50));
    const int preview = Preview(0);
    std::array<char, 256> title{};
    GetPanelAttribute(preview, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    const std::string ownTitle = title.data();
    const double now = Timer();

    Fun_MarkStalePreviews(now + 59.0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    Fun_MarkStalePreviews(now + 61.0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 1);
    EXPECT_EQ(Dimmed(DeviceList[0].TabPagePanel[0], PAGE_CHART), 1);
    GetPanelAttribute(preview, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    EXPECT_EQ(std::string(title.data()).rfind(ownTitle + " (stale since ", 0), 0u) << title.data();
    Fun_MarkStalePreviews(now + 200.0);  // marked once: the title is not marked again
    GetPanelAttribute(preview, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    EXPECT_EQ(std::string(title.data()).find("stale", std::string(title.data()).find("stale") + 1),
              std::string::npos);

    Serve(RecordOf(kHallMeter, kMeasuringCO2, 101, kValues, 0xABCD, 50));
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    GetPanelAttribute(preview, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    EXPECT_EQ(title.data(), ownTitle);

    PollingInterval = 50.0;  // ten intervals are longer than a minute
    Fun_MarkStalePreviews(Timer() + 120.0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    Fun_MarkStalePreviews(Timer() + 501.0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 1);
    PollingInterval = 1.0;
}

TEST_F(MeterPreviews, TheThreeChartsHoldAMinuteTenMinutesAndAnHourOfValues) {
    for (unsigned code = 1; code <= 1800; ++code) {  // an hour of records every two seconds
        Serve(RecordOf(kHallMeter, kMeasuringCO2, code, kValues));
    }
    EXPECT_EQ(ChartPoints(0, 0).size(), 240u);
    EXPECT_EQ(ChartPoints(0, 1).size(), 2400u);
    EXPECT_EQ(ChartPoints(0, 2).size(), 14400u);
}

TEST_F(MeterPreviews, ARepeatedRecordUpdatesTheStateButPlotsNothingAndKeepsTheAverage) {
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    std::array<float, 8> others{};
    others.fill(1000.0f);
    ServeShown(RecordOf(kHallMeter, kMeasuringN2O, 100, others, 0x0042, 30));
    const int preview = Preview(0);
    EXPECT_EQ(ChartPoints(0).size(), 8u);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    EXPECT_EQ(Integer(preview, PREVSCR_ADDRESS), 0x42);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 30.0);
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "N2O");
}

// A sample that is no number makes the average none: the preview shows it empty rather than the
// last average, which would pass for this record's; the next average shows again.
TEST_F(MeterPreviews, AnAverageThatIsNoNumberIsShownEmpty) {
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    const int preview = Preview(0);
    ASSERT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    std::array<float, 8> withNaN = kValues;
    withNaN[3] = std::bit_cast<float>(0xFFFFFFFFu);
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 101, withNaN));
    EXPECT_TRUE(std::isnan(Number(preview, PREVSCR_AVERAGE)));
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 102, kValues));
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
}

TEST_F(MeterPreviews, AMeterThatDoesNotMeasureIsDimmedPlotsNothingAndKeepsItsGas) {
    ServeShown(RecordOf(kHallMeter, kMeasuringN2O, 100, kValues));
    ServeShown(RecordOf(kHallMeter, 0x0C, 101, {}));  // off, gas bits 3
    const int preview = Preview(0);
    EXPECT_EQ(Integer(preview, PREVSCR_POWER), 0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 1);
    for (int page = 0; page < kPreviewPages; ++page) {
        EXPECT_EQ(Dimmed(DeviceList[0].TabPagePanel[page], PAGE_CHART), 1);
    }
    EXPECT_EQ(ChartPoints(0).size(), 8u);
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "N2O");
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    EXPECT_EQ(DeviceList[0].LastTimeDataCode, 101u);

    // Measuring again: undimmed, plotted.
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 102, kValues));
    EXPECT_EQ(Integer(preview, PREVSCR_POWER), 1);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    EXPECT_EQ(ChartPoints(0).size(), 16u);
}

TEST_F(MeterPreviews, TheGasComesFromBitsTwoAndThreeOfTheFlags) {
    const std::array<std::string, 4> gases = {"CO2", "N2O", "unknown", "unknown"};
    for (unsigned gas = 0; gas < 4; ++gas) {
        ServeShown(RecordOf(kHallMeter, static_cast<unsigned char>(0x01 | (gas << 2) | 0xF0),
                            200 + gas, kValues));
        EXPECT_EQ(Text(Preview(0), PREVSCR_GAS), gases[gas]) << gas;
    }
}

TEST_F(MeterPreviews, RecordsDoNotMoveTheSwitchWhileTheUserIsAtIt) {
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    const int preview = Preview(0);
    ASSERT_EQ(SetActiveCtrl(preview, PREVSCR_POWER), 0);
    SetCtrlVal(preview, PREVSCR_POWER, 0);
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 101, kValues));
    EXPECT_EQ(Integer(preview, PREVSCR_POWER), 0);
    EXPECT_EQ(ChartPoints(0).size(), 16u);  // the rest of the record is shown

    ASSERT_EQ(SetActiveCtrl(preview, PREVSCR_COMMENT), 0);
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 102, kValues));
    EXPECT_EQ(Integer(preview, PREVSCR_POWER), 1);
}

TEST_F(MeterPreviews, ARecordThatIsNotHexadecimalChangesNothing) {
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    std::string bad = RecordOf(kHallMeter, kMeasuringN2O, 101, kValues, 0x1111, 20);
    bad[75] = 'X';  // in the value of sample 0
    ServeShown(bad);
    std::string badSerial = RecordOf(kOtherMeter, kMeasuringCO2, 101, kValues);
    badSerial[10] = 'h';
    ServeShown(badSerial);

    const int preview = Preview(0);
    EXPECT_EQ(ListedMeters().size(), 1u);
    EXPECT_EQ(ChartPoints(0).size(), 8u);
    EXPECT_EQ(Integer(preview, PREVSCR_ADDRESS), 0xBEEF);
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "CO2");
    EXPECT_EQ(DeviceList[0].LastTimeDataCode, 100u);
}

// The widgets of a preview are written at most ten times a second and only while it is shown;
// its data (the charts) goes on regardless.
TEST_F(MeterPreviews, AHiddenPreviewKeepsItsDataAndItsWidgetsCatchUpWhenShown) {
    Serve(RecordOf(kHallMeter, kMeasuringN2O, 100, kValues, 0xABCD, 50));
    const int preview = Preview(0);
    EXPECT_NE(Number(preview, PREVSCR_AVERAGE), 435.0) << "a hidden preview's widgets wait";
    EXPECT_EQ(ChartPoints(0).size(), 8u) << "its charts take the record";
    Fun_ShowWaitingPreviewValues();
    EXPECT_NE(Number(preview, PREVSCR_AVERAGE), 435.0) << "still hidden at the tick's end";

    ASSERT_EQ(SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, 0, 1), 0);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    EXPECT_EQ(Integer(preview, PREVSCR_ADDRESS), 0xABCD);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 50.0);
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "N2O");
}

TEST_F(MeterPreviews, RecordsInQuickSuccessionReachTheWidgetsOnceAtTheTicksEnd) {
    ServeShown(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues, 0xABCD, 50));
    const int preview = Preview(0);
    ASSERT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    std::array<float, 8> others{};
    others.fill(1000.0f);
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 101, others, 0xABCD, 60));
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0) << "within a tenth of a second";
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 50.0);
    EXPECT_EQ(ChartPoints(0).size(), 16u) << "the charts are not held back";
    Fun_ShowWaitingPreviewValues();
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 1000.0);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 60.0);

    Delay(0.12);  // past a tenth of a second a record is shown at once
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 102, kValues, 0xABCD, 70));
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_AVERAGE), 435.0);
    EXPECT_DOUBLE_EQ(Number(preview, PREVSCR_LEVEL), 70.0);
}

TEST_F(MeterPreviews, ACheckMarkShowsThePreviewAndItsHideControlHidesItAndClearsTheMark) {
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    Serve(RecordOf(kOtherMeter, kMeasuringCO2, 100, kValues));
    const std::string hall = "GKM72 SN.:2D1C0F8A";
    const std::string other = "GKM72 SN.:44332211";

    ASSERT_EQ(SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, 1, 1), 0);
    EXPECT_TRUE(WindowShown(other));
    EXPECT_FALSE(WindowShown(hall));
    ASSERT_EQ(SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, 0, 1), 0);
    EXPECT_TRUE(WindowShown(hall));

    ASSERT_EQ(SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, 1, 0), 0);
    EXPECT_FALSE(WindowShown(other));

    ASSERT_EQ(SimulateCommit(Preview(0), PREVSCR_HIDE), 0);
    EXPECT_FALSE(WindowShown(hall));
    int checked = -1;
    IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, 0, &checked);
    EXPECT_EQ(checked, 0);

    // Closing the window does the same as the hide control.
    ASSERT_EQ(SimulateListCheck(PanelEkrGl, EKRGL_DEVICELIST, 0, 1), 0);
    ASSERT_TRUE(WindowShown(hall));
    ASSERT_EQ(SimulateClosePanel(Preview(0)), 0);
    EXPECT_FALSE(WindowShown(hall));
    IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, 0, &checked);
    EXPECT_EQ(checked, 0);
}

TEST_F(MeterPreviews, TheDisplayRangeAppliesToPreviewsCreatedAfterwards) {
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    ASSERT_EQ(SimulateValue(PanelEkrGl, EKRGL_RANGEUPPER, 1200.0), 0);
    ASSERT_EQ(SimulateValue(PanelEkrGl, EKRGL_RANGELOWER, -20.0), 0);
    EXPECT_DOUBLE_EQ(DisplayRange_UpperValue, 1200.0);
    EXPECT_DOUBLE_EQ(DisplayRange_LowerValue, -20.0);
    Serve(RecordOf(kOtherMeter, kMeasuringCO2, 100, kValues));

    const auto range = [](int index, int page) {
        int xScaling = 0;
        int yScaling = -1;
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        GetAxisRange(DeviceList[static_cast<std::size_t>(index)].TabPagePanel[page], PAGE_CHART,
                     &xScaling, &xMin, &xMax, &yScaling, &yMin, &yMax);
        EXPECT_EQ(yScaling, VAL_MANUAL);
        return std::pair(yMin, yMax);
    };
    for (int page = 0; page < kPreviewPages; ++page) {
        EXPECT_EQ(range(0, page), std::pair(0.0, 5000.0)) << page;
        EXPECT_EQ(range(1, page), std::pair(-20.0, 1200.0)) << page;
    }
}

TEST_F(MeterPreviews, TheTimeSourceSwitchSetsWhereTimeStampsComeFrom) {
    ASSERT_EQ(SimulateValue(PanelEkrGl, EKRGL_TIMESOURCE, 1.0), 0);
    EXPECT_EQ(TimeSource, TIME_SOURCE_MODULE);
    ASSERT_EQ(SimulateValue(PanelEkrGl, EKRGL_TIMESOURCE, 0.0), 0);
    EXPECT_EQ(TimeSource, TIME_SOURCE_PC);
}

// The previews' charts by time: each record's eight values at the time its data-file lines
// carry, a minute, ten minutes and an hour wide at any rate, broken where the meter stopped.
class PreviewCharts : public MeterPreviews {
protected:
    void TearDown() override {
        TimeSource = TIME_SOURCE_PC;
        PollingInterval = 1.0;
        MeterPreviews::TearDown();
    }
    static std::vector<StripChartSlot> Slots(int index, int page) {
        std::vector<StripChartSlot> held(5000);
        const int count =
            GetStripChartSlots(DeviceList[static_cast<std::size_t>(index)].TabPagePanel[page],
                               PAGE_CHART, held.data(), static_cast<int>(held.size()));
        held.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return held;
    }
    // The chart time of a module time code, with the PC's month and year.
    static double ModuleTime(unsigned code) {
        return Fun_ChartTimeOfRecord(code, TIME_SOURCE_MODULE, DateStr(), TimeStr());
    }
};

TEST_F(PreviewCharts, TheTimeOfAPointIsTheTimeOfItsDataFileLines) {
    // 2024-02-29 12:00:00 is 762,523,200 s after 2000-01-01.
    EXPECT_DOUBLE_EQ(Fun_ChartTimeOfRecord(0, TIME_SOURCE_PC, "02-29-2024", "12:00:00"),
                     762523200.0);
    EXPECT_DOUBLE_EQ(
        Fun_ChartTimeOfRecord(29 * 86400 + 12 * 3600, TIME_SOURCE_MODULE, "02-03-2024", "07:00:00"),
        762523200.0)
        << "the code's day and time of day, the PC's month and year";

    TimeSource = TIME_SOURCE_PC;
    const double before = Fun_ChartTimeOfRecord(0, TIME_SOURCE_PC, DateStr(), TimeStr());
    Serve(RecordOf(kHallMeter, kMeasuringCO2, 100, kValues));
    const double after = Fun_ChartTimeOfRecord(0, TIME_SOURCE_PC, DateStr(), TimeStr());
    ASSERT_EQ(Slots(0, 0).size(), 1u);
    EXPECT_GE(Slots(0, 0)[0].time, before);
    EXPECT_LE(Slots(0, 0)[0].time, after);

    TimeSource = TIME_SOURCE_MODULE;
    const unsigned code = 5 * 86400 + 8 * 3600 + 5 * 60 + 9;
    Serve(RecordOf(kOtherMeter, kMeasuringCO2, code, kValues));
    const auto held = Slots(1, 0);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_DOUBLE_EQ(held[0].time, ModuleTime(code));
    EXPECT_DOUBLE_EQ(held[0].first, 400.0);
    EXPECT_DOUBLE_EQ(held[0].low, 400.0);
    EXPECT_DOUBLE_EQ(held[0].high, 470.0);
    EXPECT_DOUBLE_EQ(held[0].last, 470.0);
}

TEST_F(PreviewCharts, EachChartCoversWhatItsTabSaysAtAnyRate) {
    struct Case {
        double pollingInterval;
        unsigned recordEvery;  // seconds between a meter's records
    };
    const std::array<std::string, kPreviewPages> tabs = {"a minute", "ten minutes", "an hour"};
    const std::array<double, kPreviewPages> spans = {60.0, 600.0, 3600.0};
    TimeSource = TIME_SOURCE_MODULE;
    unsigned long long serial = kHallMeter;
    int index = 0;
    for (const Case c : {Case{0.2, 1}, Case{5.0, 10}}) {
        PollingInterval = c.pollingInterval;
        const unsigned first = 3 * 86400;
        const unsigned last = first + 5400;  // an hour and a half
        for (unsigned code = first; code <= last; code += c.recordEvery) {
            Serve(RecordOf(serial, kMeasuringCO2, code, kValues));
        }
        for (int page = 0; page < kPreviewPages; ++page) {
            const std::string what = tabs[static_cast<std::size_t>(page)] + ", a record every " +
                                     std::to_string(c.recordEvery) + " s";
            double timeMin = 0, timeMax = 0;
            ASSERT_EQ(
                GetStripChartView(DeviceList[static_cast<std::size_t>(index)].TabPagePanel[page],
                                  PAGE_CHART, &timeMin, &timeMax, nullptr, nullptr),
                0);
            EXPECT_DOUBLE_EQ(timeMax, ModuleTime(last)) << what;
            EXPECT_DOUBLE_EQ(timeMax - timeMin, spans[static_cast<std::size_t>(page)]) << what;
            const auto held = Slots(index, page);
            ASSERT_GE(held.size(), 2u) << what;
            EXPECT_LE(held.front().time, timeMin) << what << ": the trace reaches the left edge";
            EXPECT_GT(held[1].time, timeMin) << what;
            for (const StripChartSlot &slot : held) {
                EXPECT_EQ(slot.gapBefore, 0) << what;
            }
        }
        serial = kOtherMeter;
        ++index;
    }
}

TEST_F(PreviewCharts, AMeterSwitchedOffOrSilentForHalfAMinuteLeavesAGap) {
    TimeSource = TIME_SOURCE_MODULE;
    PollingInterval = 1.0;
    const unsigned start = 2 * 86400 + 3600;
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 2, kValues));
    Serve(RecordOf(kHallMeter, 0x00, start + 4, kValues));  // switched off
    Serve(RecordOf(kHallMeter, 0x00, start + 6, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 8, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 10, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 40, kValues));  // thirty seconds of nothing
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 42, kValues));
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 46, kValues));  // a late record: no gap
    for (int page = 0; page < kPreviewPages; ++page) {
        std::vector<int> gaps;
        std::vector<double> times;
        for (const StripChartSlot &slot : Slots(0, page)) {
            gaps.push_back(slot.gapBefore);
            times.push_back(slot.time - ModuleTime(start));
        }
        EXPECT_EQ(times, (std::vector<double>{0, 2, 8, 10, 40, 42, 46})) << page;
        EXPECT_EQ(gaps, (std::vector<int>{0, 0, 1, 0, 1, 0, 0})) << page;
    }

    // A preview marked stale breaks its trace too.
    Fun_MarkStalePreviews(Timer() + 61.0);
    Serve(RecordOf(kHallMeter, kMeasuringCO2, start + 48, kValues));
    EXPECT_EQ(Slots(0, 2).back().gapBefore, 1);
}

TEST_F(PreviewCharts, TheValueAxisNamesTheMetersGas) {
    const auto label = [](int page) {
        std::array<char, 32> text{};
        GetStripChartValueLabel(DeviceList[0].TabPagePanel[page], PAGE_CHART, text.data(),
                                static_cast<int>(text.size()));
        return std::string(text.data());
    };
    const std::array<std::pair<unsigned char, std::string>, 3> cases = {
        {{kMeasuringN2O, "N2O"}, {0x09, ""}, {kMeasuringCO2, "CO2"}}};
    unsigned code = 100;
    for (const auto &[flags, gas] : cases) {
        Serve(RecordOf(kHallMeter, flags, code++, kValues));
        for (int page = 0; page < kPreviewPages; ++page) {
            EXPECT_EQ(label(page), gas) << "flags " << int(flags) << ", page " << page;
        }
    }
}

}  // namespace
