// The program configuration file: what the reader takes from each kind of line, the 22 lines
// the writer produces byte for byte, and the old file kept whole when a new one cannot be made.
#include "app_test_support.h"

#include "app/app_state.h"
#include "app/config_reader.h"
#include "app/config_writer.h"
#include "app/station_settings.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::ScratchTest;
using apptest::SplitLines;
using apptest::WriteBytes;
using namespace std::string_literals;

struct Settings {
    double pollingInterval = 1.0;
    std::string fileName;
    double upper = 5000.0;
    double lower = 0.0;
    int timeSource = 0;
};

Settings CurrentSettings() {
    return {PollingInterval, OutputDataFileLastName, DisplayRange_UpperValue,
            DisplayRange_LowerValue, TimeSource};
}

void ExpectSettings(const Settings &expected) {
    EXPECT_DOUBLE_EQ(PollingInterval, expected.pollingInterval);
    EXPECT_EQ(std::string(OutputDataFileLastName), expected.fileName);
    EXPECT_DOUBLE_EQ(DisplayRange_UpperValue, expected.upper);
    EXPECT_DOUBLE_EQ(DisplayRange_LowerValue, expected.lower);
    EXPECT_EQ(TimeSource, expected.timeSource);
}

class ConfigFile : public ScratchTest {
protected:
    std::string ConfigPath() const { return Scratch("GKM72.kfg").string(); }

    // Writes the configuration with the data folder in the scratch folder.
    int Write() {
        std::strcpy(KatalogDanych, Scratch().c_str());
        return ZapiszZbiorKonfiguracyjny(ConfigPath().c_str());
    }
};

// ----------------------------------------------------------------------------- reading

struct ReadCase {
    const char *name;
    const char *text;
    Settings expected;
};

void PrintTo(const ReadCase &c, std::ostream *out) {
    *out << c.name;
}

class ConfigRead : public ConfigFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigRead, TakesWhatTheLinesAllow) {
    WriteBytes(ConfigPath(), GetParam().text);
    EXPECT_EQ(OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str()), 0);
    ExpectSettings(GetParam().expected);
}

