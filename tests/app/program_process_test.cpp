// The real gkm72 executable, offscreen, against gkm724-sim on a pseudo-terminal or a line where
// nobody answers: what it shows, how it ends, what it leaves on disk. The program reports what
// it showed through its test report ($GKM72_TEST_REPORT, see app/test_report.h).
#include "app_test_support.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ChildProcess;
using testsupport::kPatience;
using apptest::ReadBytes;
using apptest::ScratchTest;
using apptest::SplitLines;
using apptest::WriteBytes;
using namespace std::chrono_literals;

constexpr const char *kSimulatorSerial = "GK7E2E01";

// A serial line on which nobody answers: the program opens the slave side; the test keeps both
// sides open and reads afterwards what the program sent.
class SilentLine {
public:
    SilentLine()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            ::fcntl(master_, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
            name_ = name;
        }
    }
    ~SilentLine()
    {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string &Name() const { return name_; }

    std::string Received() const
    {
        std::string bytes;
        pollfd readable{master_, POLLIN, 0};
        char buffer[512];
        while (::poll(&readable, 1, 0) == 1) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// Serial-number requests (command 06) from the program (113) to the coordinator (40) in the
// bytes of a line: "00" start byte, then "2871", the tag, "06".
int SerialNumberRequests(const std::string &bytes)
{
    int count = 0;
    for (std::size_t at = bytes.find(std::string("\0" "2871", 5)); at != std::string::npos;
         at = bytes.find(std::string("\0" "2871", 5), at + 1)) {
        if (bytes.compare(at + 7, 2, "06") == 0) {
            ++count;
        }
    }
    return count;
}

class Program : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // A link configuration that asks no question.
        WriteBytes(DriveC("KVNet20.Kfg"), "#CzyPytacOPolaczenie NIE\n");
    }

    std::string Report() const { return Scratch("report.txt").string(); }
    std::filesystem::path ConfigFile() const { return DataFolder() / "GKM72.kfg"; }

    std::map<std::string, std::string> Environment(int port, const std::string &line) const
    {
        std::map<std::string, std::string> environment = {
            {"KVNET_DRIVES", Scratch("drives").string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"GKM72_TEST_REPORT", Report()},
            {"KVNET_WINVER", ""},
        };
        environment["KVNET_COM" + std::to_string(port)] = line;
        if (std::getenv("ASAN_OPTIONS") == nullptr) {
            environment["ASAN_OPTIONS"] = "detect_leaks=0";
        }
        return environment;
    }

    bool StartProgram(ChildProcess &program, std::vector<std::string> arguments, int port,
                      const std::string &line,
                      const std::string &executable = std::string(GKM72_BIN_DIR) + "/gkm72")
    {
        return program.Start(executable, arguments,
                             {.environment = Environment(port, line),
                              .stderrPath = Scratch("gkm72.log").string()});
    }

    bool StartSimulator(ChildProcess &simulator)
    {
        const std::string link = Scratch("coordinator").string();
        if (!simulator.Start(std::string(GKM72_BIN_DIR) + "/gkm724-sim",
                             {"--pty", "--link", link, "--serial", kSimulatorSerial, "--quiet"},
                             {.stderrPath = Scratch("sim.log").string()})) {
            return false;
        }
        // The first line names the line once it is there.
        return !simulator.ReadLine().empty() && std::filesystem::exists(link);
    }

    // Waits until the program reports that its event loop runs (or it ended).
    bool WaitUntilRunning(ChildProcess &program) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadBytes(Report()).find("running\n") != std::string::npos) {
                return true;
            }
            if (!program.Running()) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Runs the program on a simulated coordinator until its event loop runs, then ends it with
    // SIGTERM: its exit code, or -1 when it did not get so far.
    int RunOnSimulatorThenEnd()
    {
        ChildProcess simulator;
        ChildProcess program;
        if (!StartSimulator(simulator) ||
            !StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()) ||
            !WaitUntilRunning(program)) {
            return -1;
        }
        program.Signal(SIGTERM);
        return program.WaitForExit();
    }

    std::vector<std::string> ReportLines() const { return SplitLines(ReadBytes(Report())); }
    std::string Log() const { return ReadBytes(Scratch("gkm72.log")); }
    // What the program itself said on stderr (Qt's own warnings left out).
    std::vector<std::string> ProgramSaid() const
    {
        std::vector<std::string> said;
        for (const std::string &line : SplitLines(Log())) {
            if (line.rfind("gkm72: ", 0) == 0) {
                said.push_back(line);
            }
        }
        return said;
    }

    // A copy of the program alone in a folder of its own, with `panelFile` beside it when given.
    std::string LonelyProgram(const std::string &panelFile = {}) const
    {
        const std::filesystem::path folder = Scratch("lonely");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(GKM72_BIN_DIR) + "/gkm72", folder / "gkm72");
        if (!panelFile.empty()) {
            WriteBytes(folder / "GKM72_G.uir", panelFile);
        }
        return (folder / "gkm72").string();
    }
};

