// The real gkm72 left alone on the real gkm724-sim while the coordinator's line vanishes and
// comes back on the same path (as a USB adapter under /dev/serial/by-id/ does when it is
// bumped): the program keeps running, says so in its event log and status line, recovers by
// itself within a few seconds and records on into the same files, no record twice.
#include "app_test_support.h"
#include "meter_test_support.h"

#include "app/device_list.h"
#include "sim_core/meter.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

constexpr int kMeters = 2;
constexpr std::uint64_t kSeed = 7;

class LineRecoveryProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
        WriteBytes(ConfigFile(), "# PollingInterval 0.2\n"
                                 "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n"
                                 "# TimeSource module\n");
    }

    // gkm724-sim with its meters on Scratch("coordinator").
    bool StartCoordinator(SimulatorProcess &simulator) {
        return StartSimulator(simulator, {"--meters", std::to_string(kMeters), "--rate", "2",
                                          "--seed", std::to_string(kSeed)});
    }

    std::size_t RecordsIn(const std::filesystem::path &file) const {
        // The data file's header line, then eight lines a record.
        const std::size_t lines = SplitLines(ReadBytes(file)).size();
        return lines > 0 ? (lines - 1) / 8 : 0;
    }

    std::vector<std::filesystem::path> DataFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto &meter : gkm724sim::MakeMeterIdentities(kMeters, kSeed)) {
            std::array<char, kShortSerialSize> text{};
            Fun_MakeShortSerialNumber(meter.serialNumber, text.data());
            files.push_back(DriveC(std::string("Gas data/run_") + text.data() + ".Txt"));
        }
        return files;
    }
};

// Headless, as a station runs: no display, and SIGTERM ends it however the line stands.
TEST_F(LineRecoveryProcess, VanishedLineComesBackOnItsPathAndRecordingGoesOnIntoTheSameFiles) {
    SimulatorProcess simulator;
    ASSERT_TRUE(StartCoordinator(simulator));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(program.StartProgram({.arguments = {"--headless", "port:3"},
                                      .ports = {{3, Scratch("coordinator").string()}},
                                      .showAndRecordAfter = 3}));
    const std::vector<std::filesystem::path> files = DataFiles();

    // Recording runs: every meter's file has records.
    const auto recording = [&] {
        for (const auto &file : files) {
            if (RecordsIn(file) == 0) return false;
        }
        return true;
    };
    for (auto deadline = std::chrono::steady_clock::now() + kPatience;
         !recording() && std::chrono::steady_clock::now() < deadline && program.Running();) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(recording()) << Log();

    // The coordinator's line vanishes (its link goes with it), and stays away a while.
    simulator.Signal(SIGTERM);
    simulator.WaitForExit();
    ASSERT_TRUE(WaitForEvent("line lost", 3000ms)) << EventLog();
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(program.Running());
    std::vector<std::size_t> before;
    for (const auto &file : files)
        before.push_back(RecordsIn(file));

    // It comes back on the same path: the program sees it there and tries at once, whatever
    // its back-off says.
    SimulatorProcess again;
    ASSERT_TRUE(StartCoordinator(again));
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForEvent("line restored", 8000ms)) << EventLog();
    EXPECT_LT(std::chrono::steady_clock::now() - back, 2000ms);
    std::this_thread::sleep_for(1500ms);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();

    const std::string events = EventLog();
    EXPECT_NE(events.find("line lost: " + Scratch("coordinator").string()), std::string::npos)
        << events;
    EXPECT_NE(events.find("line restored: "), std::string::npos) << events;
    // Nothing waited for a user: no popup after the start.
    for (const std::string &line : SplitLines(ReadBytes(Report()))) {
        EXPECT_NE(line.rfind("popup", 0), 0u) << line;
    }
    EXPECT_EQ(ReadBytes(Report() + ".status").rfind("Line OK, last reply ", 0), 0u)
        << ReadBytes(Report() + ".status");

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> records = apptest::RecordsInDataFile(ReadBytes(files[i]));
        EXPECT_GT(records.size(), before[i]) << files[i] << ": nothing recorded after the return";
        // Module time stamps "D-MM-YYYY   HH:MM:SS" only go forward: no record twice.
        const auto key = [](const std::string &time) {
            return std::pair(std::stoi(time.substr(0, time.find('-'))),
                             time.substr(time.size() - 8));
        };
        for (std::size_t r = 1; r < records.size(); ++r) {
            EXPECT_LT(key(records[r - 1]), key(records[r])) << files[i] << " record " << r;
        }
    }
}

}  // namespace
