// The real gkm72 reaching the coordinator through the TCP relay: kvnet-relay owns the serial line
// to gkm724-sim, the program's link configuration names the relay. Meters appear and are recorded
// as over the serial line, and a relay that dies leaves the program running with failed ticks.
#include "app_test_support.h"
#include "meter_test_support.h"
#include "tests/support/relay_process.h"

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

class RelayProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
        WriteBytes(DataFolder() / "GKM72.kfg",
                   "# PollingInterval 0.2\n"
                   "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n");
    }

    // The simulator on a pty, the relay on that pty; returns the relay's port (0 when either did
    // not come up).
    int StartLine(SimulatorProcess &simulator, testsupport::RelayProcess &relay) {
        if (!StartSimulator(simulator, {"--meters", "2", "--rate", "2", "--seed", "5"})) return 0;
        return relay.StartRelay(simulator.Line(), {.log = Scratch("relay.log").string()});
    }

    bool StartProgram(ProgramUnderTest &program, int relayPort) {
        WriteBytes(DriveC("KVNet20.Kfg"), "#TypLacza PolaczeniePrzezKVNetTCP\n"
                                          "#NazwaServeraKVNetTCP 127.0.0.1\n"
                                          "#NrPortuTCP " +
                                              std::to_string(relayPort) +
                                              "\n"
                                              "#CzyPytacOPolaczenie NIE\n");
        // No port word: the link configuration decides, and it names the relay.
        return program.StartProgram({.showAndRecordAfter = 5});
    }

    // The data files of the meters listed so far, once each holds `records` records.
    std::vector<std::filesystem::path> WaitForRecords(ProgramUnderTest &program, std::size_t files,
                                                      std::size_t records) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            std::vector<std::filesystem::path> found;
            for (const auto &entry : std::filesystem::directory_iterator(DriveC("Gas data"))) {
                if (SplitLines(ReadBytes(entry.path())).size() >= 1 + 8 * records) {
                    found.push_back(entry.path());
                }
            }
            if (found.size() >= files) {
                return found;
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

TEST_F(RelayProcess, MetersAreShownAndRecordedThroughTheRelayAndADeadRelayStopsNothing) {
    SimulatorProcess simulator;
    testsupport::RelayProcess relay;
    const int relayPort = StartLine(simulator, relay);
    ASSERT_GT(relayPort, 0) << ReadBytes(Scratch("relay.log"));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, relayPort));

    const std::vector<std::filesystem::path> files = WaitForRecords(program, 2, 4);
    ASSERT_EQ(files.size(), 2u) << ReadBytes(Scratch("gkm72.log")) << ReadBytes(Report());
    for (const auto &file : files) {
        const std::string text = ReadBytes(file);
        EXPECT_EQ(text.front(), '\n') << file;  // every line begins with its line feed
        EXPECT_EQ(apptest::RecordsInDataFile(text).size() * 8 + 1, SplitLines(text).size())
            << file << ": a record of fewer than eight lines";
    }

    // The relay dies: ticks fail from now on, the program stays up and ends cleanly.
    relay.Signal(SIGKILL);
    EXPECT_EQ(relay.WaitForExit(), 128 + SIGKILL);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(program.Running()) << ReadBytes(Scratch("gkm72.log"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << ReadBytes(Scratch("gkm72.log"));

    const std::vector<std::string> report = SplitLines(ReadBytes(Report()));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0], "running");
    EXPECT_EQ(SplitLines(ReadBytes(Report() + ".meters")).size(), 2u);
    // No popup: the relay's loss is a failed command, never a message.
    EXPECT_EQ(ReadBytes(Report()).find("popup"), std::string::npos) << ReadBytes(Report());
}

}  // namespace