Settings With(double polling, const char *name, double upper, double lower, int timeSource) {
    return {polling, name, upper, lower, timeSource};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigRead,
    ::testing::Values(
        ReadCase{"pollingLowestAccepted", "# PollingInterval 0.2\n", With(0.2, "", 5000, 0, 0)},
        ReadCase{"pollingHighestAccepted", "# PollingInterval 50\n", With(50, "", 5000, 0, 0)},
        ReadCase{"pollingTooShort", "# PollingInterval 0.1\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"pollingTooLong", "# PollingInterval 60\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"pollingKeptExactly", "# PollingInterval 0.33\n", With(0.33, "", 5000, 0, 0)},
        ReadCase{"pollingNotANumber", "# PollingInterval fast\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"pollingMissing", "# PollingInterval\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"keyInLowerCase", "# pollinginterval 2\n", With(2, "", 5000, 0, 0)},
        ReadCase{"noBlankAfterHash", "#PollingInterval 2\n", With(2, "", 5000, 0, 0)},
        ReadCase{"blanksAndTabsBeforeKeyAndValue", "#  \tPollingInterval \t 3.5\n",
                 With(3.5, "", 5000, 0, 0)},
        ReadCase{"hashNotFirst", " # PollingInterval 2\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"keyRunIntoValue", "# PollingInterval2\n", With(1.0, "", 5000, 0, 0)},
        ReadCase{"timeSourceAnyCase", "# TIMESOURCE Module\n", With(1.0, "", 5000, 0, 1)},
        ReadCase{"laterTimeSourceWins", "# TimeSource module\n# TimeSource pc\n",
                 With(1.0, "", 5000, 0, 0)},
        ReadCase{"timeSourceOtherWord", "# TimeSource module\n# TimeSource modules\n",
                 With(1.0, "", 5000, 0, 1)},
        ReadCase{"upperNegativeIgnored", "# DisplayRange_UpperValue -5\n",
                 With(1.0, "", 5000, 0, 0)},
        ReadCase{"upperZeroTaken", "# DisplayRange_UpperValue 0\n", With(1.0, "", 0, 0, 0)},
        ReadCase{"lowerNegativeTaken", "# DisplayRange_LowerValue -5\n",
                 With(1.0, "", 5000, -5, 0)},
        ReadCase{"lowerNotFinite", "# DisplayRange_LowerValue nan\n# DisplayRange_LowerValue inf\n",
                 With(1.0, "", 5000, 0, 0)},
        ReadCase{"nameWithBlanks",
                 "# OutputDataFileLastName \"C:\\Program Files\\Gas data\\run 1.txt\" trailing\n",
                 With(1.0, "C:\\Program Files\\Gas data\\run 1.txt", 5000, 0, 0)},
        ReadCase{"nameLineWithoutQuoteChangesNothing",
                 "# OutputDataFileLastName \"a.txt\"\n# OutputDataFileLastName b.txt\n",
                 With(1.0, "a.txt", 5000, 0, 0)},
        ReadCase{"nameEmptyBetweenQuotes",
                 "# OutputDataFileLastName \"a.txt\"\n# OutputDataFileLastName \"\"\n",
                 With(1.0, "", 5000, 0, 0)},
        ReadCase{"nameQuoteNeverClosed", "# OutputDataFileLastName \"C:\\data\\x.txt\n",
                 With(1.0, "C:\\data\\x.txt", 5000, 0, 0)},
        ReadCase{"windowsLineEnds", "# PollingInterval 2\r\n# TimeSource module\r\n",
                 With(2, "", 5000, 0, 1)},
        ReadCase{"anyOrderWithComments",
                 "A comment\n# TimeSource module\n# Date 01-02-2024\n# Time 10:00:00\n"
                 "# DisplayRange_LowerValue 1.5\n\nmore words\n# DisplayRange_UpperValue 99\n"
                 "# PollingInterval 5\n# Unknown 7\n",
                 With(5, "", 99, 1.5, 1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigFile, AMissingFileLeavesTheSettingsButResetsThePollingInterval) {
    PollingInterval = 7.0;
    DisplayRange_UpperValue = 42.0;
    TimeSource = TIME_SOURCE_MODULE;
    EXPECT_EQ(OdczytanieZbioruKonfiguracyjnego(Scratch("absent.kfg").c_str()), 12);
    ExpectSettings(With(1.0, "", 42.0, 0.0, 1));
}

TEST_F(ConfigFile, AFileNameIsCutTo260Characters) {
    const std::string longName(300, 'n');
    WriteBytes(ConfigPath(), "# OutputDataFileLastName \"" + longName + "\"\n");
    OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str());
    EXPECT_EQ(std::string(OutputDataFileLastName), longName.substr(0, 260));
}

// Binary bytes, a line far beyond 600 characters, a quote never closed and a thousand keys:
// each line is judged by its own first 600 characters and nothing overflows.
TEST_F(ConfigFile, GarbageGivesTheValuesTheLinesAllowAndNoOverflow) {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        text += static_cast<char>(i);
    }
    text += "\n#\0PollingInterval 3\n"s;  // the key begins with a NUL: no key of ours
    text.append("# PollingInterval 4");
    text.push_back('\0');
    text += "garbage\n";
    text += "# OutputDataFileLastName \"" + std::string(5000, 'x') + "\"\n";
    text += "# DisplayRange_UpperValue " + std::string(300, '7') + "\n";
    for (int i = 0; i < 1000; ++i) {
        text += "#Key" + std::to_string(i) + " " + std::to_string(i) + "\n";
        text += "# DisplayRange_LowerValue " + std::to_string(i) + "\n";
    }
    text += "# TimeSource \"module";  // last line, no line end
    WriteBytes(ConfigPath(), text);

    EXPECT_EQ(OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str()), 0);
    // The long name line is cut at 600 characters, so its quote never closes there: the rest
    // of what was read, cut to 260, is the name. Three hundred sevens are a huge but valid
    // number.
    EXPECT_DOUBLE_EQ(PollingInterval, 4.0);
    EXPECT_EQ(std::string(OutputDataFileLastName), std::string(260, 'x'));
    EXPECT_GT(DisplayRange_UpperValue, 7e299);
    EXPECT_DOUBLE_EQ(DisplayRange_LowerValue, 999.0);
    EXPECT_EQ(TimeSource, TIME_SOURCE_PC);
}

// A damaged settings file does not pass for a whole one: each value not taken is named in the
// event log with its line and the reason, and so is a file that holds no setting at all (cut to
// nothing, or overwritten with other bytes). What is whole says nothing.
struct DamageCase {
    const char *what;
    std::string text;
    std::vector<std::string> said;  // after "gkm72: <path> "
};

class DamagedSettings : public ConfigFile {
protected:
    // What reading `text` at `path` with `read` says on stderr, the path left out.
    template <class Read>
    static std::vector<std::string> SaidOn(const std::filesystem::path &path,
                                           const std::string &text, Read read) {
        WriteBytes(path, text);
        testing::internal::CaptureStderr();
        read();
        std::vector<std::string> said;
        for (const std::string &line : SplitLines(testing::internal::GetCapturedStderr())) {
            const std::string prefix = "gkm72: " + path.string() + " ";
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
            said.push_back(line.substr(std::min(prefix.size(), line.size())));
        }
        return said;
    }
};

TEST_F(DamagedSettings, TheConfigurationNamesEachValueNotTaken) {
    const DamageCase cases[] = {
        {"values out of range or of no form",
         "# PollingInterval 0.1\n# TimeSource moon\nA comment\n"
         "# DisplayRange_UpperValue -5\n# OutputDataFileLastName none\n"
         "# DisplayRange_LowerValue low\n# Date 01-02-2024\n# Unknown 7\n",
         {"line 1: PollingInterval ignored: not a number from 0.2 to 50",
          "line 2: TimeSource ignored: neither PC nor module",
          "line 4: DisplayRange_UpperValue ignored: not a number of 0 or more",
          "line 5: OutputDataFileLastName ignored: no name between double quotes",
          "line 6: DisplayRange_LowerValue ignored: not a number"}},
        {"other bytes",
         "\x7f"
         "ELF\x02\x01\x01\n\x00\x01\x02 \xff\xfe"s,
         {"holds no setting: the defaults are used"}},
        {"cut to nothing", "", {"holds no setting: the defaults are used"}},
        {"whole", "# PollingInterval 2\n# TimeSource module\n", {}},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaidOn(ConfigPath(), c.text,
                         [&] { OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str()); }),
                  c.said);
    }
    // Whatever was not taken keeps its default.
    apptest::ResetProgramState();
    SaidOn(ConfigPath(), cases[0].text,
           [&] { OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str()); });
    ExpectSettings(Settings{});
}

