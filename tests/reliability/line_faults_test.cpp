// Faults on the serial line while the program records: a coordinator that goes away in the
// middle of a tick and comes back, noise between the frames, requests lost, replies garbled,
// preceded by noise or sent after the time-out. In every case the program runs on, keeps
// recording every meter, and its data files hold whole lines of records the coordinator sent,
// none twice.
#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>

#include "reliability_support.h"
#include "tests/support/pty_peer.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

class LineFaults : public ReliabilityTest {};

TEST_F(LineFaults, CoordinatorGoneMidTickAndBackLosesNothingItDelivered) {
    testsupport::PtyPeer line;
    SimulatorProcess first;
    const std::string firstLine = StartSimulator(first, "first", {"--meters", "3", "--rate", "2"});
    ASSERT_FALSE(firstLine.empty());
    ASSERT_TRUE(line.ForwardTo(firstLine));
    const std::vector<std::uint64_t> meters = MetersOf("first");
    ASSERT_EQ(meters.size(), 3u);
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {line.Path()}));
    ASSERT_TRUE(WaitForRecords(program, meters, 3));

    // In the middle of a tick: right after a request went out, before its reply.
    const long passed = line.RequestsSeen();
    while (line.RequestsSeen() == passed && program.Running())
        std::this_thread::sleep_for(1ms);
    first.Signal(SIGKILL);
    line.Detach();
    std::vector<std::size_t> before;
    for (const std::uint64_t meter : meters)
        before.push_back(RecordsInFile(meter));
    std::this_thread::sleep_for(2s);  // ticks that find nobody on the line
    ASSERT_TRUE(program.Running());

    SimulatorProcess second;
    const std::string secondLine =
        StartSimulator(second, "second", {"--meters", "3", "--rate", "2"});
    ASSERT_FALSE(secondLine.empty());
    ASSERT_TRUE(line.ForwardTo(secondLine));
    ASSERT_TRUE(
        WaitForRecords(program, meters, *std::max_element(before.begin(), before.end()) + 3));
    EXPECT_EQ(StopProgram(program), 0);
    second.Stop();

    for (std::size_t m = 0; m < meters.size(); ++m) {
        EXPECT_GT(RecordsInFile(meters[m]), before[m]) << "meter " << m << " not served again";
    }
    ExpectFilesMatch(meters, SentRecords({"first", "second"}), true);
}

// The program's own line hangs up for good (its port is not opened again by itself): the
// program keeps running without spinning on the dead port, and ends normally.
TEST_F(LineFaults, ALineThatHangsUpForGoodStopsOnlyThePolling) {
    auto line = std::make_unique<testsupport::PtyPeer>();
    SimulatorProcess simulator;
    const std::string path =
        StartSimulator(simulator, "simulator", {"--meters", "2", "--rate", "2"});
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(line->ForwardTo(path));
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {line->Path()}));
    ASSERT_TRUE(WaitForRecords(program, meters, 2));
    line->HangUp();
    const double cpuBefore = CpuSeconds(program.Pid());
    std::this_thread::sleep_for(4s);
    const double cpuUsed = CpuSeconds(program.Pid()) - cpuBefore;
    ASSERT_TRUE(program.Running());
    // Ticks that fail at once, five times a second; far from a core kept busy.
    EXPECT_LT(cpuUsed, 2.0);
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();
    ExpectFilesMatch(meters, SentRecords({"simulator"}), false);
}

TEST_F(LineFaults, NoiseBetweenFramesCostsOnlyTheRecordsItHits) {
    testsupport::PtyPeer line;
    SimulatorProcess simulator;
    // The simulator puts noise (never a start byte) before a fifth of its replies; the line
    // adds bursts of any bytes after a fifth of the requests.
    const std::string path = StartSimulator(simulator, "simulator",
                                            {"--meters", "3", "--rate", "2", "--garbage", "0.2"});
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(line.ForwardTo(path));
    line.SetNoise(0.2);
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {line.Path()}));
    ASSERT_TRUE(WaitForRecords(program, meters, 8));
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();

    EXPECT_GT(line.NoiseBursts(), 10);
    EXPECT_GT(FaultsInSimulatorLog(SimulatorLog("simulator")), 10);
    // A burst that holds a start byte can spoil a reply the simulator sent whole, so a record
    // may be missing; none may be wrong, cut or doubled.
    ExpectFilesMatch(meters, SentRecords({"simulator"}), false);
}

TEST_F(LineFaults, LostGarbledAndNoisyRepliesLoseOnlyTheGarbledRecords) {
    SimulatorProcess simulator;
    const std::string path = StartSimulator(
        simulator, "simulator",
        {"--meters", "3", "--rate", "2", "--drop", "0.05", "--garble", "0.1", "--garbage", "0.1"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {path}));
    ASSERT_TRUE(WaitForRecords(program, meters, 8));
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();

    EXPECT_GT(FaultsInSimulatorLog(SimulatorLog("simulator")), 10);
    // A record leaves the coordinator's queue when it is sent: a garbled one is gone, every
    // other one the coordinator sent is in its file once.
    ExpectFilesMatch(meters, SentRecords({"simulator"}), true);
}

TEST_F(LineFaults, RepliesLaterThanTheTimeOutAreNeverTakenForTheNextRequest) {
    SimulatorProcess simulator;
    // One reply in ten comes 1.5 s late, after the program's one-second time-out.
    const std::string path =
        StartSimulator(simulator, "simulator",
                       {"--meters", "2", "--rate", "2", "--delay", "1.5", "--delay-share", "0.1"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {path}));
    ASSERT_TRUE(WaitForRecords(program, meters, 6, 90s));
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();

    EXPECT_GT(FaultsInSimulatorLog(SimulatorLog("simulator")), 3);
    // A late record reply is refused by its tag (and the record it displaced is lost with it):
    // what is written is whole, sent by the coordinator, and there once.
    ExpectFilesMatch(meters, SentRecords({"simulator"}), false);
}

}  // namespace
}  // namespace reliability
