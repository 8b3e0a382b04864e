// Data files that cannot take more: a file system that fills up while the program records (the
// program's files limited in size, as a full disk limits them), and a data file that is a device
// refusing every write. The program runs on, records every other meter in full, and never
// leaves a cut line: a record's lines are in its file whole or not at all.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "reliability_support.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

class DiskFull : public ReliabilityTest {
protected:
    std::string FileBytes(std::uint64_t meter) const {
        return ReadBytes(DataFolder() / DataFileName(meter));
    }
};

TEST_F(DiskFull, AFileSystemThatFillsUpLeavesWholeRecordsOnly) {
    // Room for about twenty records per file; a record's eight lines take some 270 bytes, so
    // the write that meets the limit is cut short in the middle of a record.
    constexpr long kRoom = 5555;
    SimulatorProcess simulator;
    const std::string path =
        StartSimulator(simulator, "simulator", {"--meters", "3", "--rate", "5"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {path}, kRoom));
    // Until every file is as full as it gets, and then some more records that do not fit.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    auto full = [&] {
        for (const std::uint64_t meter : meters) {
            if (static_cast<long>(FileBytes(meter).size()) < kRoom - 600) return false;
        }
        return true;
    };
    while (!full() && program.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(full());
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();

    for (const std::uint64_t meter : meters) {
        EXPECT_LE(static_cast<long>(FileBytes(meter).size()), kRoom);
    }
    ExpectFilesMatch(meters, SentRecords({"simulator"}), false);
}

TEST_F(DiskFull, ADataFileThatRefusesWritesCostsOnlyItsOwnMeter) {
    SimulatorProcess simulator;
    const std::string path =
        StartSimulator(simulator, "simulator", {"--meters", "3", "--rate", "2"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ASSERT_EQ(meters.size(), 3u);
    std::filesystem::create_symlink("/dev/full", DataFolder() / DataFileName(meters[1]));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {path}));
    const std::vector<std::uint64_t> others = {meters[0], meters[2]};
    ASSERT_TRUE(WaitForRecords(program, others, 8));
    EXPECT_EQ(StopProgram(program), 0);
    simulator.Stop();
    ExpectFilesMatch(others, SentRecords({"simulator"}), true);
}

}  // namespace
}  // namespace reliability
