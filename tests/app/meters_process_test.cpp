// The real gkm72 against the real gkm724-sim on a line that loses and garbles replies: the
// meters appear under their names, their previews move, and recording (started through the
// program's test seam, as a user's clicks would) writes every record once.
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

constexpr int kMeters = 3;
constexpr std::uint64_t kSeed = 5;

class MetersProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
    }

    bool StartProgram(ProgramUnderTest &program, int showAndRecordAfter) {
        return program.StartProgram({.arguments = {"port:3"},
                                     .ports = {{3, Scratch("coordinator").string()}},
                                     .showAndRecordAfter = showAndRecordAfter});
    }

    // Waits until every file holds at least `records` records (or the program ended).
    bool WaitForRecords(ProgramUnderTest &program, const std::vector<std::filesystem::path> &files,
                        std::size_t records) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            bool enough = true;
            for (const auto &file : files) {
                enough = enough && SplitLines(ReadBytes(file)).size() >= 1 + 8 * records;
            }
            if (enough) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

// The fields of a line of the report's files, between its tabs.
std::vector<std::string> TabFields(const std::string &line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         start = tab + 1, tab = line.find('\t', start)) {
        parts.push_back(line.substr(start, tab - start));
    }
    parts.push_back(line.substr(start));
    return parts;
}

// The short serial numbers of the simulator's meters, as the program shows them.
std::vector<std::string> SimulatedShortSerials() {
    std::vector<std::string> serials;
    for (const auto &meter : gkm724sim::MakeMeterIdentities(kMeters, kSeed)) {
        std::array<char, kShortSerialSize> text{};
        Fun_MakeShortSerialNumber(meter.serialNumber, text.data());
        serials.emplace_back(text.data());
    }
    return serials;
}

TEST_F(MetersProcess, MetersAppearAndMoveAndEveryRecordIsWrittenOnceOnAFaultyLine) {
    const std::vector<std::string> serials = SimulatedShortSerials();
    WriteBytes(DataFolder() / "serial number associates.txt",
               "#" + serials[1] + " \"Lab\" \"Second meter, laboratory\"\n");
    WriteBytes(DataFolder() / "GKM72.kfg", "# PollingInterval 0.2\n"
                                           "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n"
                                           "# TimeSource module\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "3", "--rate", "2", "--seed", "5", "--drop",
                                           "0.1", "--garble", "0.1"}));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, 8));

    std::vector<std::filesystem::path> files;
    for (const std::string &serial : serials) {
        files.push_back(DriveC("Gas data/run_" + serial + ".Txt"));
    }
    const bool recorded = WaitForRecords(program, files, 6);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << ReadBytes(Scratch("gkm72.log"));
    ASSERT_TRUE(recorded) << ReadBytes(Report());

    // No popup; the meters listed in the order they reported, all checked, charts moving.
    const std::vector<std::string> report = SplitLines(ReadBytes(Report()));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0], "running");
    const std::vector<std::string> meters = SplitLines(ReadBytes(Report() + ".meters"));
    ASSERT_EQ(meters.size(), 3u);
    const std::vector<std::string> labels = {"GKM72 SN.:" + serials[0], "Second meter, laboratory",
                                             "GKM72 SN.:" + serials[2]};
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const std::vector<std::string> fields = TabFields(meters[i]);
        ASSERT_EQ(fields.size(), 5u) << meters[i];
        EXPECT_EQ(fields[1], labels[i]);
        EXPECT_EQ(fields[2], "1");               // its preview shown
        EXPECT_GE(std::stoi(fields[3]), 8 * 6);  // points plotted
        EXPECT_EQ(fields[4], "0");               // measuring
        EXPECT_TRUE(std::filesystem::exists(Report() + ".meter" + std::to_string(i) + ".png"));
    }
    // The overview, opened with the previews: a row per meter in the order they reported, each
    // measuring, with the line of its last minute.
    const std::vector<std::string> overview = SplitLines(ReadBytes(Report() + ".overview"));
    ASSERT_EQ(overview.size(), 3u);
    for (std::size_t i = 0; i < overview.size(); ++i) {
        const std::vector<std::string> fields = TabFields(overview[i]);
        ASSERT_EQ(fields.size(), 9u) << overview[i];
        EXPECT_EQ(fields[0], labels[i]);
        EXPECT_EQ(fields[1], serials[i]);
        EXPECT_EQ(fields[6], "measuring");
        EXPECT_GE(std::stoi(fields[8]), 2) << overview[i];  // sparkline points
    }
    EXPECT_TRUE(std::filesystem::exists(Report() + ".overview.png"));

    for (const auto &file : files) {
        const std::vector<std::string> records = apptest::RecordsInDataFile(ReadBytes(file));
        // Module time stamps "D-MM-YYYY   HH:MM:SS": day, then time of day, only forward.
        const auto key = [](const std::string &time) {
            return std::pair(std::stoi(time.substr(0, time.find('-'))),
                             time.substr(time.size() - 8));
        };
        for (std::size_t r = 1; r < records.size(); ++r) {
            EXPECT_LT(key(records[r - 1]), key(records[r])) << file << " record " << r;
        }
    }
}

}  // namespace
