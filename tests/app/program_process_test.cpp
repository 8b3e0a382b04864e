// The real gkm72 executable, offscreen, against gkm724-sim on a pseudo-terminal or a line where
// nobody answers: what it shows, how it ends, what it leaves on disk. The program reports what
// it showed through its test report ($GKM72_TEST_REPORT, see app/test_report.h).
#include "app_test_support.h"
#include "tests/support/pty_peer.h"
#include "tests/support/simulated_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using apptest::kSimulatorSerial;
using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SilentLine;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

// Serial-number requests (command 06) from the program (113) to the coordinator (40) in the
// bytes of a line.
int SerialNumberRequests(const std::string &bytes) {
    return testsupport::SimulatedCoordinator::RequestsIn(bytes, "06");
}

class Program : public apptest::ProgramProcessTest {};

class ProgramEndsOnSignal : public Program, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndsOnSignal, ShowsTheCoordinatorsSerialNumberAndKeepsItsSettings) {
    WriteBytes(ConfigFile(), "#PollingInterval 0.33\n"
                             "# OutputDataFileLastName \"C:\\Gas data\\run 1.txt\"\n"
                             "# TimeSource module\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()));
    ASSERT_TRUE(program.WaitUntilRunning()) << Log();

    program.Signal(GetParam());
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    const std::vector<std::string> report = ReportLines();
    EXPECT_EQ(report,
              (std::vector<std::string>{
                  "running",
                  "title\tUser program for Ventrox ZigBee Coordinator, model GKM72, software "
                  "version:1.11",
                  std::string("serial\t") + kSimulatorSerial + "\t0"}));
    EXPECT_TRUE(std::filesystem::exists(Report() + ".png"));

    const std::vector<std::string> config = SplitLines(ReadBytes(ConfigFile()));
    ASSERT_EQ(config.size(), 22u);
    EXPECT_EQ(config[9], "# PollingInterval 0.3");
    EXPECT_EQ(config[12], "# OutputDataFileLastName \"C:\\Gas data\\run 1.txt\"");
    EXPECT_EQ(config[15], "# DisplayRange_UpperValue 5000.0");
    EXPECT_EQ(config[18], "# DisplayRange_LowerValue 0.0");
    EXPECT_EQ(config[21], "# TimeSource module");
    EXPECT_FALSE(std::filesystem::exists(ConfigFile().string() + ".new"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndsOnSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST_F(Program, WithNoDeviceOnTheLineTheSerialNumberIsDimmedAfterFiveRequests) {
    SilentLine line;
    ASSERT_FALSE(line.Path().empty());
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, line.Path()));
    ASSERT_TRUE(program.WaitUntilRunning()) << Log();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    const std::vector<std::string> report = ReportLines();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[2], "serial\t\t1");
    EXPECT_EQ(SerialNumberRequests(line.Received()), 5);
    EXPECT_EQ(SplitLines(ReadBytes(ConfigFile())).size(), 22u);
}

TEST_F(Program, WithoutItsPanelFileItSaysSoAndExitsWith1) {
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, "", LonelyProgram()));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(),
              (std::vector<std::string>{"popup\tWystąpił błąd.\tNie możliwe jest odnalezienie "
                                        "zbioru z grafiką interfejsu użytkownika."}));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(Program, AMainPanelThatCannotBeReadIsReportedAndTheProgramExitsWith1) {
    SilentLine line;
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, line.Path(),
                             LonelyProgram("<panels><panel resource=\"2\"/></panels>")));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{
                                 "popup\tError ocures\tCan not read the graphic of main screen "
                                 "from file."}));
}

TEST_F(Program, ALinkThatCannotBeOpenedIsReportedAndTheProgramExitsWith1) {
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:4"}, 4, Scratch("no-such-line").string()));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(),
              (std::vector<std::string>{"popup\tError ocures\tError in initialization of KVNet20 "
                                        "connection."}));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

// With the associate word nothing but the launcher record happens: no configuration, no link.
TEST_F(Program, AnAssociateRunOnlyAppendsTheLauncherRecord) {
    std::filesystem::create_directories(DataFolder());
    SilentLine line;
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {"port:2", "/Associate"}, 2, line.Path()));
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    const std::string record = ReadBytes(DataFolder() / "KVNet20 Programs Associates.kfg");
    EXPECT_EQ(record.rfind("\n# 0178\tGUID:{7D2E90C4-3A51-4B8E-A6F0-52C9E1D47B3A}\tProgram:\"" +
                               std::string(GKM72_BIN_DIR) + "\\gkm72\"\tIcon:\"" + GKM72_BIN_DIR +
                               "\\GKM72.ico\"\tLabel:\"",
                           0),
              0u)
        << record;
    EXPECT_TRUE(ReportLines().empty());
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    EXPECT_EQ(line.Received(), "");
    EXPECT_EQ(Log().find("gkm72: port:"), std::string::npos) << "port 2 is there: " << Log();
}

