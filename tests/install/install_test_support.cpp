#include "install_test_support.h"

#include <csignal>
#include <cstdlib>
#include <thread>

namespace installtest {
namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

// The data files that recording opened that hold a record already (a title line and eight
// lines a record).
int FilesWithARecord(const std::filesystem::path &folder) {
    int files = 0;
    std::error_code missing;
    for (const auto &entry : std::filesystem::directory_iterator(folder, missing)) {
        files += SplitLines(ReadBytes(entry.path())).size() >= 9 ? 1 : 0;
    }
    return files;
}

}  // namespace

int InstallTest::RunTool(const std::string &name, const std::string &program,
                         const std::vector<std::string> &arguments,
                         std::chrono::milliseconds timeout, const Environment &environment) {
    ChildProcess tool;
    if (!tool.Start(program, arguments,
                    {.environment = environment,
                     .stdoutPath = Scratch(name + ".out").string(),
                     .stderrPath = Scratch(name + ".err").string()})) {
        WriteBytes(Scratch(name + ".err"), "'" + program + "' cannot be started\n");
        return -1;
    }
    const int code = tool.WaitForExit(timeout);
    if (code == -1) {
        tool.Stop(1s);
    }
    return code;
}

std::string InstallTest::ToolOutput(const std::string &name) const {
    return ReadBytes(Scratch(name + ".out")) + ReadBytes(Scratch(name + ".err"));
}

::testing::AssertionResult InstallTest::Install(const std::filesystem::path &prefix) {
    const int code = RunTool("install", GKM72_CMAKE,
                             {"--install", GKM72_BUILD_DIR, "--prefix", prefix.string()});
    if (code != 0) {
        return ::testing::AssertionFailure() << "cmake --install ended with " << code << ":\n"
                                             << ToolOutput("install");
    }
    return ::testing::AssertionSuccess();
}

bool InstallTest::StartSimulator(testsupport::SimulatorProcess &simulator, ProgramRun &run) {
    if (simulator.StartSimulator(
            {.arguments = {"--serial", kSimulatorSerial, "--meters",
                           std::to_string(kSimulatedMeters), "--rate", "2", "--quiet"},
             .link = Scratch("coordinator").string(),
             .log = Scratch("sim.log").string()})) {
        return true;
    }
    run.log = "gkm724-sim did not start: " + ReadBytes(Scratch("sim.log"));
    return false;
}

bool InstallTest::StartProgram(testsupport::ProgramUnderTest &program,
                               const std::filesystem::path &gkm72,
                               const std::vector<std::string> &arguments, int showAndRecordAfter) {
    Folder().WriteLinkConfig();
    return program.StartProgram({.arguments = arguments,
                                 .ports = {{3, Scratch("coordinator").string()}},
                                 .showAndRecordAfter = showAndRecordAfter,
                                 .executable = gkm72.string()});
}

ProgramRun InstallTest::PollSimulator(const std::filesystem::path &gkm72) {
    std::filesystem::create_directories(DriveC("Gas data"));
    Folder().WriteProgramConfig("# PollingInterval 0.2\n"
                                "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n");
    ProgramRun run;
    testsupport::SimulatorProcess simulator;
    if (!StartSimulator(simulator, run)) {
        return run;
    }
    testsupport::ProgramUnderTest program(Folder());
    // After the third poll every meter is checked and recording starts.
    if (StartProgram(program, gkm72, {"port:3"}, 3)) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running() &&
               FilesWithARecord(DriveC("Gas data")) < kSimulatedMeters) {
            std::this_thread::sleep_for(100ms);
        }
        program.Signal(SIGTERM);
        run.exitCode = program.WaitForExit();
    }
    run.report = program.ReportLines();
    run.meters = program.MeterLines();
    run.log = program.Log();
    return run;
}

ProgramRun InstallTest::RunUntilItEnds(const std::filesystem::path &gkm72,
                                       const std::vector<std::string> &arguments) {
    ProgramRun run;
    testsupport::SimulatorProcess simulator;
    if (!StartSimulator(simulator, run)) {
        return run;
    }
    testsupport::ProgramUnderTest program(Folder());
    if (!StartProgram(program, gkm72, arguments)) {
        run.log = "'" + gkm72.string() + "' cannot be started\n";
        return run;
    }
    run.exitCode = program.WaitForExit(testsupport::kPatience);
    if (run.exitCode == -1) {
        program.Stop(1s);
    }
    run.report = program.ReportLines();
    run.log = program.Output() + program.Log();
    return run;
}

}  // namespace installtest
