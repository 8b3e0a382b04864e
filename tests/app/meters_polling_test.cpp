// The polling tick against the coordinator model on a pseudo-terminal: meters appear in the
// order they report, under their names; only a coordinator of the right type is asked for
// records, and only as many as wait; a meter switched off through its preview reports so and
// its preview dims; a faulty line still brings records and never a line twice; a 21st and 22nd
// meter fill nothing beyond the table and the tick goes on.
#include "meter_test_support.h"

#include "app/app_state.h"
#include "app/device_list.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using apptest::KnownMeter;
using apptest::ProgramTest;

constexpr const char *kIdentify = "03";
constexpr const char *kQueueLength = "81";
constexpr const char *kRecord = "82";
constexpr const char *kPower = "83";

// A coordinator whose meters report a record a second each.
gkm724sim::ResponderConfig CoordinatorWith(std::vector<gkm724sim::MeterIdentity> meters) {
    gkm724sim::ResponderConfig config;
    config.coordinator.meters = std::move(meters);
    config.coordinator.recordsPerSecond = 1.0;
    return config;
}

// `count` meters whose short serial numbers are 00000001, 00000002, ...
std::vector<gkm724sim::MeterIdentity> NumberedMeters(int count) {
    std::vector<gkm724sim::MeterIdentity> meters;
    for (int n = 1; n <= count; ++n) {
        meters.push_back(KnownMeter(static_cast<unsigned long long>(n) << 56 | 0xABCDu,
                                    static_cast<unsigned>(0x100 + n)));
    }
    return meters;
}

using Polling = ProgramTest;

TEST_F(Polling, MetersAppearInTheOrderTheyReportUnderTheirNames) {
    std::strcpy(SciezkaSerialAssociates, GKM72_TEST_DATA_DIR "/data/meter_names.txt");
    ASSERT_EQ(KVNarzed_ReadSerialAssociatesFile(), 0);
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith({
        KnownMeter(0x0300000012345678ull, 0x0033),
        KnownMeter(0x0900000000000000ull, 0x0099),
        KnownMeter(0x0100000000000001ull, 0x0011),
    })));

    ASSERT_TRUE(Tick());  // nothing reported yet
    EXPECT_TRUE(ListedMeters().empty());
    EXPECT_EQ(Coordinator().Requests(kRecord), 0);

    Coordinator().SetClock(1.0);  // each meter reports once, in turn
    ASSERT_TRUE(Tick());
    const std::vector<std::string> names = {"Meter 3, boiler room, east wall", "GKM72 SN.:00000009",
                                            "Meter 1 in hall A"};
    EXPECT_EQ(ListedMeters(), names);
    EXPECT_EQ(Text(DeviceList[0].PrevScrPanel, PREVSCR_COMMENT), "Boiler room");
    EXPECT_EQ(Text(DeviceList[1].PrevScrPanel, PREVSCR_COMMENT), "-");

    Coordinator().SetClock(3.0);  // two more records each
    ASSERT_TRUE(Tick());
    EXPECT_EQ(ListedMeters(), names);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(ChartPoints(index).size(), 24u) << index;
    }
    // Each tick identified the coordinator and asked for the queue once; every record waiting
    // was fetched and no more.
    EXPECT_EQ(Coordinator().Requests(kIdentify), 3);
    EXPECT_EQ(Coordinator().Requests(kQueueLength), 3);
    EXPECT_EQ(Coordinator().Requests(kRecord), 9);
    EXPECT_EQ(Coordinator().QueueCounts().delivered, 9u);
    EXPECT_TRUE(PopupLog().empty());
}

struct TypeCase {
    unsigned typeCode;
    bool polled;
};

