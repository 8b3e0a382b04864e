// Shared by the program's tests: a scratch drive root per test, the settings and tables put back
// to their start values, the user interface started once with popups answered by script, small
// file helpers, and the fixture of the tests that run the real gkm72 executable.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"

namespace apptest {

using testsupport::ReadBytes;
using testsupport::SplitLines;
using testsupport::WriteBytes;

// Starts the user interface once per process (offscreen in the test runs).
void StartUserInterface();

// The five settings and the associations table as a fresh program has them.
void ResetProgramState();

// A scratch folder of its own per test holding $KVNET_DRIVES, with drive c and its ProgramData
// folder as a Windows machine has them. The Windows version is the default (6.1) unless a test
// sets $KVNET_WINVER; both variables are put back afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const testsupport::ScratchFolder &Folder() const { return *folder_; }
    // A path below the scratch folder.
    std::filesystem::path Scratch(const std::string &relative = {}) const {
        return folder_->Path(relative);
    }
    // Where "C:\<relative>" lies (relative with slashes).
    std::filesystem::path DriveC(const std::string &relative = {}) const {
        return folder_->DriveC(relative);
    }
    // The family's shared data folder on Windows 6.x ("C:\ProgramData\KALVERO SoftWare Data").
    std::filesystem::path DataFolder() const { return folder_->DataFolder(); }
    static void SetWindowsVersion(const char *version);

private:
    std::optional<testsupport::ScratchFolder> folder_;
    std::string previousDrives_;
    bool hadDrives_ = false;
};

// The serial number of the simulated coordinator, as the main panel shows it.
inline constexpr const char *kSimulatorSerial = "GK7E2E01";

// The real gkm72 executable, offscreen in the scratch folder (its drives root, report and log
// there), with a link configuration that asks no question.
class ProgramProcessTest : public ScratchTest {
protected:
    void SetUp() override;

    std::filesystem::path ConfigFile() const { return DataFolder() / "GKM72.kfg"; }

    // Starts `program` with `arguments` and port `port` on `line` (no port mapped when `port` is
    // 0); `program` runs in the scratch folder.
    bool StartProgram(testsupport::ProgramUnderTest &program, std::vector<std::string> arguments,
                      int port, const std::string &line, const std::string &executable = {});
    // gkm724-sim on a pseudo-terminal reached at Scratch("coordinator"), with `arguments` (by
    // default the serial number kSimulatorSerial); its log in Scratch("sim.log").
    bool StartSimulator(testsupport::SimulatorProcess &simulator,
                        std::vector<std::string> arguments = {"--serial", kSimulatorSerial});
    // Runs the program on a simulated coordinator until its event loop runs, then ends it with
    // SIGTERM: its exit code, or -1 when it did not get so far.
    int RunOnSimulatorThenEnd();

    // What the last run left in the scratch folder.
    testsupport::ProgramRunFiles Run() const { return testsupport::ProgramRunFiles(Scratch()); }
    std::string Report() const { return Run().ReportPath().string(); }
    std::vector<std::string> ReportLines() const { return Run().ReportLines(); }
    std::string Log() const { return Run().Log(); }
    // What the program itself said on stderr (Qt's own warnings left out).
    std::vector<std::string> ProgramSaid() const { return Run().Said(); }
    // The program's event log ("GKM72 events.log" in the data folder), and a wait (sleeping) of
    // at most `patience` until `text` is in it.
    std::string EventLog() const;
    bool WaitForEvent(const std::string &text, std::chrono::milliseconds patience) const;
    // A copy of the program alone in a folder of its own, with `panelFile` beside it when given.
    std::string LonelyProgram(const std::string &panelFile = {}) const;
};

}  // namespace apptest
