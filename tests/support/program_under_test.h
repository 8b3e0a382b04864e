// gkm72 as the end-to-end tests and the benchmarks run it: offscreen, on a scratch drives root,
// with the serial ports it is given, telling what it showed through its test report
// ($GKM72_TEST_REPORT, see app/test_report.h) and what it said through its stderr, kept in a
// file. It ends the way a user ends it (SIGTERM closes the main panel) with its exit code.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace testsupport {

struct ProgramOptions {
    std::vector<std::string> arguments{};
    // Serial ports mapped for it ($KVNET_COM<n>): the port number and its device.
    std::map<int, std::string> ports{};
    // $GKM72_TEST_SHOW_AND_RECORD: after this many polls every meter is checked and recording
    // starts; 0 leaves it unset.
    int showAndRecordAfter = 0;
    // More of the environment, over what the runner sets (an empty value removes a variable).
    std::map<std::string, std::string> environment{};
    // Sanitizer options for this run, after ours and detect_leaks=0.
    std::string asanOptions{};
    // RLIMIT_FSIZE in bytes, as ChildOptions has it (-1: none).
    long fileSizeLimit = -1;
    // Another executable than the build's gkm72: an installed one, a copy without its panels.
    std::string executable{};
};

// What a run of the program leaves in its folder: report.txt (and what the program puts beside
// it), gkm72.log (its stderr) and gkm72.out (its stdout).
class ProgramRunFiles {
public:
    explicit ProgramRunFiles(std::filesystem::path folder);

    const std::filesystem::path &Folder() const { return folder_; }
    const std::filesystem::path &ReportPath() const { return report_; }
    std::vector<std::string> ReportLines() const;
    // The device list the program adds beside its report at its end (FILE.meters).
    std::vector<std::string> MeterLines() const;
    // What it wrote on stderr, and of that its own lines ("gkm72: ..."; Qt's left out).
    std::string Log() const;
    std::vector<std::string> Said() const;
    // What it wrote on stdout.
    std::string Output() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path report_;
};

class ProgramUnderTest : public ChildProcess, public ProgramRunFiles {
public:
    // The run's files go to `folder`; the program's drives root is `drives`.
    ProgramUnderTest(std::filesystem::path folder, std::filesystem::path drives);
    // Both in the scratch folder.
    explicit ProgramUnderTest(const ScratchFolder &scratch)
        : ProgramUnderTest(scratch.Path(), scratch.Drives()) {}

    // Starts it; a report left by an earlier run in the same folder is removed first, so that
    // what the report says comes from this run. False when it could not be started.
    bool StartProgram(const ProgramOptions &options = {});
    // Waits until the report says that its event loop runs (the main panel shown and filled,
    // the polling on). The seconds from the start to that moment (the report's folder is watched,
    // so the moment is seen at once), or -1 when it did not come within `timeout` or the program
    // ended.
    double SecondsUntilRunning(std::chrono::milliseconds timeout = kPatience);
    bool WaitUntilRunning(std::chrono::milliseconds timeout = kPatience) {
        return SecondsUntilRunning(timeout) >= 0;
    }

private:
    std::filesystem::path drives_;
    std::chrono::steady_clock::time_point started_{};
};

}  // namespace testsupport