class ProgramEndsOnSignal : public Program, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndsOnSignal, ShowsTheCoordinatorsSerialNumberAndKeepsItsSettings)
{
    WriteBytes(ConfigFile(), "#PollingInterval 0.33\n"
                             "# OutputDataFileLastName \"C:\\Gas data\\run 1.txt\"\n"
                             "# TimeSource module\n");
    ChildProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator));
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()));
    ASSERT_TRUE(WaitUntilRunning(program)) << Log();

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

TEST_F(Program, WithNoDeviceOnTheLineTheSerialNumberIsDimmedAfterFiveRequests)
{
    SilentLine line;
    ASSERT_FALSE(line.Name().empty());
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, line.Name()));
    ASSERT_TRUE(WaitUntilRunning(program)) << Log();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    const std::vector<std::string> report = ReportLines();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[2], "serial\t\t1");
    EXPECT_EQ(SerialNumberRequests(line.Received()), 5);
    EXPECT_EQ(SplitLines(ReadBytes(ConfigFile())).size(), 22u);
}

TEST_F(Program, WithoutItsPanelFileItSaysSoAndExitsWith1)
{
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, "", LonelyProgram()));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(),
              (std::vector<std::string>{"popup\tWystąpił błąd.\tNie możliwe jest odnalezienie "
                                        "zbioru z grafiką interfejsu użytkownika."}));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(Program, AMainPanelThatCannotBeReadIsReportedAndTheProgramExitsWith1)
{
    SilentLine line;
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:2"}, 2, line.Name(),
                             LonelyProgram("<panels><panel resource=\"2\"/></panels>")));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{
                                 "popup\tError ocures\tCan not read the graphic of main screen "
                                 "from file."}));
}

TEST_F(Program, ALinkThatCannotBeOpenedIsReportedAndTheProgramExitsWith1)
{
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:4"}, 4, Scratch("no-such-line").string()));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{
                                 "popup\tError ocures\tError in initialization of KVNet20 "
                                 "connection."}));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

// With the associate word nothing but the launcher record happens: no configuration, no link.
TEST_F(Program, AnAssociateRunOnlyAppendsTheLauncherRecord)
{
    std::filesystem::create_directories(DataFolder());
    SilentLine line;
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program, {"port:2", "/Associate"}, 2, line.Name()));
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
TEST_F(Program, PortWordsThatCannotWorkAreNamedAndTheRunGoesOn)
{
    std::filesystem::create_directories(DataFolder());
    const std::string missing = Scratch("no-such-line").string();
    ChildProcess program;
    ASSERT_TRUE(StartProgram(program,
                             {"port:abc", "-platform", "offscreen", "PORT:0", "--no-such-option",
                              "associate", "port:4"},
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
TEST_F(Program, OnAFreshMachineTheFirstRunKeepsItsSettings)
{
    std::filesystem::remove_all(Scratch("drives"));
    EXPECT_EQ(RunOnSimulatorThenEnd(), 0) << Log();
    EXPECT_EQ(ReportLines().back(), std::string("serial\t") + kSimulatorSerial + "\t0");
    EXPECT_EQ(SplitLines(ReadBytes(ConfigFile())).size(), 22u);
    EXPECT_EQ(ProgramSaid(), std::vector<std::string>{});
}

// Settings that cannot be written are not lost without a word: one line names the file as it
// lies on this machine and the reason.
TEST_F(Program, SettingsThatCannotBeSavedAreNamedWithTheReason)
{
    std::filesystem::create_directories(ConfigFile());   // a folder where the file goes
    EXPECT_EQ(RunOnSimulatorThenEnd(), 0) << Log();
    EXPECT_EQ(ProgramSaid(), std::vector<std::string>{"gkm72: settings not saved: cannot write " +
                                                      ConfigFile().string() + ": Is a directory"});
}

// An associate run whose record does not fit on the disk (a file size limit stands in for a
// full one) says so and does not end as if it had registered the program.
TEST_F(Program, AnAssociateRunThatCannotWriteItsRecordSaysWhyAndExitsWith1)
{
    const std::filesystem::path launcherFile = DataFolder() / "KVNet20 Programs Associates.kfg";
    // Room below the limit for what the program says on stderr, which the limit binds too.
    const std::string before = "# other programs\n" + std::string(4096, '#') + "\n";
    WriteBytes(launcherFile, before);
    ChildProcess program;
    ASSERT_TRUE(program.Start(std::string(GKM72_BIN_DIR) + "/gkm72", {"associate"},
                              {.environment = Environment(2, ""),
                               .stderrPath = Scratch("gkm72.log").string(),
                               .fileSizeLimit = static_cast<long>(before.size())}));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ProgramSaid(),
              std::vector<std::string>{
                  "gkm72: the program is not registered with the launcher: cannot write " +
                  launcherFile.string() + ": File too large"});
    EXPECT_EQ(ReadBytes(launcherFile), before);
}

}  // namespace
