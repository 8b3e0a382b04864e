// Recording: a fixture of records served in order, with the start and stop buttons pressed
// between them, gives data files equal byte for byte to the expected ones; patterns no name can
// be made from refuse to start; files or folders that cannot be written stop only their meters;
// a meter new since the start is recorded at once; records that cannot be written wait and come
// once, in order; the name field, the browse button and the PC time stamps.
#include "meter_test_support.h"

#include "app/app_state.h"
#include "app/meter_data_files.h"
#include "app/station_settings.h"
#include "app/station_status.h"
#include "app/time_texts.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/file_size_limit.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using apptest::ReadBytes;

constexpr const char *kPatternName = "run1.txt";
const std::string kMeterA = "2D1C0F8A";  // serial 8A0F1C2D00000000
const std::string kMeterB = "44332211";  // serial 1122334455667788

std::string FixtureFile(const std::string &name) {
    return std::string(GKM72_TEST_DATA_DIR) + "/data/" + name;
}

// An expected data file with this month's month and year in place of {MM} and {YYYY}: module
// time stamps take them from the PC's clock.
std::string ExpectedDataFile(const std::string &name, const std::string &usDate) {
    std::string text = ReadBytes(FixtureFile(name));
    for (std::size_t at = text.find("{MM}"); at != std::string::npos; at = text.find("{MM}")) {
        text.replace(at, 4, usDate.substr(0, 2));
    }
    for (std::size_t at = text.find("{YYYY}"); at != std::string::npos; at = text.find("{YYYY}")) {
        text.replace(at, 6, usDate.substr(6, 4));
    }
    return text;
}

class Recording : public apptest::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories(Folder());
        SetPattern((Folder() / kPatternName).string());
        ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
    }

    std::filesystem::path Folder() const { return Scratch("gas data"); }
    std::filesystem::path DataFile(const std::string &shortSerial) const {
        return Folder() / ("run1_" + shortSerial + ".Txt");
    }
    // The data file name, as the configuration gives it and the name field shows it.
    static void SetPattern(const std::string &pattern) {
        std::strncpy(OutputDataFileLastName, pattern.c_str(), kFileNameLength);
        if (PanelEkrGl > 0) {
            SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, pattern.c_str());
        }
    }
    // A record whose samples are numbered 0 to 7 in their bytes, as the simulated meters send.
    static std::string Record(unsigned long long serial, unsigned code) {
        gkm724sim::Record record{1, 0, serial, 0x0001, 0, 80, 20, 0x01, code, {}};
        for (std::size_t k = 0; k < record.samples.size(); ++k) {
            record.samples[k] = {static_cast<std::uint8_t>(k), 20.0f};
        }
        return gkm724sim::EncodeRecord(record);
    }
    // The three buttons: dimmed (1) or not, in the order start, stop, browse.
    static std::vector<int> Buttons() {
        return {Dimmed(PanelEkrGl, EKRGL_WRITEBEGIN), Dimmed(PanelEkrGl, EKRGL_WRITEEND),
                Dimmed(PanelEkrGl, EKRGL_BROWSE)};
    }

    // Serves the fixture's lines: a record, or START / STOP for the buttons.
    void ServeFixture(const std::string &name) {
        for (const std::string &line : apptest::SplitLines(ReadBytes(FixtureFile(name)))) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            if (line == "START") {
                Press(EKRGL_WRITEBEGIN);
            } else if (line == "STOP") {
                Press(EKRGL_WRITEEND);
            } else {
                ASSERT_EQ(line.size(), 148u) << line;
                Serve(line);
            }
        }
    }
};

const std::vector<int> kNotRecording = {0, 1, 0};
const std::vector<int> kRecording = {1, 0, 1};

// The fixture: two meters known before the start, records repeated, one not hexadecimal, one
// of a meter switched off, a stop and a start in between; module time stamps.
TEST_F(Recording, TheFixtureGivesTheExpectedDataFilesByteForByte) {
    TimeSource = TIME_SOURCE_MODULE;
    EXPECT_EQ(Buttons(), kNotRecording);
    const std::string before = DateStr();
    ServeFixture("recording_records.txt");
    const std::string after = DateStr();
    EXPECT_EQ(Buttons(), kRecording);

    // The files are still open: every line served is already in them.
    for (const std::string &meter : {kMeterA, kMeterB}) {
        const std::string written = ReadBytes(DataFile(meter));
        const std::string expectedFile = "recording_expected_" + meter + ".Txt";
        if (written != ExpectedDataFile(expectedFile, before)) {  // the month may have turned
            EXPECT_EQ(written, ExpectedDataFile(expectedFile, after)) << meter;
        }
    }
    EXPECT_TRUE(PopupLog().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 2);
}

