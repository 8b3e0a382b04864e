// The real gkm724-sim executable: on its own pseudo-terminal a reader opens the line through the
// symlink, gets answers, closes and reopens it, and a SIGTERM ends the simulator cleanly; on a
// given tty whose other side goes away it waits without burning a core; a meter's scripted values
// come out in the records it serves, and scripts it cannot take end it before the line opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"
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

// The meter's short serial as the program shows it: the first eight digits of its serial number.
std::string ShortSerial(std::uint64_t serialNumber) {
    char text[9];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(serialNumber >> 32));
    return text;
}

// One record from the queue, or "" when none waits (or the exchange failed).
std::string FetchRecord(int fd) {
    const std::string request = simtest::LineFrame("28713582");
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return "";
    std::string reply;
    while (reply.empty() || reply.back() != '\x01') {
        const std::string byte = ReadBytes(fd, 1);
        if (byte.empty()) return "";
        reply += byte;
    }
    const std::string text = simtest::ReplyText(reply);
    return text.size() == 8 + 148 ? text.substr(8) : "";
}

TEST(SimProcess, ServesTheScriptedValuesOfAMeterNamedByItsShortSerial) {
    testsupport::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    testsupport::WriteBytes(folder.Path("co2.values"),
                            "# clean air, then a leak\n0 400\n1.5 6000\n");
    const auto meters = gkm724sim::MakeMeterIdentities(2, 7);
    const std::string argument =
        ShortSerial(meters[1].serialNumber) + "=" + folder.Path("co2.values").string();

    testsupport::SimulatorProcess sim;
    ASSERT_TRUE(
        StartSim(sim, {"--meters", "2", "--seed", "7", "--rate", "10", "--values", argument}));
    platform::detail::UniqueFd fd = OpenRaw(sim.Line());
    ASSERT_TRUE(fd) << std::strerror(errno);

    // The scripted meter's samples in the order it sent them, until it has held the new value
    // for a while; the other meter's, to see that it still drifts.
    std::vector<float> scripted;
    std::vector<float> other;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::count(scripted.begin(), scripted.end(), 6000.0f) < 40 &&
           std::chrono::steady_clock::now() < deadline) {
        const std::string record = FetchRecord(fd.get());
        if (record.empty()) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        const simtest::DecodedRecord r = simtest::DecodeRecord(record);
        auto &samples = r.serial == meters[1].serialNumber ? scripted : other;
        samples.insert(samples.end(), r.sampleValue, r.sampleValue + 8);
    }
    EXPECT_EQ(sim.Stop(kWait), 0);

    ASSERT_FALSE(scripted.empty());
    EXPECT_EQ(scripted.front(), 400.0f) << "before the step";
    const auto step = std::find(scripted.begin(), scripted.end(), 6000.0f);
    ASSERT_NE(step, scripted.end()) << "the value never crossed";
    EXPECT_TRUE(std::all_of(scripted.begin(), step, [](float v) { return v == 400.0f; }));
    EXPECT_TRUE(std::all_of(step, scripted.end(), [](float v) { return v == 6000.0f; }))
        << "the new value holds";
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(std::none_of(other.begin(), other.end(),
                             [](float v) { return v == 400.0f || v == 6000.0f; }));
}

TEST(SimProcess, RefusesValueScriptsItCannotTakeBeforeItOpensTheLine) {
    testsupport::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string good = folder.Path("good").string();
    testsupport::WriteBytes(good, "0 400\n");
    testsupport::WriteBytes(folder.Path("bad"), "0 400\n\n# then\n10 lots\n");
    testsupport::WriteBytes(folder.Path("back"), "0 400\n10 500\n5 600\n");
    struct Case {
        std::string argument;
        std::string message;
    };
    const Case cases[] = {
        {"3=" + good, "gkm724-sim: --values: no meter \"3\"; name one by its number, 1..2, or by "
                      "its short serial (see --help)"},
        {"0=" + good, "no meter \"0\""},
        {"FFFFFFFF=" + good, "no meter \"FFFFFFFF\""},
        {"1=" + folder.Path("missing").string(), "gkm724-sim: --values: cannot read " +
                                                     folder.Path("missing").string() +
                                                     ": No such file or directory (see --help)"},
        {"1=" + folder.Path().string(), ": Is a directory"},
        {"1=" + folder.Path("bad").string(),
         "gkm724-sim: --values: " + folder.Path("bad").string() +
             ":4: expected a value in ppm or nan, not \"lots\" (see --help)"},
        {"1=" + folder.Path("back").string(),
         folder.Path("back").string() + ":3: times must ascend, and 5 does not come after 10"},
        {"1", "gkm724-sim: --values: expected METER=FILE, not \"1\" (see --help)"},
        {"=" + good, "expected METER=FILE"},
    };
    for (const Case &c : cases) {
        testsupport::ToolProcess sim;
        ASSERT_TRUE(sim.StartTool("gkm724-sim", {"--meters", "2", "--values", c.argument}));
        const int exitCode = sim.WaitForExit(kWait);
        if (exitCode == -1) sim.Stop(kWait);
        EXPECT_EQ(exitCode, 2) << c.argument;
        EXPECT_EQ(sim.ReadRest(kWait), "") << c.argument << ": no line opened";
        EXPECT_NE(sim.Stderr().find(c.message), std::string::npos)
            << c.argument << ": " << sim.Stderr();
    }
}

}  // namespace
