// The real gkm724-sim executable: on its own pseudo-terminal a reader opens the line through the
// symlink, gets answers, closes and reopens it, and a SIGTERM ends the simulator cleanly; on a
// given tty whose other side goes away it waits without burning a core.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/process_sample.h"

namespace {

using namespace std::chrono_literals;

// Generous: these bound a hang, they do not measure speed.
constexpr int kWaitMs = 10000;
constexpr std::chrono::milliseconds kWait{kWaitMs};
// Processor time that one idle second may cost: far from a core kept busy.
constexpr double kIdleCpuSeconds = 0.1;

// The simulator's executable with --quiet and `arguments`; its stderr shows in ours.
bool start_sim(testsupport::ChildProcess &sim, std::vector<std::string> arguments) {
    arguments.push_back("--quiet");
    return sim.Start(std::string(GKM72_BIN_DIR) + "/gkm724-sim", arguments, {.stderrPath = ""});
}

// The processor time a process uses in the next second; -1 when it cannot be read.
double cpu_seconds_in_an_idle_second(int pid) {
    const double before = testsupport::CpuSeconds(pid);
    std::this_thread::sleep_for(1s);
    const double after = testsupport::CpuSeconds(pid);
    return before < 0 || after < 0 ? -1.0 : after - before;
}

int open_raw(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// Reads until `count` bytes arrived or the line stayed silent too long.
std::string read_bytes(int fd, std::size_t count) {
    std::string bytes;
    pollfd readable{fd, POLLIN, 0};
    char buffer[256];
    while (bytes.size() < count && ::poll(&readable, 1, kWaitMs) == 1) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string type_code_exchange(int fd) {
    const std::string request = std::string("\xFF\xFF\x00"
                                            "2871350309\x01",
                                            14);
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return "write failed";
    return read_bytes(fd, 18);
}

TEST(SimProcess, AnswersOnItsPtyAcrossReopensAndRemovesItsLinkOnSigterm) {
    char directory[] = "/tmp/gkm724sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string link = std::string(directory) + "/line";
    const std::string expected_reply = std::string("\xFF\xFF\x00"
                                                   "71283500017905\x01",
                                                   18);

    testsupport::ChildProcess sim;
    ASSERT_TRUE(start_sim(sim, {"--link", link}));
    const std::string first = sim.ReadLine(kWait);
    ASSERT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;

    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), first);

    int fd = open_raw(link);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(type_code_exchange(fd), expected_reply);
    ::close(fd);

    // With nobody on the line the simulator waits without burning a core.
    const double idle = cpu_seconds_in_an_idle_second(sim.Pid());
    EXPECT_GE(idle, 0.0) << "the simulator is gone";
    EXPECT_LT(idle, kIdleCpuSeconds) << "CPU seconds in one idle second";

    fd = open_raw(link);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(type_code_exchange(fd), expected_reply);
    ::close(fd);

    EXPECT_EQ(sim.Stop(kWait), 0);
    struct stat after {};
    EXPECT_NE(::lstat(link.c_str(), &after), 0) << "link left behind";
    ::unlink(link.c_str());
    ::rmdir(directory);
}

TEST(SimProcess, OnATtyWhoseOtherSideHangsUpItWaitsQuietlyAndStillStops) {
    int master = -1;
    int slave = -1;
    char slave_name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
    // Raw before the simulator opens it, so a request written early is not echoed by the tty.
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    ::close(slave);
    // Only the test holds the master: closing it must hang the line up for the simulator.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    testsupport::ChildProcess sim;
    ASSERT_TRUE(start_sim(sim, {"--device", slave_name}));
    ASSERT_EQ(sim.ReadLine(kWait), std::string(slave_name));
    EXPECT_EQ(type_code_exchange(master), std::string("\xFF\xFF\x00"
                                                      "71283500017905\x01",
                                                      18));

    ::close(master);  // the line is gone for good: the simulator sees a hang-up
    const double idle = cpu_seconds_in_an_idle_second(sim.Pid());
    EXPECT_GE(idle, 0.0) << "the simulator is gone";
    EXPECT_LT(idle, kIdleCpuSeconds) << "CPU seconds in one idle second";
    EXPECT_EQ(sim.Stop(kWait), 0);
}

// The simulator's output and exit status for a command line, stdout and stderr together.
std::pair<int, std::string> run_to_end(const std::string &arguments) {
    const std::string command = std::string(GKM72_BIN_DIR) + "/gkm724-sim " + arguments + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(SimProcess, RefusesBadCommandLinesAndUnusableDevicesWithAClearMessage) {
    struct Case {
        const char *arguments;
        int exit_code;
        const char *message;
    };
    const Case cases[] = {
        {"--frobnicate", 2, "gkm724-sim: unknown option --frobnicate (see --help)"},
        {"--garble 1.5", 2, "gkm724-sim: --garble: expected a share 0..1, not \"1.5\""},
        {"--type-code 0x10000", 2, "--type-code: expected 0..0xFFFF"},
        {"--date-time 31-02-25", 2, "--date-time: expected a date and time"},
        {"--delay", 2, "gkm724-sim: --delay needs a value"},
        {"--echo=yes", 2, "gkm724-sim: --echo takes no value"},
        {"--service-turnaround 11", 2, "--service-turnaround: expected seconds, 0..10"},
        // A refused password is not repeated in the message.
        {"--service-password 0123456789012345678901234567890123456789012345678901234567890123X", 2,
         "gkm724-sim: --service-password: expected 1..64 characters (see --help)"},
        {"--device /nonexistent/tty9", 1,
         "gkm724-sim: cannot open /nonexistent/tty9: No such file or directory"},
        {"--device /dev/null", 1, "gkm724-sim: not a usable tty: /dev/null"},
    };
    for (const Case &c : cases) {
        const auto [exit_code, output] = run_to_end(c.arguments);
        EXPECT_EQ(exit_code, c.exit_code) << c.arguments;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
    }
    const auto [exit_code, output] = run_to_end("--help");
    EXPECT_EQ(exit_code, 0);
    EXPECT_NE(output.find("--lowercase"), std::string::npos);
}

}  // namespace