TEST_F(Recording, StopClosesTheFilesAndAStartAppendsToWhatTheyHold) {
    apptest::WriteBytes(DataFile(kMeterA), "earlier lines");
    TimeSource = TIME_SOURCE_MODULE;
    ServeFixture("recording_records.txt");
    Press(EKRGL_WRITEEND);
    EXPECT_EQ(Buttons(), kNotRecording);
    for (const DeviceListItem &entry : DeviceList) {
        EXPECT_EQ(entry.DataFile, -1);
    }
    const std::string written = ReadBytes(DataFile(kMeterA));
    EXPECT_EQ(written.rfind("earlier lines\n14-", 0), 0u) << written;
    EXPECT_EQ(written.size(),
              std::string("earlier lines").size() +
                  ExpectedDataFile("recording_expected_" + kMeterA + ".Txt", DateStr()).size());
}

TEST_F(Recording, APatternNoNameCanBeMadeFromRefusesToStartAndChangesNothing) {
    struct Case {
        std::string pattern;
        const char *text;
    };
    const char *tooShort =
        "The data file name must have at least four characters, such as C:\\Data\\run1.txt. "
        "Choose it with the Browse button.";
    const char *tooLong =
        "The data file names made from this file name would be longer than 260 characters. "
        "Choose a shorter one with the Browse button.";
    const Case cases[] = {
        {"abc", tooShort},
        {"", tooShort},
        {"C:\\" + std::string(249, 'x'), tooLong},  // 252 characters: a 261-character name
    };
    Serve(gkm724sim::EncodeRecord(
        gkm724sim::Record{1, 0, 0x8A0F1C2D00000000ull, 0xBEEF, 0, 80, 20, 0x01, 100, {}}));
    for (const Case &c : cases) {
        SetPattern(c.pattern);
        ClearPopupLog();
        Press(EKRGL_WRITEBEGIN);
        ASSERT_EQ(PopupLog().size(), 1u) << c.pattern;
        EXPECT_EQ(PopupLog()[0].title, "Recording not started");
        EXPECT_EQ(PopupLog()[0].text, c.text);
        EXPECT_EQ(Buttons(), kNotRecording);
        EXPECT_EQ(DeviceList[0].DataFile, -1);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 0);
}

// The user pressed start and a file does not open (or, with no meter yet, the folder cannot be
// made): recording starts all the same, for every meter whose file opens. The popup, the event
// log and the status line name each fault, and what waits for it is written once it is mended.
class StartWithFaults : public Recording {
protected:
    static constexpr const char *kStartedAllTheSame =
        "\nRecording is on: every other meter is recorded. What cannot be written now is kept "
        "and written as soon as it can be; the status line shows the fault until then.";
    // Presses start: what it said on stderr. The buttons show recording, and one popup.
    std::string PressStart(const std::string &popupText) {
        ClearPopupLog();
        testing::internal::CaptureStderr();
        Press(EKRGL_WRITEBEGIN);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Buttons(), kRecording);
        EXPECT_TRUE(Fun_RecordingIsOn());
        EXPECT_TRUE(stationSettings.recordingOn);
        EXPECT_EQ(PopupLog().size(), 1u);
        if (!PopupLog().empty()) {
            EXPECT_EQ(PopupLog()[0].title, "Data files not open");
            EXPECT_EQ(PopupLog()[0].text, popupText + kStartedAllTheSame);
        }
        return said;
    }
};

