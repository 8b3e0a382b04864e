// A long run of polling and recording with faults on the line: lost requests, garbled replies,
// noise before replies, and every few minutes the coordinator's line gone for a few seconds
// and back on the same path. Memory stays flat, no file descriptor is left behind, the program
// finds the line again each time, and the data files hold exactly the records the coordinator
// delivered. It runs $GKM72_SOAK_SECONDS (default 60; soak.sh beside this file runs it for an
// hour), with an outage every third of the run or every 3 minutes, whichever comes first.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "reliability_support.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

int SoakSeconds() {
    const char *setting = std::getenv("GKM72_SOAK_SECONDS");
    const int seconds = setting != nullptr ? std::atoi(setting) : 0;
    return seconds > 0 ? seconds : 60;
}

constexpr auto kLongestOutageGap = 180s;
constexpr auto kOutage = 5s;

struct Sample {
    double seconds;
    double megabytes;
    int descriptors;
};

class Soak : public ReliabilityTest {};

TEST_F(Soak, PollingWithFaultsOnKeepsMemoryDescriptorsAndRecordsInCheck) {
    const int seconds = SoakSeconds();
    const std::vector<std::string> arguments = {"--meters", "4",    "--rate",    "2",
                                                "--seed",   "11",   "--drop",    "0.01",
                                                "--garble", "0.03", "--garbage", "0.05"};
    const std::string line = Scratch("coordinator").string();
    std::vector<std::string> logs = {"simulator"};
    auto simulator = std::make_unique<SimulatorProcess>();
    ASSERT_FALSE(StartSimulator(*simulator, logs.back(), arguments, line).empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ASSERT_EQ(meters.size(), 4u);
    ProgramUnderTest program(Folder());
    // A small quarantine keeps the sanitizer's own hold on freed memory from looking like growth.
    ASSERT_TRUE(StartProgram(program, {line}, -1, "quarantine_size_mb=16"));
    ASSERT_TRUE(program.WaitUntilRunning());

    // The line goes away (the simulator ends, its link with it) and comes back on the same path;
    // true once every meter has a record more than before the outage.
    const auto outage = [&] {
        std::size_t most = 0;
        for (const std::uint64_t meter : meters)
            most = std::max(most, RecordsInFile(meter));
        simulator->Stop();
        std::this_thread::sleep_for(kOutage);
        logs.push_back("simulator-" + std::to_string(logs.size() + 1));
        simulator = std::make_unique<SimulatorProcess>();
        return !StartSimulator(*simulator, logs.back(), arguments, line).empty() &&
               WaitForRecords(program, meters, most + 1);
    };
    const auto outageGap =
        std::min<std::chrono::steady_clock::duration>(kLongestOutageGap, 1s * seconds / 3);
    auto nextOutage = std::chrono::steady_clock::now() + outageGap;
    int outages = 0;

    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (elapsed() < seconds && program.Running()) {
        std::this_thread::sleep_for(std::min(2s, std::chrono::seconds(seconds) / 20));
        if (std::chrono::steady_clock::now() >= nextOutage) {
            // Sampled only with the line back, so that a closed line is not taken for the norm.
            ASSERT_TRUE(outage()) << "the line did not come back after outage " << outages + 1;
            ++outages;
            nextOutage = std::chrono::steady_clock::now() + outageGap;
            continue;
        }
        samples.push_back(
            {elapsed(), ResidentMegabytes(program.Pid()), OpenDescriptors(program.Pid())});
    }
    ASSERT_TRUE(program.Running());
    EXPECT_EQ(StopProgram(program), 0);
    simulator->Stop();
    ASSERT_GE(samples.size(), 8u);
    EXPECT_GE(outages, 1);

    // From a quarter of the run on, when the previews have been built and their charts' first
    // page filled, nothing may grow with the run.
    const Sample &settled = samples[samples.size() / 4];
    double mostMemory = 0;
    int mostDescriptors = 0;
    for (std::size_t i = samples.size() / 4; i < samples.size(); ++i) {
        mostMemory = std::max(mostMemory, samples[i].megabytes);
        mostDescriptors = std::max(mostDescriptors, samples[i].descriptors);
    }
    EXPECT_LE(mostDescriptors, settled.descriptors) << "descriptors grew";
    EXPECT_LE(mostMemory, settled.megabytes * 1.15 + 16)
        << "memory grew from " << settled.megabytes;

    const std::vector<SentRecord> sent = SentRecords(logs);
    ExpectFilesMatch(meters, sent, true);
    std::size_t delivered = 0;
    std::size_t found = 0;
    for (const std::uint64_t meter : meters) {
        delivered += DeliveredSinceFirst(FileOf(meter), OfMeter(sent, meter));
        found += RecordsInFile(meter);
    }
    std::size_t requests = 0;
    std::size_t faults = 0;
    for (const std::string &name : logs) {
        const std::string log = SimulatorLog(name);
        requests += RequestsInSimulatorLog(log);
        faults += FaultsInSimulatorLog(log);
    }
    std::cout << "[figures] " << seconds << " s: " << requests << " requests, " << faults
              << " faults injected and survived, " << outages
              << " line outages recovered; records delivered " << delivered << ", written " << found
              << "; memory " << settled.megabytes << " -> " << samples.back().megabytes
              << " MB (most " << mostMemory << "), descriptors " << settled.descriptors << " -> "
              << samples.back().descriptors << "\n";
}

}  // namespace
}  // namespace reliability
