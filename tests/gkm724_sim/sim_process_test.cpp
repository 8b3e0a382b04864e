// The real gkm724-sim executable: on its own pseudo-terminal a reader opens the line through the
// symlink, gets answers, closes and reopens it, and a SIGTERM ends the simulator cleanly; on a
// given tty whose other side goes away it waits without burning a core.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/raw_line.h"
#include "platform/unique_fd.h"
#include "sim_test_support.h"
#include "tests/support/process_sample.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/simulator_process.h"
#include "tests/support/tool_process.h"

namespace {

using namespace std::chrono_literals;

// Generous: these bound a hang, they do not measure speed.
constexpr int kWaitMs = 10000;
constexpr std::chrono::milliseconds kWait{kWaitMs};
// Processor time that one idle second may cost: far from a core kept busy.
constexpr double kIdleCpuSeconds = 0.1;

// The simulator's executable with --quiet and `arguments` (its line reached at `link` when one
// is given); its stderr shows in ours.
bool StartSim(testsupport::SimulatorProcess &sim, std::vector<std::string> arguments,
              const std::string &link = {}) {
    arguments.push_back("--quiet");
    return sim.StartSimulator({.arguments = std::move(arguments), .link = link, .log = ""});
}

// The processor time a process uses in the next second; -1 when it cannot be read.
double CpuSecondsInAnIdleSecond(int pid) {
    const double before = testsupport::CpuSeconds(pid);
    std::this_thread::sleep_for(1s);
    const double after = testsupport::CpuSeconds(pid);
    return before < 0 || after < 0 ? -1.0 : after - before;
}

platform::detail::UniqueFd OpenRaw(const std::string &path) {
    platform::detail::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (fd) platform::detail::MakeRawLine(fd.get());
    return fd;
}

// Reads until `count` bytes arrived or the line stayed silent too long.
std::string ReadBytes(int fd, std::size_t count) {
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

std::string TypeCodeExchange(int fd) {
    const std::string request = std::string("\xFF\xFF\x00"
                                            "2871350309\x01",
                                            14);
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return "write failed";
    return ReadBytes(fd, 18);
}

TEST(SimProcess, AnswersOnItsPtyAcrossReopensAndRemovesItsLinkOnSigterm) {
    char directory[] = "/tmp/gkm724sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string link = std::string(directory) + "/line";
    const std::string expectedReply = std::string("\xFF\xFF\x00"
                                                  "71283500017905\x01",
                                                  18);

    testsupport::SimulatorProcess sim;
    ASSERT_TRUE(StartSim(sim, {}, link));
    const std::string first = sim.Device();
    ASSERT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;

    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), first);

    platform::detail::UniqueFd fd = OpenRaw(link);
    ASSERT_TRUE(fd) << std::strerror(errno);
    EXPECT_EQ(TypeCodeExchange(fd.get()), expectedReply);
    fd.reset();

    // With nobody on the line the simulator waits without burning a core.
    const double idle = CpuSecondsInAnIdleSecond(sim.Pid());
    EXPECT_GE(idle, 0.0) << "the simulator is gone";
    EXPECT_LT(idle, kIdleCpuSeconds) << "CPU seconds in one idle second";

    fd = OpenRaw(link);
    ASSERT_TRUE(fd) << std::strerror(errno);
    EXPECT_EQ(TypeCodeExchange(fd.get()), expectedReply);
    fd.reset();

    EXPECT_EQ(sim.Stop(kWait), 0);
    struct stat after {};
    EXPECT_NE(::lstat(link.c_str(), &after), 0) << "link left behind";
    ::unlink(link.c_str());
    ::rmdir(directory);
}

TEST(SimProcess, OnATtyWhoseOtherSideHangsUpItWaitsQuietlyAndStillStops) {
    // Raw before the simulator opens it, so a request written early is not echoed by the tty.
    testsupport::PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    // Only the test holds the master: closing it must hang the line up for the simulator.
    line.ReleaseSlave();

    testsupport::SimulatorProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--device", line.Name()}));
    ASSERT_EQ(sim.Line(), line.Name());
    EXPECT_EQ(TypeCodeExchange(line.MasterFd()), std::string("\xFF\xFF\x00"
                                                             "71283500017905\x01",
                                                             18));

    line.Close();  // the line is gone for good: the simulator sees a hang-up
    const double idle = CpuSecondsInAnIdleSecond(sim.Pid());
    EXPECT_GE(idle, 0.0) << "the simulator is gone";
    EXPECT_LT(idle, kIdleCpuSeconds) << "CPU seconds in one idle second";
    EXPECT_EQ(sim.Stop(kWait), 0);
}

// The simulator's output and exit status for a command line (words split at spaces), stdout and
// stderr together.
std::pair<int, std::string> RunToEnd(const std::string &arguments) {
    std::vector<std::string> words;
    std::istringstream in(arguments);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    testsupport::ToolProcess sim;
    if (!sim.StartTool("gkm724-sim", words)) return {-1, ""};
    std::string output = sim.ReadRest();
    const int exitCode = sim.WaitForExit();
    return {exitCode, output + sim.Stderr()};
}

TEST(SimProcess, RefusesBadCommandLinesAndUnusableDevicesWithAClearMessage) {
    struct Case {
        const char *arguments;
        int exitCode;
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
        const auto [exitCode, output] = RunToEnd(c.arguments);
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
    }
    const auto [exitCode, output] = RunToEnd("--help");
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(output.find("--lowercase"), std::string::npos);
}

}  // namespace