TEST_F(StartWithFaults, AFileThatDoesNotOpenStopsOnlyItsMeter) {
    TimeSource = TIME_SOURCE_MODULE;
    std::filesystem::create_directories(DataFile(kMeterA));  // a folder where A's file goes
    Serve(Record(0x8A0F1C2D00000000ull, 1));
    Serve(Record(0x1122334455667788ull, 1));
    const std::string fault = "cannot open " + DataFile(kMeterA).string() + ": Is a directory";
    EXPECT_EQ(PressStart("Meter " + kMeterA + ": " + fault + ".\n"),
              "gkm72: meter " + kMeterA + ": " + fault +
                  ", retrying; its records are kept until they can be written\n");
    EXPECT_EQ(Fun_StationStatusText(), "Recording: " + fault + ", retrying");
    EXPECT_EQ(DeviceList[0].DataFile, -1);
    EXPECT_NE(DeviceList[1].DataFile, -1);

    Serve(Record(0x8A0F1C2D00000000ull, 2));
    Serve(Record(0x1122334455667788ull, 2));
    EXPECT_EQ(apptest::RecordsInDataFile(ReadBytes(DataFile(kMeterB))).size(), 1u);
    std::filesystem::remove(DataFile(kMeterA));
    Serve(Record(0x8A0F1C2D00000000ull, 3));
    EXPECT_EQ(apptest::RecordsInDataFile(ReadBytes(DataFile(kMeterA))).size(), 2u)
        << "the record kept, and the new one";
    EXPECT_EQ(Fun_StationStatusText(), "");
}

TEST_F(StartWithFaults, EveryMeterWhoseFileDoesNotOpenIsNamed) {
    std::filesystem::create_directories(DataFile(kMeterA));
    std::filesystem::create_directories(DataFile(kMeterB));
    Serve(Record(0x8A0F1C2D00000000ull, 1));
    Serve(Record(0x1122334455667788ull, 1));
    PressStart("Meter " + kMeterA + ": cannot open " + DataFile(kMeterA).string() +
               ": Is a directory.\nMeter " + kMeterB + ": cannot open " +
               DataFile(kMeterB).string() + ": Is a directory.\n");
    EXPECT_EQ(Fun_StationStatusText(), "Recording: cannot open " + DataFile(kMeterA).string() +
                                           ": Is a directory, retrying (and 1 more file)");
}

TEST_F(StartWithFaults, WithNoMeterYetAFolderThatCannotBeMade) {
    apptest::WriteBytes(Scratch("a file"), "x");
    const std::filesystem::path folder = Scratch("a file") / "below";
    SetPattern((folder / kPatternName).string());
    const std::string fault = "cannot write in " + folder.string() + "/: Not a directory";
    EXPECT_EQ(PressStart("C" + fault.substr(1) + ".\n"), "gkm72: " + fault + ", retrying\n");
    EXPECT_EQ(Fun_StationStatusText(), "Recording: " + fault + ", retrying");

    std::filesystem::remove(Scratch("a file"));
    Serve(Record(0x8A0F1C2D00000000ull, 1));
    EXPECT_EQ(apptest::RecordsInDataFile(ReadBytes(folder / ("run1_" + kMeterA + ".Txt"))).size(),
              1u);
    EXPECT_EQ(Fun_StationStatusText(), "");
}

TEST_F(Recording, AMeterFirstSeenWhileRecordingIsRecordedAtOnce) {
    Serve(Record(0x8A0F1C2D00000000ull, 1));
    Press(EKRGL_WRITEBEGIN);
    Serve(Record(0x1122334455667788ull, 1));
    EXPECT_NE(DeviceList[1].DataFile, -1);
    EXPECT_TRUE(std::filesystem::exists(DataFile(kMeterB)));
    Serve(Record(0x1122334455667788ull, 2));
    Serve(Record(0x8A0F1C2D00000000ull, 2));
    EXPECT_EQ(apptest::SplitLines(ReadBytes(DataFile(kMeterB))).size(), 17u);
    EXPECT_EQ(apptest::SplitLines(ReadBytes(DataFile(kMeterA))).size(), 9u);
}

// Started before any meter reported, into a folder that is not there yet: the folder and its
// missing parents are made at the start, and every meter's records come, each once.
TEST_F(Recording, StartedBeforeAnyMeterIntoAMissingFolderRecordsEveryMeterOnce) {
    const std::filesystem::path folder = Scratch("new") / "2026" / "hall A";
    SetPattern((folder / kPatternName).string());
    Press(EKRGL_WRITEBEGIN);
    EXPECT_EQ(Buttons(), kRecording);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    for (unsigned code = 1; code <= 3; ++code) {
        Serve(Record(0x8A0F1C2D00000000ull, code));
        Serve(Record(0x8A0F1C2D00000000ull, code));  // fetched twice: written once
        Serve(Record(0x1122334455667788ull, code));
    }
    for (const std::string &meter : {kMeterA, kMeterB}) {
        EXPECT_EQ(apptest::SplitLines(ReadBytes(folder / ("run1_" + meter + ".Txt"))).size(), 25u)
            << meter;
    }
    EXPECT_TRUE(PopupLog().empty());
}

