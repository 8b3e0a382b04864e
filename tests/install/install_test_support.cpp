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

bool InstallTest::StartSimulator(ChildProcess &simulator, ProgramRun &run) {
    if (simulator.Start(GKM72_BIN_DIR "/gkm724-sim",
                        {"--pty", "--link", Scratch("coordinator").string(), "--serial",
                         kSimulatorSerial, "--meters", std::to_string(kSimulatedMeters), "--rate",
                         "2", "--quiet"},
                        {.stderrPath = Scratch("sim.log").string()}) &&
        !simulator.ReadLine().empty()) {
        return true;
    }
    run.log = "gkm724-sim did not start: " + ReadBytes(Scratch("sim.log"));
    return false;
}

Environment InstallTest::ProgramEnvironment() const {
    WriteBytes(DriveC("KVNet20.Kfg"), "#CzyPytacOPolaczenie NIE\n");  // ask nothing
    Environment environment = {
        {"KVNET_COM3", Scratch("coordinator").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"GKM72_TEST_REPORT", ReportFile()},
    };
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    return environment;
}

ProgramRun InstallTest::PollSimulator(const std::filesystem::path &gkm72) {
    std::filesystem::create_directories(DriveC("Gas data"));
    WriteBytes(DataFolder() / "GKM72.kfg", "# PollingInterval 0.2\n"
                                           "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n");
    ProgramRun run;
    ChildProcess simulator;
    if (!StartSimulator(simulator, run)) {
        return run;
    }
    Environment environment = ProgramEnvironment();
    environment["GKM72_TEST_SHOW_AND_RECORD"] = "3";  // check every meter, record
    ChildProcess program;
    if (program.Start(gkm72.string(), {"port:3"},
                      {.environment = environment, .stderrPath = Scratch("gkm72.log").string()})) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running() &&
               FilesWithARecord(DriveC("Gas data")) < kSimulatedMeters) {
            std::this_thread::sleep_for(100ms);
        }
        program.Signal(SIGTERM);
        run.exitCode = program.WaitForExit();
    }
    run.report = SplitLines(ReadBytes(ReportFile()));
    run.meters = SplitLines(ReadBytes(ReportFile() + ".meters"));
    run.log = ReadBytes(Scratch("gkm72.log"));
    return run;
}

ProgramRun InstallTest::RunUntilItEnds(const std::filesystem::path &gkm72,
                                       const std::vector<std::string> &arguments) {
    ProgramRun run;
    ChildProcess simulator;
    if (!StartSimulator(simulator, run)) {
        return run;
    }
    run.exitCode =
        RunTool("gkm72", gkm72.string(), arguments, testsupport::kPatience, ProgramEnvironment());
    run.report = SplitLines(ReadBytes(ReportFile()));
    run.log = ToolOutput("gkm72");
    return run;
}

}  // namespace installtest