class PollingByType : public ProgramTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(PollingByType, OnlyACoordinatorOfTheExpectedTypeIsAskedForRecords) {
    gkm724sim::ResponderConfig config = CoordinatorWith(NumberedMeters(2));
    config.coordinator.typeCode = static_cast<std::uint16_t>(GetParam().typeCode);
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(config));
    Coordinator().SetClock(1.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().Requests(kIdentify), 1);
    EXPECT_EQ(Coordinator().Requests(kQueueLength), GetParam().polled ? 1 : 0);
    EXPECT_EQ(ListedMeters().size(), GetParam().polled ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(TypeCodes, PollingByType,
                         ::testing::Values(TypeCase{0x0178, true}, TypeCase{0x017B, true},
                                           TypeCase{0x017F, true}, TypeCase{0x0180, false},
                                           TypeCase{0x0170, false}),
                         [](const auto &info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Type%04X", info.param.typeCode);
                             return std::string(name);
                         });

TEST_F(Polling, AnEmptyQueueGetsNoRecordRequest) {
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith(NumberedMeters(3))));
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().Requests(kQueueLength), 2);
    EXPECT_EQ(Coordinator().Requests(kRecord), 0);
}

// Nobody answers at the coordinator's address: five identification requests, nothing else.
TEST_F(Polling, AnUnansweredIdentificationEndsTheTickAfterFiveAttempts) {
    gkm724sim::ResponderConfig config = CoordinatorWith(NumberedMeters(1));
    config.coordinator.address = 41;
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(config));
    Coordinator().SetClock(1.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().Requests(kIdentify), 5);
    EXPECT_EQ(Coordinator().Requests(kQueueLength), 0);
}

TEST_F(Polling, AMeterSwitchedOffThroughItsPreviewReportsSoAndItsPreviewDims) {
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith(NumberedMeters(2))));
    Coordinator().SetClock(1.0);
    ASSERT_TRUE(Tick());
    ASSERT_EQ(ListedMeters().size(), 2u);
    ShowPreviews();  // the switch is on a preview the user looks at
    const int preview = DeviceList[0].PrevScrPanel;
    EXPECT_EQ(Text(preview, PREVSCR_GAS), "CO2");

    PushPopupAnswer(1);                                        // "Yes" to switching it off
    ASSERT_EQ(SimulateValue(preview, PREVSCR_POWER, 0.0), 0);  // the user flips the switch
    EXPECT_EQ(Coordinator().Requests(kPower), 1);
    EXPECT_EQ(PopupLog().size(), 1u);  // the question only

    Coordinator().SetClock(2.0);
    ASSERT_TRUE(Tick());
    int power = -1;
    GetCtrlVal(preview, PREVSCR_POWER, &power);
    EXPECT_EQ(power, 0);
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 1);
    EXPECT_EQ(Dimmed(DeviceList[0].TabPagePanel[2], PAGE_CHART), 1);
    EXPECT_EQ(ChartPoints(0).size(), 8u);   // nothing plotted while off
    EXPECT_EQ(ChartPoints(1).size(), 16u);  // the other meter goes on
    EXPECT_EQ(Dimmed(DeviceList[1].PrevScrPanel, PREVSCR_AVERAGE), 0);

    ASSERT_EQ(SimulateValue(preview, PREVSCR_POWER, 1.0), 0);
    Coordinator().SetClock(3.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), 0);
    EXPECT_EQ(ChartPoints(0).size(), 16u);
}

// Switching a meter off asks first, naming the meter; switching it on does not. Only "Yes"
// sends the command; any other answer puts the switch back and sends nothing, and the meter
// goes on measuring.
struct PowerSwitch {
    const char *name;
    double switchedTo;
    int answer;  // scripted; -1 none
    bool asked;
    int commandsSent;
    int switchAfter;
    int dimmedAfterNextRecord;
};

class PowerSwitchQuestion : public ProgramTest,
                            public ::testing::WithParamInterface<PowerSwitch> {};

TEST_P(PowerSwitchQuestion, OnlyYesSwitchesAMeterOff) {
    const PowerSwitch &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith(NumberedMeters(1))));
    Coordinator().SetClock(1.0);
    ASSERT_TRUE(Tick());
    ShowPreviews();  // the switch is on a preview the user looks at
    const int preview = DeviceList[0].PrevScrPanel;
    ASSERT_GT(preview, 0);
    ClearPopupLog();
    if (c.answer >= 0) {
        PushPopupAnswer(c.answer);
    }
    ASSERT_EQ(SimulateValue(preview, PREVSCR_POWER, c.switchedTo), 0);
    EXPECT_EQ(Coordinator().Requests(kPower), c.commandsSent);
    ASSERT_EQ(PopupLog().size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(PopupLog()[0].title, "Switch the meter off?");
        EXPECT_NE(PopupLog()[0].text.find("GKM72 SN.:00000001 (SN 00000001)"), std::string::npos)
            << PopupLog()[0].text;
    }
    int power = -1;
    GetCtrlVal(preview, PREVSCR_POWER, &power);
    EXPECT_EQ(power, c.switchAfter);
    Coordinator().SetClock(2.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Dimmed(preview, PREVSCR_AVERAGE), c.dimmedAfterNextRecord);
}

