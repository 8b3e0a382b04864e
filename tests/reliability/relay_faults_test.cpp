// Faults on the TCP relay while the program records: replies with more bytes behind them than
// they announce, a relay server that hangs for a while, and one that is killed and started
// again. The program runs on, keeps recording every meter once the relay answers again, and
// writes whole lines of records the coordinator sent, none twice.
#include <algorithm>
#include <csignal>
#include <optional>
#include <thread>

#include "reliability_support.h"
#include "tests/support/relay_peer.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

class RelayFaults : public ReliabilityTest {
protected:
    // The simulator, kvnet-relay on its line and the test's relay in front; the program's link
    // configuration names the test's relay.
    void StartLine(const std::string &simulatorName) {
        line_ = StartSimulator(simulator_, simulatorName, {"--meters", "3", "--rate", "2"});
        ASSERT_FALSE(line_.empty());
        const int port = StartRelay(relay_, line_);
        ASSERT_GT(port, 0);
        proxy_ = std::make_unique<testsupport::RelayPeer>(testsupport::RelayPeer::InFrontOf{port});
        ASSERT_GT(proxy_->Port(), 0);
        meters_ = MetersOf(simulatorName);
        ASSERT_EQ(meters_.size(), 3u);
        program_.emplace(Folder());
        ASSERT_TRUE(StartProgram(*program_, {.serialDevice = {}, .relayPort = proxy_->Port()}));
    }

    void StopAll() {
        EXPECT_EQ(StopProgram(*program_), 0);
        relay_.Stop();
        simulator_.Stop();
    }

    SimulatorProcess simulator_;
    RelayProcess relay_;
    std::optional<ProgramUnderTest> program_;  // started by StartLine
    std::string line_;
    std::unique_ptr<testsupport::RelayPeer> proxy_;
    std::vector<std::uint64_t> meters_;
};

TEST_F(RelayFaults, RepliesLongerThanAnnouncedAreCutAtTheirLength) {
    ASSERT_NO_FATAL_FAILURE(StartLine("simulator"));
    proxy_->SetOversize(0.2);
    ASSERT_TRUE(WaitForRecords(*program_, meters_, 10));
    StopAll();
    EXPECT_GE(proxy_->OversizedReplies(), 5);
    // The announced part of each reply is the whole reply; what follows it is dropped before
    // the next message goes out. So nothing is lost.
    ExpectFilesMatch(meters_, SentRecords({"simulator"}), true);
}

TEST_F(RelayFaults, AHangingRelayHoldsThePollingAndNothingElse) {
    ASSERT_NO_FATAL_FAILURE(StartLine("simulator"));
    ASSERT_TRUE(WaitForRecords(*program_, meters_, 3));
    relay_.Signal(SIGSTOP);
    std::this_thread::sleep_for(5s);  // exchanges of the program wait two seconds each in vain
    relay_.Signal(SIGCONT);
    ASSERT_TRUE(program_->Running());
    std::vector<std::size_t> before;
    for (const std::uint64_t meter : meters_)
        before.push_back(RecordsInFile(meter));
    ASSERT_TRUE(
        WaitForRecords(*program_, meters_, *std::max_element(before.begin(), before.end()) + 4));
    StopAll();
    // The relay answers the messages it was given while it hung, one after the other, after
    // the program stopped waiting: the records of those replies are lost, no reply is taken
    // for a later message's.
    ExpectFilesMatch(meters_, SentRecords({"simulator"}), false);
}

TEST_F(RelayFaults, ARelayKilledAndStartedAgainIsServedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartLine("simulator"));
    ASSERT_TRUE(WaitForRecords(*program_, meters_, 3));
    relay_.Signal(SIGKILL);
    relay_.WaitForExit();
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(program_->Running());
    std::vector<std::size_t> before;
    for (const std::uint64_t meter : meters_)
        before.push_back(RecordsInFile(meter));

    // The same server again, on the port the test's relay knows.
    RelayProcess again;
    ASSERT_GT(again.StartRelay(line_, {.listen = std::to_string(proxy_->ServerPort()),
                                       .log = Scratch("relay-again.log").string()}),
              0);
    ASSERT_TRUE(
        WaitForRecords(*program_, meters_, *std::max_element(before.begin(), before.end()) + 4));
    EXPECT_EQ(StopProgram(*program_), 0);
    again.Stop();
    simulator_.Stop();
    for (std::size_t m = 0; m < meters_.size(); ++m) {
        EXPECT_GT(RecordsInFile(meters_[m]), before[m]) << "meter " << m << " not served again";
    }
    ExpectFilesMatch(meters_, SentRecords({"simulator"}), false);
}

}  // namespace
}  // namespace reliability
