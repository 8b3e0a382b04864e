// Recording: a fixture of records served in order, with the start and stop buttons pressed
// between them, gives data files equal byte for byte to the expected ones; patterns no name can
// be made from refuse to start; a file that cannot be opened skips only its meter; a meter new
// since the start waits for the next start; the browse button and the PC time stamps.
#include "meter_test_support.h"

#include "app/app.h"
#include "app/app_state.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/file_size_limit.h"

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
    static void SetPattern(const std::string &pattern) {
        std::strncpy(OutputDataFileLastName, pattern.c_str(), kFileNameLength);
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

TEST_F(Recording, AFileThatCannotBeOpenedLeavesOnlyItsMeterUnrecorded) {
    TimeSource = TIME_SOURCE_MODULE;
    std::filesystem::create_directories(DataFile(kMeterA));  // a folder where A's file goes
    testing::internal::CaptureStderr();
    ServeFixture("recording_records.txt");
    // The fixture starts twice: each start tries the file again and says why it failed.
    const std::string refused = "gkm72: meter " + kMeterA + " is not recorded: cannot open " +
                                DataFile(kMeterA).string() + ": Is a directory\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + refused);
    EXPECT_TRUE(PopupLog().empty());
    EXPECT_EQ(Buttons(), kRecording);
    EXPECT_EQ(DeviceList[0].DataFile, -1);
    EXPECT_EQ(ReadBytes(DataFile(kMeterB)),
              ExpectedDataFile("recording_expected_" + kMeterB + ".Txt", DateStr()));
}

TEST_F(Recording, AMeterFirstSeenWhileRecordingGetsItsFileAtTheNextStart) {
    const auto record = [](unsigned long long serial, unsigned code) {
        return gkm724sim::EncodeRecord(
            gkm724sim::Record{1, 0, serial, 0x0001, 0, 80, 20, 0x01, code, {}});
    };
    Serve(record(0x8A0F1C2D00000000ull, 1));
    Press(EKRGL_WRITEBEGIN);
    Serve(record(0x1122334455667788ull, 1));
    Serve(record(0x1122334455667788ull, 2));
    Serve(record(0x8A0F1C2D00000000ull, 2));
    EXPECT_EQ(DeviceList[1].DataFile, -1);
    EXPECT_FALSE(std::filesystem::exists(DataFile(kMeterB)));
    EXPECT_EQ(apptest::SplitLines(ReadBytes(DataFile(kMeterA))).size(), 9u);

    Press(EKRGL_WRITEEND);
    Press(EKRGL_WRITEBEGIN);
    Serve(record(0x1122334455667788ull, 3));
    EXPECT_EQ(apptest::SplitLines(ReadBytes(DataFile(kMeterB))).size(), 9u);
}

// A full disk (a file size limit stands in for it) loses records: that is said once, not at
// every record, and so is the moment the lines reach the file again.
TEST_F(Recording, LinesThatCannotBeWrittenAreSaidOnceAndSoIsTheRecovery) {
    const auto record = [](unsigned code) {
        return gkm724sim::EncodeRecord(
            gkm724sim::Record{1, 0, 0x8A0F1C2D00000000ull, 0x0001, 0, 80, 20, 0x01, code, {}});
    };
    Serve(record(1));
    Press(EKRGL_WRITEBEGIN);
    Serve(record(2));
    const std::string written = ReadBytes(DataFile(kMeterA));
    testing::internal::CaptureStderr();
    {
        const testsupport::ScopedFileSizeLimit full(written.size());
        Serve(record(3));
        Serve(record(4));
    }
    Serve(record(5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gkm72: meter " + kMeterA + ": record lost: cannot write " +
                  DataFile(kMeterA).string() + ": File too large\n" + "gkm72: meter " + kMeterA +
                  ": recording again to " + DataFile(kMeterA).string() + "\n");
    EXPECT_EQ(apptest::SplitLines(ReadBytes(DataFile(kMeterA))).size(), 17u);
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

TEST_F(Recording, BrowseTakesTheTypedNameEvenWhenCancelledAndTheChosenOneOtherwise) {
    // Typed but not taken over: start still uses the pattern.
    SetCtrlVal(PanelEkrGl, EKRGL_FILENAME, "C:\\typed\\name.txt");
    Serve(gkm724sim::EncodeRecord(
        gkm724sim::Record{1, 0, 0x8A0F1C2D00000000ull, 0x0001, 0, 80, 20, 0x01, 1, {}}));
    Press(EKRGL_WRITEBEGIN);
    EXPECT_TRUE(std::filesystem::exists(DataFile(kMeterA)));
    Press(EKRGL_WRITEEND);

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