// A full disk holds records back: the fault is said once on the status line and in the event
// log, not at every record; once the file takes lines again every record held back is in it
// once, in order, and the end of the fault is said.
class FullDisk : public Recording {
protected:
    void SetUp() override {
        Recording::SetUp();
        TimeSource = TIME_SOURCE_MODULE;
        ServeCode(1);
    }
    void ServeCode(unsigned code) { Serve(Record(0x8A0F1C2D00000000ull, code)); }
    std::string Fault(const std::string &reason) const {
        return "cannot write " + DataFile(kMeterA).string() + ": " + reason + ", retrying";
    }
    void ExpectSaidOnce(const std::string &said, const std::string &reason, int late) {
        EXPECT_EQ(Fun_StationStatusText(), "");
        EXPECT_EQ(said, "gkm72: meter " + kMeterA + ": " + Fault(reason) +
                            "; its records are kept until they can be written\n" + "gkm72: meter " +
                            kMeterA + ": recording again to " + DataFile(kMeterA).string() + ", " +
                            std::to_string(late) + " records written late\n");
    }
    // The last two digits of each record's time text: its time code's seconds.
    std::vector<std::string> RecordsWritten() const {
        std::vector<std::string> seconds;
        for (const std::string &time : apptest::RecordsInDataFile(ReadBytes(DataFile(kMeterA)))) {
            seconds.push_back(time.substr(time.size() - 2));
        }
        return seconds;
    }
};

// A file size limit stands in for a disk that fills up in the middle of a write.
TEST_F(FullDisk, AWriteCutShortIsTakenBackAndWrittenWholeLater) {
    Press(EKRGL_WRITEBEGIN);
    ServeCode(2);
    testing::internal::CaptureStderr();
    {
        const testsupport::ScopedFileSizeLimit full(ReadBytes(DataFile(kMeterA)).size() + 100);
        ServeCode(3);
        EXPECT_EQ(Fun_StationStatusText(), "Recording: " + Fault("File too large"));
        ServeCode(4);
    }
    ServeCode(5);
    ExpectSaidOnce(testing::internal::GetCapturedStderr(), "File too large", 2);
    EXPECT_EQ(RecordsWritten(), (std::vector<std::string>{"02", "03", "04", "05"}));
}

// /dev/full: every write fails. The file is opened anew at each try, so that a path that leads
// elsewhere again (here: a regular file in its place) takes what waited.
TEST_F(FullDisk, ADeviceThatTakesNothingHoldsTheRecordsUntilThePathLeadsToAFileAgain) {
    std::filesystem::create_symlink("/dev/full", DataFile(kMeterA));
    Press(EKRGL_WRITEBEGIN);
    EXPECT_EQ(Buttons(), kRecording);
    testing::internal::CaptureStderr();
    ServeCode(2);
    EXPECT_EQ(Fun_StationStatusText(), "Recording: " + Fault("No space left on device"));
    ServeCode(3);
    std::filesystem::remove(DataFile(kMeterA));
    ServeCode(4);
    ExpectSaidOnce(testing::internal::GetCapturedStderr(), "No space left on device", 2);
    EXPECT_EQ(RecordsWritten(), (std::vector<std::string>{"02", "03", "04"}));
}