TEST_F(DamagedSettings, TheStationSettingsNameEachValueNotTaken) {
    const std::filesystem::path station = DataFolder() / "GKM72 station.kfg";
    std::filesystem::create_directories(DataFolder());
    EXPECT_EQ(SaidOn(station,
                     "# SerialDevice /dev/ttyUSB0\n# ResumeRecording yes\n"
                     "# MqttSpoolMaxMiB 0\n# MqttUrl \"mqtt://broker\"\n# LaterKey 1\n",
                     [] { Fun_ReadStationSettings(); }),
              (std::vector<std::string>{
                  "line 1: SerialDevice ignored: no text between double quotes",
                  "line 2: ResumeRecording ignored: neither 1 nor 0",
                  "line 3: MqttSpoolMaxMiB ignored: not a whole number from 1 to 1048576"}));
    EXPECT_EQ(stationSettings.serialDevice, "");
    EXPECT_FALSE(stationSettings.resumeRecording);
    EXPECT_EQ(stationSettings.publishing.spoolMaxMiB, StationSettings{}.publishing.spoolMaxMiB);
    EXPECT_EQ(stationSettings.publishing.url, "mqtt://broker");
}

// ----------------------------------------------------------------------------- writing

// Puts the date and time that the writer wrote into the fixture's placeholders, after checking
// that they have the run-time's form.
std::string ExpectedFromFixture(const std::string &fixtureName, const std::string &written) {
    std::string expected = ReadBytes(std::string(GKM72_TEST_DATA_DIR) + "/data/" + fixtureName);
    const std::vector<std::string> lines = SplitLines(written);
    if (lines.size() < 7) {
        ADD_FAILURE() << "only " << lines.size() << " lines written";
        return expected;
    }
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("# Date \\d\\d-\\d\\d-\\d{4}"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[6], std::regex("# Time \\d\\d:\\d\\d:\\d\\d"))) << lines[6];
    expected.replace(expected.find("@DATE@"), 6, lines[4].substr(7));
    expected.replace(expected.find("@TIME@"), 6, lines[6].substr(7));
    return expected;
}

TEST_F(ConfigFile, DefaultsAreWrittenByteForByte) {
    const std::string today = DateStr();
    ASSERT_EQ(Write(), 0);
    const std::string written = ReadBytes(ConfigPath());
    EXPECT_EQ(written, ExpectedFromFixture("config_defaults.kfg", written));
    EXPECT_EQ(SplitLines(written).size(), 22u);
    if (today == DateStr()) {  // not across midnight
        EXPECT_EQ(SplitLines(written)[4], "# Date " + today);
    }
}

