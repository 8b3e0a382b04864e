#include "program_process_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace apptest {

using testsupport::ChildProcess;
using testsupport::kPatience;
using namespace std::chrono_literals;

SilentLine::SilentLine() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        name_ = name;
    }
}

SilentLine::~SilentLine() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

std::string SilentLine::Received() const {
    std::string bytes;
    pollfd readable{master_, POLLIN, 0};
    char buffer[512];
    while (::poll(&readable, 1, 0) == 1) {
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

void ProgramProcessTest::SetUp() {
    ScratchTest::SetUp();
    // A link configuration that asks no question.
    WriteBytes(DriveC("KVNet20.Kfg"), "#CzyPytacOPolaczenie NIE\n");
}

std::map<std::string, std::string> ProgramProcessTest::Environment(int port,
                                                                   const std::string &line) const {
    std::map<std::string, std::string> environment = {
        {"KVNET_DRIVES", Scratch("drives").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"GKM72_TEST_REPORT", Report()},
        {"KVNET_WINVER", ""},
    };
    if (port != 0) {
        environment["KVNET_COM" + std::to_string(port)] = line;
    }
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    return environment;
}

bool ProgramProcessTest::StartProgram(ChildProcess &program, std::vector<std::string> arguments,
                                      int port, const std::string &line,
                                      const std::string &executable) {
    return program.Start(
        executable, arguments,
        {.environment = Environment(port, line), .stderrPath = Scratch("gkm72.log").string()});
}

bool ProgramProcessTest::StartSimulator(ChildProcess &simulator) {
    const std::string link = Scratch("coordinator").string();
    if (!simulator.Start(std::string(GKM72_BIN_DIR) + "/gkm724-sim",
                         {"--pty", "--link", link, "--serial", kSimulatorSerial, "--quiet"},
                         {.stderrPath = Scratch("sim.log").string()})) {
        return false;
    }
    // The first line names the line once it is there.
    return !simulator.ReadLine().empty() && std::filesystem::exists(link);
}

bool ProgramProcessTest::WaitUntilRunning(ChildProcess &program) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadBytes(Report()).find("running\n") != std::string::npos) {
            return true;
        }
        if (!program.Running()) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int ProgramProcessTest::RunOnSimulatorThenEnd() {
    ChildProcess simulator;
    ChildProcess program;
    if (!StartSimulator(simulator) ||
        !StartProgram(program, {"port:3"}, 3, Scratch("coordinator").string()) ||
        !WaitUntilRunning(program)) {
        return -1;
    }
    program.Signal(SIGTERM);
    return program.WaitForExit();
}

std::vector<std::string> ProgramProcessTest::ProgramSaid() const {
    std::vector<std::string> said;
    for (const std::string &line : SplitLines(Log())) {
        if (line.rfind("gkm72: ", 0) == 0) {
            said.push_back(line);
        }
    }
    return said;
}

std::string ProgramProcessTest::LonelyProgram(const std::string &panelFile) const {
    const std::filesystem::path folder = Scratch("lonely");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(GKM72_BIN_DIR) + "/gkm72", folder / "gkm72");
    if (!panelFile.empty()) {
        WriteBytes(folder / "GKM72_G.uir", panelFile);
    }
    return (folder / "gkm72").string();
}

}  // namespace apptest