// The records that wait are bounded: past the bound the oldest are given up, which is said once
// when it begins and counted when the file takes records again; the newest are all written.
TEST_F(FullDisk, PastTheBoundTheOldestRecordsAreGivenUpAndCounted) {
    std::filesystem::create_symlink("/dev/full", DataFile(kMeterA));
    Press(EKRGL_WRITEBEGIN);
    const unsigned last = 2 + static_cast<unsigned>(kRecordingBacklogRecords) + 1;
    testing::internal::CaptureStderr();
    for (unsigned code = 2; code <= last; ++code)
        ServeCode(code);
    std::filesystem::remove(DataFile(kMeterA));
    ServeCode(last + 1);
    const std::vector<std::string> said =
        apptest::SplitLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1], "gkm72: meter " + kMeterA + ": " + std::to_string(kRecordingBacklogRecords) +
                           " records wait for the file; the oldest are given up");
    EXPECT_EQ(said[2], "gkm72: meter " + kMeterA + ": recording again to " +
                           DataFile(kMeterA).string() + ", " +
                           std::to_string(kRecordingBacklogRecords - 1) +
                           " records written late, 3 lost while the backlog was full");
    const std::vector<std::string> records =
        apptest::RecordsInDataFile(ReadBytes(DataFile(kMeterA)));
    ASSERT_EQ(records.size(), kRecordingBacklogRecords);
    std::array<char, kTimeTextSize> first{};
    Fun_DecomposeTimeDataCodeToStr(5, first.data());
    EXPECT_EQ(records.front(), first.data());  // 2, 3 and 4 given up
}

TEST_F(Recording, PcTimeStampsAreTheDayFirstDateATabAndTheTime) {
    TimeSource = TIME_SOURCE_PC;
    Serve(gkm724sim::EncodeRecord(
        gkm724sim::Record{1, 0, 0x8A0F1C2D00000000ull, 0x0001, 0, 80, 20, 0x01, 1, {}}));
    Press(EKRGL_WRITEBEGIN);
    gkm724sim::Record next{1, 0, 0x8A0F1C2D00000000ull, 0x0001, 0, 80, 20, 0x01, 2, {}};
    for (std::size_t k = 0; k < next.samples.size(); ++k) {
        next.samples[k] = {static_cast<std::uint8_t>(10 + k), 412.37f};
    }
    Serve(gkm724sim::EncodeRecord(next));
    const std::vector<std::string> lines = apptest::SplitLines(ReadBytes(DataFile(kMeterA)));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    const std::regex form(R"((\d\d)-(\d\d)-(\d{4})\t\d\d:\d\d:\d\d \t412\.4 \t1\d \t)");
    const std::string today = DateStr();  // MM-DD-YYYY
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[k], parts, form)) << lines[k];
        EXPECT_EQ(parts[2].str(), today.substr(0, 2));  // the month stands second
        EXPECT_EQ(parts[3].str(), today.substr(6, 4));
        EXPECT_TRUE(lines[k].ends_with(" \t" + std::to_string(10 + k - 1) + " \t"));
    }
}

TEST_F(Recording, TheTypedNameCountsAndBrowseTakesItEvenWhenCancelled) {
    // Typed, then start: the typed name is the one recorded to, and kept.
    const std::string typed = (Scratch("typed") / "name.txt").string();
    SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, typed.c_str());
    Serve(Record(0x8A0F1C2D00000000ull, 1));
    Press(EKRGL_WRITEBEGIN);
    EXPECT_EQ(std::string(OutputDataFileLastName), typed);
    EXPECT_TRUE(std::filesystem::exists(Scratch("typed") / "name_2D1C0F8A.Txt"));
    EXPECT_EQ(Dimmed(PanelEkrGl, EKRGL_FILENAME), 1);  // a name typed now could not count
    Press(EKRGL_WRITEEND);
    EXPECT_EQ(Dimmed(PanelEkrGl, EKRGL_FILENAME), 0);
    SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, "C:\\typed\\name.txt");

    PushPopupAnswer(0);  // cancelled
    Press(EKRGL_BROWSE);
    EXPECT_STREQ(OutputDataFileLastName, "C:\\typed\\name.txt");
    ASSERT_EQ(PopupLog().size(), 1u);
    EXPECT_EQ(PopupLog()[0].title, "Select file for writing data");
    EXPECT_EQ(PopupLog()[0].text, "C:\\typed\\name.txt");  // the dialog starts there
    EXPECT_EQ(PopupLog()[0].detail, "*.txt");

    const std::string chosen = (Folder() / "chosen.txt").string();
    PushPopupAnswer(2, chosen);  // a new file
    Press(EKRGL_BROWSE);
    EXPECT_EQ(std::string(OutputDataFileLastName), chosen);
    EXPECT_EQ(Text(PanelEkrGl, EKRGL_FILENAME), chosen);
    Press(EKRGL_WRITEBEGIN);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "chosen_2D1C0F8A.Txt"));
}

}  // namespace
