// The set-up that the reliability tests share: a scratch drive tree with the program's link and
// program configuration, gkm724-sim with its log of every request and reply, the real gkm72
// polling at the shortest interval and recording every meter from its third tick on, and the
// check of the data files against the simulator's logs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records.h"
#include "tests/support/process_sample.h"
#include "tests/support/program_under_test.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"

namespace reliability {

using testsupport::CpuSeconds;
using testsupport::kPatience;
using testsupport::OpenDescriptors;
using testsupport::ProgramUnderTest;
using testsupport::ReadBytes;
using testsupport::RelayProcess;
using testsupport::ResidentMegabytes;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

// How the program reaches the coordinator.
struct LinkSettings {
    // A serial port the program opens from its link configuration ($KVNET_COM3 names the
    // device), with a time-out of a second: generous enough that a busy machine never makes a
    // reply late by itself, since a late record reply is a lost record.
    std::string serialDevice;
    // Or the relay server at this port on the loopback interface.
    int relayPort = 0;
    // The serial device named by the command line ("port:3"), which the program opens with its
    // own time-out of 0.1 s.
    bool portWord = false;
};

class ReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Scratch(const std::string &relative = {}) const {
        return scratch_->Path(relative);
    }
    const testsupport::ScratchFolder &Folder() const { return *scratch_; }
    // The folder of the data files ("C:\data").
    std::filesystem::path DataFolder() const { return Scratch("drives/c/data"); }

    // Starts a simulator on a pty of its own, logging every request and reply; returns its
    // line's path ("" when it did not start). `name` names its log. With `link`, its line is
    // reached through a link at that path, so that a simulator started again there is the same
    // line to the program (as a USB adapter that was unplugged and plugged in again).
    std::string StartSimulator(SimulatorProcess &simulator, const std::string &name,
                               std::vector<std::string> arguments, const std::string &link = {});
    // Starts kvnet-relay on `line`; returns its port (0 when it did not start).
    int StartRelay(RelayProcess &relay, const std::string &line);
    // Starts gkm72 on `link`; it starts recording after its third tick. Its test report goes to
    // ReportFile().
    bool StartProgram(ProgramUnderTest &program, const LinkSettings &link, long fileSizeLimit = -1,
                      const std::string &asanOptions = {});
    std::filesystem::path ReportFile() const { return Scratch("report.txt"); }
    // The program configuration file.
    std::filesystem::path ConfigFile() const { return scratch_->ProgramConfig(); }
    // Ends the program the way a user does (SIGTERM closes the main panel) and returns its exit
    // code; -1 when it did not end within kPatience and was killed.
    static int StopProgram(ProgramUnderTest &program) { return program.Stop(); }

    // Waits until every meter's data file holds at least `records` records (or the program
    // ended, or patience ran out).
    bool WaitForRecords(ProgramUnderTest &program, const std::vector<std::uint64_t> &meters,
                        std::size_t records,
                        std::chrono::seconds patience = std::chrono::seconds(60));
    std::size_t RecordsInFile(std::uint64_t meter) const;

    // The records of the simulator logs named, each log's times moved by its start.
    std::vector<SentRecord> SentRecords(const std::vector<std::string> &names) const;
    std::string SimulatorLog(const std::string &name) const;
    // Checks each meter's file against what the simulators sent it (CheckMeterFile); adds a
    // test failure per finding.
    void ExpectFilesMatch(const std::vector<std::uint64_t> &meters,
                          const std::vector<SentRecord> &sent, bool complete);
    // The records of the meter that the simulators sent.
    static std::vector<SentRecord> OfMeter(const std::vector<SentRecord> &sent,
                                           std::uint64_t meter);
    DataFile FileOf(std::uint64_t meter) const;

    // The serial numbers of the meters that the simulator's log names at its start.
    std::vector<std::uint64_t> MetersOf(const std::string &name) const;

private:
    std::optional<testsupport::ScratchFolder> scratch_;
    std::chrono::steady_clock::time_point started_;
    std::vector<std::pair<std::string, double>> simulatorStarts_;
};

}  // namespace reliability