INSTANTIATE_TEST_SUITE_P(Answers, PowerSwitchQuestion,
                         ::testing::Values(PowerSwitch{"OffYes", 0.0, 1, true, 1, 0, 1},
                                           PowerSwitch{"OffNo", 0.0, 0, true, 0, 1, 0},
                                           PowerSwitch{"OffUnanswered", 0.0, -1, true, 0, 1, 0},
                                           PowerSwitch{"On", 1.0, -1, false, 1, 1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// With nobody answering yet, the polling timer goes on: records keep being fetched while the
// question is open, and the "No" that ends it sends nothing.
TEST_F(Polling, PollingGoesOnWhileTheQuestionIsOpen) {
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith(NumberedMeters(1))));
    Coordinator().SetClock(1.0);
    ASSERT_TRUE(Tick());
    const int preview = DeviceList[0].PrevScrPanel;
    ASSERT_GT(preview, 0);
    ScriptPopups(false);
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_INTERVAL, 0.05);
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, 1);
    const int pollsBefore = Coordinator().Requests(kQueueLength);
    int pollsWhileAsked = -1;
    int commandsWhileAsked = -1;
    QTimer::singleShot(800, [&] {
        QWidget *question = QApplication::activeModalWidget();
        ASSERT_NE(question, nullptr);
        pollsWhileAsked = Coordinator().Requests(kQueueLength) - pollsBefore;
        commandsWhileAsked = Coordinator().Requests(kPower);
        qobject_cast<QMessageBox *>(question)->button(QMessageBox::No)->click();
    });
    ASSERT_EQ(SimulateValue(preview, PREVSCR_POWER, 0.0), 0);
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, 0);
    ScriptPopups(true);
    EXPECT_GE(pollsWhileAsked, 4) << "ticks of 50 ms for 800 ms";
    EXPECT_EQ(commandsWhileAsked, 0);
    EXPECT_EQ(Coordinator().Requests(kPower), 0);
    int power = -1;
    GetCtrlVal(preview, PREVSCR_POWER, &power);
    EXPECT_EQ(power, 1);
}

struct PowerFailure {
    const char *name;
    double dropShare;  // of the coordinator's replies
    int addressShown;  // -1: the meter's own
    int commandsExpected;
};

class PowerCommandFailure : public ProgramTest,
                            public ::testing::WithParamInterface<PowerFailure> {};

// A reply that never comes is asked again, up to five commands in all; a refusal is final.
// Either way the user is told.
TEST_P(PowerCommandFailure, IsRetriedOnlyWhileTheReplyIsMissingAndThenReported) {
    gkm724sim::ResponderConfig config = CoordinatorWith(NumberedMeters(1));
    config.faults.drop = GetParam().dropShare;
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(config));
    Serve(gkm724sim::EncodeRecord(
        gkm724sim::Record{1, 0, 1ull << 56 | 0xABCDu, 0x0101, 3000, 80, 20, 0x01, 100, {}}));
    const int preview = DeviceList[0].PrevScrPanel;
    ASSERT_GT(preview, 0);
    if (GetParam().addressShown >= 0) {
        SetCtrlVal(preview, PREVSCR_ADDRESS, GetParam().addressShown);
    }
    ClearPopupLog();
    PushPopupAnswer(1);  // "Yes" to switching it off
    ASSERT_EQ(SimulateValue(preview, PREVSCR_POWER, 0.0), 0);
    EXPECT_EQ(Coordinator().Requests(kPower), GetParam().commandsExpected);
    ASSERT_EQ(PopupLog().size(), 2u);
    EXPECT_EQ(PopupLog()[1].title, "Error occures.");
    EXPECT_EQ(PopupLog()[1].text, "Change of settings not succesfull.");
}

