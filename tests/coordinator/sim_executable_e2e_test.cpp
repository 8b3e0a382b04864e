// The library against the real gkm724-sim on the pseudo-terminal it makes (--pty): identify the
// coordinator, read its serial number, fetch the records, switch a meter off; on a plain line,
// with --echo and with --lowercase. With --verbose the simulator's log shows the library's own
// request and the reply to it, byte for byte.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coordinator/GKM724.h"
#include "frame_test_support.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/simulator_process.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned char kCoordinator = 40;
constexpr int kWaitMs = 10000;  // bounds a hang; never a measure of speed
constexpr std::chrono::milliseconds kWait{kWaitMs};

std::uint64_t HexValue(const std::string &digits) {
    return std::stoull(digits, nullptr, 16);
}

class RealSimulator : public CleanLinkState, public ::testing::WithParamInterface<const char *> {
protected:
    // The simulator ends with SIGTERM (SIGKILL if it will not go), after the link is closed.
    ~RealSimulator() override { sim_.Stop(kWait); }

    // Starts the simulator with the extra option and opens the link on its line. Its stderr goes
    // to `stderrPath`, or to ours when none is given.
    void StartAndConnect(const std::string &option, const std::string &stderrPath = {}) {
        std::vector<std::string> arguments = {"--quiet", "--meters", "3", "--rate",
                                              "4",       "--seed",   "5"};
        if (!option.empty()) arguments.push_back(option);
        ASSERT_TRUE(sim_.StartSimulator({.arguments = arguments, .log = stderrPath}));
        // The first line it printed: the path of its line.
        ASSERT_EQ(sim_.Line().rfind("/dev/", 0), 0u) << sim_.Line();
        testsupport::MapSerialPort(kPeerPort, sim_.Line());
        ConfigureDirectLink(0.3);
        KVNet20_StanLacza.NrIdProg = 113;
        ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    }

    // Every record waiting now, each fetched whole.
    std::vector<std::string> FetchWaiting() {
        std::vector<std::string> records;
        int count = -1;
        EXPECT_EQ(GKM724_GetSizeOfFIFO(kCoordinator, &count), KVNet20_CmdDone);
        for (int i = 0; i < count; ++i) {
            char record[GKM724_DlRekordu + 1] = "";
            EXPECT_EQ(GKM724_GetRecord(kCoordinator, record), KVNet20_CmdDone);
            records.emplace_back(record);
        }
        return records;
    }

    testsupport::SimulatorProcess sim_;
};

TEST_P(RealSimulator, ServesTheWholePollingCycle) {
    const std::string option = GetParam();
    StartAndConnect(option);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, option == "--echo" ? 1 : 0);

    int typeCode = 0;
    ASSERT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode, 0x0179);
    char serial[KVNet20_DlNumeruSeryjnego + 1] = "";
    ASSERT_EQ(KVNet20_PodNumerSeryjny(kCoordinator, serial), KVNet20_CmdDone);
    EXPECT_STREQ(serial, "GK724001");

    // Poll as the program does until records came (each meter reports four times a second).
    std::vector<std::string> records;
    for (int waited = 0; records.empty() && waited < kWaitMs; waited += 50) {
        records = FetchWaiting();
        if (records.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(records.empty());
    const std::string meter = records.front();
    const std::uint64_t offSerial = HexValue(meter.substr(4, 16));
    ASSERT_EQ(GKM724_SendVIR721SetPowerOnOff(kCoordinator,
                                             static_cast<int>(HexValue(meter.substr(20, 4))), '0'),
              KVNet20_CmdDone);

    // Records made before the switch may still wait; from its first record without bit 0 on,
    // the meter stays off, while the others keep measuring.
    bool seenOff = false;
    for (int waited = 0; !seenOff && waited < kWaitMs; waited += 50) {
        for (const std::string &record : FetchWaiting()) {
            ASSERT_EQ(record.size(), 148u);
            if (option == "--lowercase") {
                EXPECT_EQ(record.find_first_of("ABCDEF"), std::string::npos) << record;
            }
            const bool measuring = (HexValue(record.substr(58, 2)) & 1) != 0;
            if (HexValue(record.substr(4, 16)) != offSerial) {
                EXPECT_TRUE(measuring) << record;
            } else if (!measuring) {
                seenOff = true;
            } else {
                EXPECT_FALSE(seenOff) << "switched on again: " << record;
            }
        }
        if (!seenOff) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(seenOff);
}

INSTANTIATE_TEST_SUITE_P(Lines, RealSimulator, ::testing::Values("", "--echo", "--lowercase"),
                         [](const auto &info) {
                             const std::string option = info.param;
                             return option.empty() ? std::string("plain") : option.substr(2);
                         });

TEST_F(RealSimulator, VerboseLogShowsTheLibrarysRequestAndItsReply) {
    char directory[] = "/tmp/gkm724-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string logPath = std::string(directory) + "/sim.log";
    StartAndConnect("--verbose", logPath);

    frametest::MakeNextTag(0x35);
    int typeCode = 0;
    ASSERT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), KVNet20_CmdDone);

    // The log is written as the simulator answers, so it is complete once the reply is here.
    std::ifstream file(logPath);
    std::stringstream log;
    log << file.rdbuf();
    const std::string text = log.str();
    EXPECT_NE(text.find("request  FF FF 00 32 38 37 31 33 35 30 33 30 39 01"), std::string::npos)
        << text;
    EXPECT_NE(text.find("reply    FF FF 00 37 31 32 38 33 35 30 30 30 31 37 39 30 35 01"),
              std::string::npos)
        << text;
    ::unlink(logPath.c_str());
    ::rmdir(directory);
}

}  // namespace
