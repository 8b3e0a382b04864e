// Shared by the installation tests: a scratch folder of their own (the program tests' scratch
// drive root), tools run to their end with their output kept, this build tree installed into a
// prefix, and an installed gkm72 run against the real gkm724-sim.
#pragma once

#include "app_test_support.h"
#include "tests/support/program_under_test.h"
#include "tests/support/simulator_process.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace installtest {

using Environment = std::map<std::string, std::string>;

// What one run of gkm72 showed: its exit code, the lines of its test report and of its device
// list, and what it wrote on stderr.
struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> report;
    std::vector<std::string> meters;
    std::string log;
};

// The serial number of the simulated coordinator, as the main panel shows it.
inline constexpr const char *kSimulatorSerial = "GK7INST1";
inline constexpr int kSimulatedMeters = 3;

class InstallTest : public apptest::ScratchTest {
protected:
    // Runs `program` to its end with its stdout and stderr in the scratch folder under `name`:
    // its exit code, or -1 when it did not end within `timeout` (it is then killed).
    int RunTool(const std::string &name, const std::string &program,
                const std::vector<std::string> &arguments,
                std::chrono::milliseconds timeout = std::chrono::minutes(10),
                const Environment &environment = {});
    // What the tool run under `name` wrote, stdout then stderr.
    std::string ToolOutput(const std::string &name) const;

    // Installs this build tree into `prefix` (cmake --install).
    ::testing::AssertionResult Install(const std::filesystem::path &prefix);

    // Runs `gkm72` (a path) on the line of gkm724-sim with three meters until it has recorded
    // a record of every meter, then ends it with SIGTERM.
    ProgramRun PollSimulator(const std::filesystem::path &gkm72);
    // Runs `gkm72` with `arguments` (port 3 is the simulator's line) until it ends by itself.
    ProgramRun RunUntilItEnds(const std::filesystem::path &gkm72,
                              const std::vector<std::string> &arguments);

private:
    // Starts gkm724-sim on a pseudo-terminal at Scratch("coordinator"); false (and the reason
    // in `run`) when it does not come up.
    bool StartSimulator(testsupport::SimulatorProcess &simulator, ProgramRun &run);
    // Starts `gkm72` with `arguments` (and the test report, offscreen) on port 3, the simulator's
    // line, with a link configuration that asks nothing.
    bool StartProgram(testsupport::ProgramUnderTest &program, const std::filesystem::path &gkm72,
                      const std::vector<std::string> &arguments, int showAndRecordAfter = 0);
};

}  // namespace installtest