// Port words that cannot work are named on stderr, a line each, and the run goes on as it
// always did: here an associate run, which opens no line. Words that are no option of the
// program's own (Qt's among them) pass without a word.
TEST_F(Program, PortWordsThatCannotWorkAreNamedAndTheRunGoesOn) {
    std::filesystem::create_directories(DataFolder());
    const std::string missing = Scratch("no-such-line").string();
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(
        program,
        {"port:abc", "-platform", "offscreen", "PORT:0", "--no-such-option", "associate", "port:4"},
        4, missing));
    EXPECT_EQ(program.WaitForExit(), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(DataFolder() / "KVNet20 Programs Associates.kfg"));

    std::vector<std::string> said;
    for (const std::string &line : SplitLines(Log())) {
        if (line.rfind("gkm72: ", 0) == 0) {
            said.push_back(line);
        }
    }
    EXPECT_EQ(said, (std::vector<std::string>{
                        "gkm72: port:abc: no port number after \"port:\", ignored",
                        "gkm72: PORT:0: serial ports are numbered 1 to 99",
                        "gkm72: port:4: port 4 is " + missing +
                            ", which does not exist (set KVNET_COM4 to its device)"}))
        << Log();
}

// A fresh machine: no drives root at all. Drive c comes with its ProgramData folder as on
// Windows, so the first run keeps its settings.
TEST_F(Program, OnAFreshMachineTheFirstRunKeepsItsSettings) {
    std::filesystem::remove_all(Scratch("drives"));
    EXPECT_EQ(RunOnSimulatorThenEnd(), 0) << Log();
    EXPECT_EQ(ReportLines().back(), std::string("serial\t") + kSimulatorSerial + "\t0");
    EXPECT_EQ(SplitLines(ReadBytes(ConfigFile())).size(), 22u);
    EXPECT_EQ(ProgramSaid(), std::vector<std::string>{});
}

// Settings that cannot be written are not lost without a word: one line names the file as it
// lies on this machine and the reason (after the one that said it could not be read either).
TEST_F(Program, SettingsThatCannotBeSavedAreNamedWithTheReason) {
    std::filesystem::create_directories(ConfigFile());  // a folder where the file goes
    EXPECT_EQ(RunOnSimulatorThenEnd(), 0) << Log();
    EXPECT_EQ(ProgramSaid(),
              (std::vector<std::string>{"gkm72: " + ConfigFile().string() +
                                            " is ignored: not a regular file",
                                        "gkm72: settings not saved: cannot write " +
                                            ConfigFile().string() + ": Is a directory"}));
}

// Something other than a file where a settings file goes, as a careless user or a hostile one
// leaves it: a FIFO would hold the start until a writer came, /dev/zero would be read without
// end. Each is named in the event log and ignored, the run goes on and ends as usual, and the
// settings written at its end take the place of the FIFOs.
TEST_F(Program, SettingsPathsThatHoldNoFileAreNamedAndIgnored) {
    std::filesystem::create_directories(DataFolder());
    const std::filesystem::path station = DataFolder() / "GKM72 station.kfg";
    const std::filesystem::path previews = DataFolder() / "GKM72 previews.gkp";
    const std::filesystem::path associations = DataFolder() / "serial number associates.txt";
    for (const std::filesystem::path &fifo : {ConfigFile(), station, previews}) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    std::filesystem::create_symlink("/dev/zero", associations);

    SimulatorProcess simulator;
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartSimulator(simulator));
    ASSERT_TRUE(StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()));
    ASSERT_TRUE(program.WaitUntilRunning()) << Log();
    // The previews' file is read once a meter is listed.
    EXPECT_TRUE(WaitForEvent(previews.string() + " is ignored", kPatience)) << EventLog();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();
    const std::vector<std::string> said = ProgramSaid();
    for (const std::filesystem::path &path : {associations, ConfigFile(), station, previews}) {
        EXPECT_EQ(std::count(said.begin(), said.end(),
                             "gkm72: " + path.string() + " is ignored: not a regular file"),
                  1)
            << path << "\n"
            << Log();
    }
    EXPECT_EQ(SplitLines(ReadBytes(ConfigFile())).size(), 22u);
    EXPECT_TRUE(std::filesystem::is_regular_file(previews));
}

// An associate run whose record does not fit on the disk (a file size limit stands in for a
// full one) says so and does not end as if it had registered the program.
TEST_F(Program, AnAssociateRunThatCannotWriteItsRecordSaysWhyAndExitsWith1) {
    const std::filesystem::path launcherFile = DataFolder() / "KVNet20 Programs Associates.kfg";
    // Room below the limit for what the program says on stderr, which the limit binds too.
    const std::string before = "# other programs\n" + std::string(4096, '#') + "\n";
    WriteBytes(launcherFile, before);
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(program.StartProgram({.arguments = {"associate"},
                                      .ports = {{2, ""}},
                                      .fileSizeLimit = static_cast<long>(before.size())}));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ProgramSaid(),
              std::vector<std::string>{
                  "gkm72: the program is not registered with the launcher: cannot write " +
                  launcherFile.string() + ": File too large"});
    EXPECT_EQ(ReadBytes(launcherFile), before);
}

}  // namespace