// Settings from a file that held only some of them, one of them 0.33 s: all five are written,
// the interval with one digit after the point.
TEST_F(ConfigFile, AllFiveSettingsAreWrittenWithOneDigitAfterThePoint) {
    WriteBytes(ConfigPath(),
               "#PollingInterval 0.33\n"
               "# OutputDataFileLastName \"C:\\Program Files\\Gas data\\run 1.txt\"\n");
    OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str());
    DisplayRange_UpperValue = 12.46;
    DisplayRange_LowerValue = -2.04;
    TimeSource = TIME_SOURCE_MODULE;
    ASSERT_EQ(Write(), 0);

    const std::string written = ReadBytes(ConfigPath());
    EXPECT_EQ(written, ExpectedFromFixture("config_settings.kfg", written));
    EXPECT_DOUBLE_EQ(PollingInterval, 0.33);  // the run went on with what the file said
}

TEST_F(ConfigFile, WhatIsWrittenReadsBackAsTheSameSettings) {
    std::strcpy(OutputDataFileLastName, "C:\\Data\\mixed Case name.txt");
    PollingInterval = 12.5;
    DisplayRange_UpperValue = 250.5;
    DisplayRange_LowerValue = -40.0;
    TimeSource = TIME_SOURCE_MODULE;
    const Settings before = CurrentSettings();
    ASSERT_EQ(Write(), 0);

    apptest::ResetProgramState();
    ASSERT_EQ(OdczytanieZbioruKonfiguracyjnego(ConfigPath().c_str()), 0);
    ExpectSettings(before);
}

// The new file is made beside the old one and renamed over it, so nothing is left beside it
// afterwards, a leftover of a run that died while writing does not matter, and an old file is
// never replaced by less than a whole new one.
TEST_F(ConfigFile, TheNewFileReplacesTheOldOneWhole) {
    WriteBytes(ConfigPath(), "# PollingInterval 3\n");
    WriteBytes(ConfigPath() + ".new", "half a file from a run that died");
    ASSERT_EQ(Write(), 0);
    EXPECT_EQ(SplitLines(ReadBytes(ConfigPath())).size(), 22u);
    EXPECT_FALSE(std::filesystem::exists(ConfigPath() + ".new"));
}

TEST_F(ConfigFile, WhenNoNewFileCanBeMadeTheOldOneStaysAsItWas) {
    const std::string old = "# PollingInterval 3\n";
    WriteBytes(ConfigPath(), old);
    std::filesystem::create_directory(ConfigPath() + ".new");  // in the way of the new file
    EXPECT_EQ(Write(), -1);
    EXPECT_EQ(ReadBytes(ConfigPath()), old);
}

TEST_F(ConfigFile, AFolderInPlaceOfTheFileIsLeftAndNothingIsLeftBeside) {
    std::filesystem::create_directory(ConfigPath());
    EXPECT_EQ(Write(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(ConfigPath()));
    EXPECT_FALSE(std::filesystem::exists(ConfigPath() + ".new"));
}

TEST_F(ConfigFile, AReadOnlyFileIsLeftAsItIs) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes read-only files anyway";
    }
    const std::string old = "# PollingInterval 3\n";
    WriteBytes(ConfigPath(), old);
    std::filesystem::permissions(ConfigPath(), std::filesystem::perms::owner_read);
    EXPECT_EQ(Write(), -1);
    EXPECT_EQ(ReadBytes(ConfigPath()), old);
}

// The data folder is created when missing, one level only.
TEST_F(ConfigFile, TheDataFolderIsCreatedOneLevelDeep) {
    std::strcpy(KatalogDanych, "C:\\ProgramData\\KALVERO SoftWare Data");
    const std::string path = "C:\\ProgramData\\KALVERO SoftWare Data\\GKM72.kfg";
    EXPECT_EQ(ZapiszZbiorKonfiguracyjny(path.c_str()), 0);
    EXPECT_EQ(SplitLines(ReadBytes(DataFolder() / "GKM72.kfg")).size(), 22u);

    std::strcpy(KatalogDanych, "C:\\Missing\\KALVERO SoftWare Data");
    EXPECT_EQ(ZapiszZbiorKonfiguracyjny("C:\\Missing\\KALVERO SoftWare Data\\GKM72.kfg"), -1);
    EXPECT_FALSE(std::filesystem::exists(DriveC("Missing")));
}

}  // namespace
