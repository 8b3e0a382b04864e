/*
 * Gives the test fixtures their surroundings: a scratch drive tree, program globals at known
 * values and, where asked for, a running user interface or a real program process.
 * ScratchTest::SetUp creates the folder first, because the environment variable, the reset globals
 * and the configuration paths set after it all depend on it; TearDown restores the environment
 * before letting the folder go. ProgramProcessTest builds on that with a link configuration, and
 * its helpers start the simulator and the executable inside the same folder, so the event log is
 * read from there too.
 */
#include "app_test_support.h"

#include "app/app_state.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace apptest {

void StartUserInterface() {
    // The static is initialised by the first call alone, so a failed start stays failed for later
    // tests in the process. The popup script and the empty popup log are set again on each call.
    static const bool started = [] {
        char name[] = "app_tests";
        char *argv[] = {name, nullptr};
        return InitUserInterface(1, argv) == 0;
    }();
    ASSERT_TRUE(started) << "the user interface does not start (QT_QPA_PLATFORM=offscreen?)";
    ScriptPopups(true);
    ClearPopupLog();
}

void ResetProgramState() {
    PollingInterval = 1.0;
    OutputDataFileLastName[0] = '\0';
    DisplayRange_UpperValue = 5000.0;
    DisplayRange_LowerValue = 0.0;
    TimeSource = TIME_SOURCE_PC;
    SerialAssociatesCount = 0;
}

void ScratchTest::SetUp() {
    folder_.emplace("gkm72-app");
    ASSERT_TRUE(folder_->Ok());
    // The old value is copied into a string before setenv replaces it, since the pointer from
    // getenv need not outlive that call.
    if (const char *drives = std::getenv("KVNET_DRIVES")) {
        hadDrives_ = true;
        previousDrives_ = drives;
    }
    ::setenv("KVNET_DRIVES", folder_->Drives().c_str(), 1);
    ::unsetenv("KVNET_WINVER");
    std::filesystem::create_directories(DriveC("ProgramData"));
    ResetProgramState();
    // The program's own files (the station settings that recording keeps) go to the scratch
    // folder's data folder, as start-up would place them, never to the working folder.
    std::snprintf(KatalogDanych, kKVNarzedPathSize, "%s", DataFolder().c_str());
    std::snprintf(SciezkaZbioruKonfig, kKVNarzedPathSize, "%s",
                  (DataFolder() / "GKM72.kfg").c_str());
}

void ScratchTest::TearDown() {
    // The flag tells a variable that was unset from one that was set but empty; the saved string
    // alone could not.
    if (hadDrives_) {
        ::setenv("KVNET_DRIVES", previousDrives_.c_str(), 1);
    } else {
        ::unsetenv("KVNET_DRIVES");
    }
    ::unsetenv("KVNET_WINVER");
    folder_.reset();
}

void ScratchTest::SetWindowsVersion(const char *version) {
    ::setenv("KVNET_WINVER", version, 1);
}

void ProgramProcessTest::SetUp() {
    ScratchTest::SetUp();
    Folder().WriteLinkConfig();
}

bool ProgramProcessTest::StartProgram(testsupport::ProgramUnderTest &program,
                                      std::vector<std::string> arguments, int port,
                                      const std::string &line, const std::string &executable) {
    testsupport::ProgramOptions options{.arguments = std::move(arguments),
                                        .executable = executable};
    if (port != 0) options.ports[port] = line;
    return program.StartProgram(options);
}

bool ProgramProcessTest::StartSimulator(testsupport::SimulatorProcess &simulator,
                                        std::vector<std::string> arguments) {
    arguments.push_back("--quiet");
    return simulator.StartSimulator({.arguments = std::move(arguments),
                                     .link = Scratch("coordinator").string(),
                                     .log = Scratch("sim.log").string()});
}

// The simulator is declared first, so it is destroyed last and outlives the program using its
// line. The || chain keeps the order: the program is started only once the simulator is up, and
// signalled only once it is running.
int ProgramProcessTest::RunOnSimulatorThenEnd() {
    testsupport::SimulatorProcess simulator;
    testsupport::ProgramUnderTest program(Folder());
    if (!StartSimulator(simulator) ||
        !StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()) ||
        !program.WaitUntilRunning()) {
        return -1;
    }
    program.Signal(SIGTERM);
    return program.WaitForExit();
}

std::string ProgramProcessTest::EventLog() const {
    return ReadBytes(DataFolder() / "GKM72 events.log");
}

bool ProgramProcessTest::WaitForEvent(const std::string &text,
                                      std::chrono::milliseconds patience) const {
    // A steady clock keeps the wait the same length when the wall clock is changed. The whole log
    // is read again about every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (EventLog().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string ProgramProcessTest::LonelyProgram(const std::string &panelFile) const {
    const std::filesystem::path folder = Scratch("lonely");
    std::filesystem::create_directories(folder);
    // copy_file without options throws when the target exists, so a test can call this once per
    // scratch folder.
    std::filesystem::copy_file(testsupport::BuildProgram("gkm72"), folder / "gkm72");
    if (!panelFile.empty()) {
        WriteBytes(folder / "GKM72_G.uir", panelFile);
    }
    return (folder / "gkm72").string();
}

}  // namespace apptest
