// A long run of polling and recording with faults on the line: lost requests, garbled replies,
// noise before replies. Memory stays flat, no file descriptor is left behind, and the data
// files hold exactly the records the coordinator delivered. It runs $GKM72_SOAK_SECONDS
// (default 60; soak.sh beside this file runs it for an hour).
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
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

struct Sample {
    double seconds;
    double megabytes;
    int descriptors;
};

class Soak : public ReliabilityTest {};

TEST_F(Soak, PollingWithFaultsOnKeepsMemoryDescriptorsAndRecordsInCheck) {
    const int seconds = SoakSeconds();
    SimulatorProcess simulator;
    const std::string path = StartSimulator(simulator, "simulator",
                                            {"--meters", "4", "--rate", "2", "--drop", "0.01",
                                             "--garble", "0.03", "--garbage", "0.05"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ASSERT_EQ(meters.size(), 4u);
    ProgramUnderTest program(Folder());
    // A small quarantine keeps the sanitizer's own hold on freed memory from looking like growth.
    ASSERT_TRUE(StartProgram(program, {path}, -1, "quarantine_size_mb=16"));
    ASSERT_TRUE(program.WaitUntilRunning());

    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (elapsed() < seconds && program.Running()) {
        std::this_thread::sleep_for(std::min(2s, std::chrono::seconds(seconds) / 20));
        samples.push_back(
            {elapsed(), ResidentMegabytes(program.Pid()), OpenDescriptors(program.Pid())});
    }
    ASSERT_TRUE(program.Running());
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();
    ASSERT_GE(samples.size(), 8u);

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

    const std::vector<SentRecord> sent = SentRecords({"simulator"});
    ExpectFilesMatch(meters, sent, true);
    std::size_t delivered = 0;
    std::size_t found = 0;
    for (const std::uint64_t meter : meters) {
        delivered += DeliveredSinceFirst(FileOf(meter), OfMeter(sent, meter));
        found += RecordsInFile(meter);
    }
    const std::string log = SimulatorLog("simulator");
    std::cout << "[figures] " << seconds << " s: " << RequestsInSimulatorLog(log) << " requests, "
              << FaultsInSimulatorLog(log) << " faults injected and survived; records delivered "
              << delivered << ", written " << found << "; memory " << settled.megabytes << " -> "
              << samples.back().megabytes << " MB (most " << mostMemory << "), descriptors "
              << settled.descriptors << " -> " << samples.back().descriptors << "\n";
}

}  // namespace
}  // namespace reliability
