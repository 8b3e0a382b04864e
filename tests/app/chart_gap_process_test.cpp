// The real gkm72 recording from the real gkm724-sim while the coordinator stands still for half
// a minute (its process stopped, as a hung adapter or a frozen relay leaves the line): the
// charts break their trace across that time and go on after it, and the data files lose no
// record and hold none twice, however the requests of the stopped time are answered after it.
#include "app_test_support.h"

#include "app/device_list.h"
#include "narzed/KVNarzed.h"
#include "sim_core/meter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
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
constexpr std::uint64_t kSeed = 11;
constexpr auto kStopped = 30s;
// Whole seconds on the clock, and a polling interval, either side of a moment taken here.
constexpr double kClockSlack = 1.5;
// The program finds a line that stopped answering lost, and tries it again at most this long
// apart: records come back within that of the coordinator's return.
constexpr double kLongestRetry = 5.0;

// Now as the charts count time: seconds from 2000-01-01 on the local wall clock.
double ChartTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    tm2000 calendar{};
    calendar.sec = local.tm_sec;
    calendar.min = local.tm_min;
    calendar.hour = local.tm_hour;
    calendar.mday = local.tm_mday;
    calendar.mon = local.tm_mon + 1;
    calendar.year = local.tm_year - 100;
    return static_cast<double>(KVNarzed_mktime2000(&calendar));
}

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

// The eight sample values of each record of a data file, in order.
using Samples = std::array<double, 8>;
std::vector<Samples> SamplesInDataFile(const std::string &text) {
    std::vector<Samples> records;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t at = 1; at + 8 <= lines.size(); at += 8) {
        Samples samples{};
        for (std::size_t k = 0; k < 8; ++k) {
            // "<time> \t<value> \t<byte> \t", where the time has a tab of its own.
            const std::string &line = lines[at + k];
            const std::size_t value = line.find(" \t");
            samples[k] =
                value != std::string::npos ? std::stod(line.substr(value + 2)) : std::nan("");
        }
        records.push_back(samples);
    }
    return records;
}

// A filed record is the meter's record when each value is the sample written with one decimal.
bool SameRecord(const Samples &filed, const gkm724sim::Record &made) {
    for (std::size_t k = 0; k < 8; ++k) {
        if (!(std::fabs(filed[k] - static_cast<double>(made.samples[k].value)) <= 0.0501)) {
            return false;
        }
    }
    return true;
}

class ChartGapProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
        // The charts take the PC's clock (the default time source): a stopped simulator catches
        // up on its meters' records when it runs again, stamping them with the times they fell
        // due, so the module's time codes would fill the stopped half minute; what the PC
        // received in it is nothing.
        WriteBytes(ConfigFile(), "# PollingInterval 0.2\n"
                                 "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n"
                                 "# TimeSource PC\n");
    }

    std::filesystem::path DataFile(const gkm724sim::MeterIdentity &meter) const {
        return DriveC("Gas data/run_" + ShortSerial(meter) + ".Txt");
    }

    static std::string ShortSerial(const gkm724sim::MeterIdentity &meter) {
        std::array<char, kShortSerialSize> text{};
        Fun_MakeShortSerialNumber(meter.serialNumber, text.data());
        return text.data();
    }

    std::size_t RecordsIn(const std::filesystem::path &file) const {
        const std::size_t lines = SplitLines(ReadBytes(file)).size();
        return lines > 0 ? (lines - 1) / 8 : 0;
    }

    // Waits (sleeping) until every file holds more than `records[i]` records.
    bool WaitForMore(ProgramUnderTest &program, const std::vector<std::filesystem::path> &files,
                     const std::vector<std::size_t> &records) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            bool more = true;
            for (std::size_t i = 0; i < files.size(); ++i) {
                more = more && RecordsIn(files[i]) > records[i];
            }
            if (more) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(ChartGapProcess, StoppedCoordinatorLeavesAGapInTheChartsAndNoHoleInTheFiles) {
    const std::vector<gkm724sim::MeterIdentity> meters =
        gkm724sim::MakeMeterIdentities(kMeters, kSeed);
    SimulatorProcess simulator;
    // Not quiet: its summary of the records it delivered is what the files are held to.
    ASSERT_TRUE(
        simulator.StartSimulator({.arguments = {"--meters", std::to_string(kMeters), "--rate", "2",
                                                "--seed", std::to_string(kSeed)},
                                  .link = Scratch("coordinator").string(),
                                  .log = Scratch("sim.log").string()}));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(program.StartProgram({.arguments = {"port:3"},
                                      .ports = {{3, Scratch("coordinator").string()}},
                                      .showAndRecordAfter = 2}));
    std::vector<std::filesystem::path> files;
    for (const auto &meter : meters)
        files.push_back(DataFile(meter));

    // Recording runs, for a few records of each meter.
    ASSERT_TRUE(WaitForMore(program, files, std::vector<std::size_t>(files.size(), 3))) << Log();

    const double stoppedAt = ChartTimeNow();
    simulator.Signal(SIGSTOP);
    std::this_thread::sleep_for(kStopped);
    const double resumedAt = ChartTimeNow();
    simulator.Signal(SIGCONT);

    // Records flow again, and a few seconds more of them come in on the far side.
    std::vector<std::size_t> atResume;
    for (const auto &file : files)
        atResume.push_back(RecordsIn(file));
    const bool flowing = WaitForMore(program, files, atResume);
    std::this_thread::sleep_for(3s);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();
    const std::optional<testsupport::SimulatorRecords> delivered = simulator.StopAndReadRecords();
    ASSERT_TRUE(flowing) << Log();
    ASSERT_TRUE(delivered.has_value()) << ReadBytes(Scratch("sim.log"));

    // Each meter's chart: one break, from the last point before the stop to the first after
    // it, with points on both sides.
    std::map<std::string, std::vector<std::string>> charts;
    std::map<std::string, std::vector<std::pair<double, double>>> gaps;
    for (const std::string &line : SplitLines(ReadBytes(Report() + ".charts"))) {
        const std::vector<std::string> fields = TabFields(line);
        ASSERT_GE(fields.size(), 2u) << line;
        if (fields[0] == "chart") charts[fields[1]] = fields;
        if (fields[0] == "gap") {
            ASSERT_EQ(fields.size(), 4u) << line;
            gaps[fields[1]].emplace_back(std::stod(fields[2]), std::stod(fields[3]));
        }
    }
    for (const auto &meter : meters) {
        const std::string serial = ShortSerial(meter);
        SCOPED_TRACE(serial);
        ASSERT_EQ(charts[serial].size(), 5u) << ReadBytes(Report() + ".charts");
        const double first = std::stod(charts[serial][3]);
        const double last = std::stod(charts[serial][4]);
        ASSERT_EQ(gaps[serial].size(), 1u) << ReadBytes(Report() + ".charts");
        const auto [from, to] = gaps[serial].front();
        EXPECT_LT(first, from);
        EXPECT_GT(last, to);
        EXPECT_LE(from, stoppedAt + kClockSlack);
        EXPECT_GE(from, stoppedAt - 3 * kClockSlack);
        EXPECT_GE(to, resumedAt - kClockSlack);
        EXPECT_LE(to, resumedAt + kLongestRetry + 2 * kClockSlack);
    }

    // The files: each meter's records are a run of its own without a hole or a repeat, from the
    // first recorded to its last delivered, and together they hold every record the simulator
    // delivered after the first few (taken before recording started).
    long long accounted = 0;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        const std::vector<Samples> filed = SamplesInDataFile(ReadBytes(files[i]));
        ASSERT_FALSE(filed.empty());
        gkm724sim::Meter made(meters[i], kSeed);
        std::vector<gkm724sim::Record> sequence;
        const std::size_t longest = static_cast<std::size_t>(delivered->produced) + 1;
        std::size_t before = 0;
        for (; before < longest; ++before) {
            sequence.push_back(made.NextRecord(0));
            if (SameRecord(filed.front(), sequence.back())) break;
        }
        ASSERT_LT(before, longest) << "the first filed record is none of the meter's";
        for (std::size_t r = 1; r < filed.size(); ++r) {
            const gkm724sim::Record next = made.NextRecord(0);
            ASSERT_TRUE(SameRecord(filed[r], next))
                << "record " << r << " of " << filed.size() << " is not the meter's next";
        }
        accounted += static_cast<long long>(before + filed.size());
    }
    EXPECT_EQ(accounted, delivered->delivered) << "delivered but not filed";
}

}  // namespace