INSTANTIATE_TEST_SUITE_P(Failures, PowerCommandFailure,
                         ::testing::Values(PowerFailure{"NoReply", 1.0, -1, 5},
                                           PowerFailure{"UnknownMeter", 0.0, 0x9999, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Polling, OnAFaultyLineRetriesStillBringRecordsAndNoLineIsWrittenTwice) {
    gkm724sim::ResponderConfig config = CoordinatorWith(NumberedMeters(3));
    config.faults.drop = 0.15;
    config.faults.garble = 0.15;
    config.coordinator.seed = 7;
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(config));
    TimeSource = TIME_SOURCE_MODULE;
    const std::filesystem::path folder = Scratch("data");
    std::filesystem::create_directories(folder);
    std::strcpy(OutputDataFileLastName, (folder / "line.txt").c_str());
    SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, OutputDataFileLastName);  // as the panel shows it

    double clock = 1.0;
    for (; ListedMeters().size() < 3 && clock < 10.0; clock += 1.0) {
        Coordinator().SetClock(clock);
        ASSERT_TRUE(Tick());
    }
    ASSERT_EQ(ListedMeters().size(), 3u);
    Press(EKRGL_WRITEBEGIN);
    const double recordingFrom = clock;
    for (int tick = 0; tick < 30; ++tick, clock += 1.0) {
        Coordinator().SetClock(clock);
        ASSERT_TRUE(Tick());
    }
    const gkm724sim::LineCounters line = Coordinator().Counters();
    EXPECT_GT(line.dropped, 0u);
    EXPECT_GT(line.garbled, 0u);

    for (int index = 0; index < 3; ++index) {
        const std::string name =
            "line_" + std::string(DeviceList[index].ShortSerialNumber) + ".Txt";
        const std::vector<std::string> records =
            apptest::RecordsInDataFile(apptest::ReadBytes(folder / name));
        // A record whose reply was garbled is gone from the queue; the rest arrive. At a
        // record a second, most of the 30 seconds are in the file.
        EXPECT_GE(records.size(), 15u) << name;
        EXPECT_LE(records.size(), static_cast<std::size_t>(clock - recordingFrom)) << name;
        // Time stamps of one meter only ever go forward (module time, one day): no record is
        // written twice.
        for (std::size_t r = 1; r < records.size(); ++r) {
            EXPECT_LT(records[r - 1].substr(records[r - 1].size() - 8),
                      records[r].substr(records[r].size() - 8))
                << name << " record " << r;
        }
    }
}

TEST_F(Polling, TwentyTwoMetersFillTheTableAtTwentyAndTheTickGoesOn) {
    // Meter n first reports at n/22 s, then every second.
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(CoordinatorWith(NumberedMeters(22))));
    EXPECT_EQ(DeviceListNote(), "Check a meter to show its preview.");
    Coordinator().SetClock(20.5 / 22.0);  // the first twenty
    ASSERT_TRUE(Tick());
    ASSERT_EQ(ListedMeters().size(), 20u);
    EXPECT_EQ(deviceListFullNoted, 0);

    // The two newcomers report first in this tick, then all twenty-two again.
    Coordinator().SetClock(2.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().QueueCounts().delivered, 20u + 2u + 22u);
    EXPECT_EQ(ListedMeters().size(), 20u);
    EXPECT_EQ(DeviceListNote(),
              "The list is full: meters beyond these 20 are neither shown nor recorded.");
    for (int index = 0; index < kDeviceListSize; ++index) {
        EXPECT_EQ(DeviceList[static_cast<std::size_t>(index)].SerialNumber,
                  static_cast<unsigned long long>(index + 1) << 56 | 0xABCDu);
        EXPECT_EQ(ChartPoints(index).size(), 16u) << index;
    }
    EXPECT_EQ(Fun_FindFirstFreePositionOnDeviceList(), -1);

    Coordinator().SetClock(3.0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(ChartPoints(19).size(), 24u);
    EXPECT_EQ(deviceListFullNoted, 1);
    EXPECT_TRUE(PopupLog().empty());
}

}  // namespace
