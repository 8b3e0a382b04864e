// The program killed outright (SIGKILL: no shutdown, no chance to flush anything): every record
// the coordinator delivered before the kill is in its meter's file with all eight lines, and
// no line is cut; the configuration file is the old one or the new one, whole, never a piece.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/unique_fd.h"
#include "reliability_support.h"
#include "tests/support/pty_peer.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A configuration as the program writes it, with settings no default has.
std::string ConfigurationText(const std::string &date) {
    const std::string frame(55, '\xB0');
    return frame + "\n         Configuration file GKM72\n" + frame + "\ncreate date: \n# Date " +
           date +
           "\ncreate time: \n# Time 08:05:09\n\n"
           "Polling interval should be in the range of values: 0.2 - 50\n# PollingInterval 0.2\n\n"
           "Filename, where the data were recorded last\n"
           "# OutputDataFileLastName \"C:\\data\\run.txt\"\n\n"
           "Display range upper\n# DisplayRange_UpperValue 4321.0\n\n"
           "Display range lower\n# DisplayRange_LowerValue -12.5\n\n"
           "Time source. Possible values: PC, module\n# TimeSource module\n";
}

// Whether `text` is a whole configuration with the settings of ConfigurationText.
bool WholeConfiguration(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines.size() == 22 && text.back() == '\n' && lines[9] == "# PollingInterval 0.2" &&
           lines[12] == "# OutputDataFileLastName \"C:\\data\\run.txt\"" &&
           lines[15] == "# DisplayRange_UpperValue 4321.0" &&
           lines[18] == "# DisplayRange_LowerValue -12.5" && lines[21] == "# TimeSource module";
}

// The data lines of a file: every piece after a line feed.
std::size_t SplitDataLines(const std::string &bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

class Killed : public ReliabilityTest {};

TEST_F(Killed, EveryRecordDeliveredBeforeTheKillIsInItsFileWhole) {
    SimulatorProcess simulator;
    const std::string path =
        StartSimulator(simulator, "simulator", {"--meters", "5", "--rate", "2"});
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint64_t> meters = MetersOf("simulator");
    ASSERT_EQ(meters.size(), 5u);
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {path}));
    ASSERT_TRUE(WaitForRecords(program, meters, 6));
    program.Signal(SIGKILL);
    EXPECT_EQ(program.WaitForExit(), 128 + SIGKILL);
    simulator.Stop();

    const std::vector<SentRecord> sent = SentRecords({"simulator"});
    ExpectFilesMatch(meters, sent, true);
    std::size_t delivered = 0;
    std::size_t found = 0;
    std::size_t lines = 0;
    for (const std::uint64_t meter : meters) {
        delivered += DeliveredSinceFirst(FileOf(meter), OfMeter(sent, meter));
        found += RecordsInFile(meter);
        lines += SplitDataLines(ReadBytes(DataFolder() / DataFileName(meter)));
    }
    std::cout << "[figures] records delivered while recording, before the kill: " << delivered
              << "; records found whole after it: " << found << " (" << lines << " lines)\n";
}

// The exit writes the configuration; here its new file is a named pipe that nobody reads, so
// the program stops inside that write and is killed there.
TEST_F(Killed, AKillWhileTheConfigurationIsWrittenLeavesTheOldOne) {
    const std::string old = ConfigurationText("12-14-2024");
    std::ofstream(ConfigFile(), std::ios::binary) << old;
    testsupport::SilentLine silentLine;  // nobody answers: the program starts all the same
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, {.serialDevice = silentLine.Path(), .portWord = true}));
    ASSERT_TRUE(program.WaitUntilRunning());
    const std::filesystem::path newFile = ConfigFile().string() + ".new";
    ASSERT_EQ(::mkfifo(newFile.c_str(), 0644), 0);
    program.Signal(SIGTERM);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(program.Running())
        << "the program did not write its configuration through " << newFile;
    program.Signal(SIGKILL);
    program.WaitForExit();
    EXPECT_EQ(ReadBytes(ConfigFile()), old);
}

// Killed at the first sign of the configuration being written (a file of its folder opened,
// made or changed), a few times: what is left is the old file or the new one, whole.
TEST_F(Killed, AKillAtAnyMomentOfTheExitLeavesAWholeConfiguration) {
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        const std::string old = ConfigurationText("12-14-2024");
        std::ofstream(ConfigFile(), std::ios::binary) << old;
        std::filesystem::remove(ReportFile());
        testsupport::SilentLine silentLine;
        ProgramUnderTest program(Folder());
        ASSERT_TRUE(StartProgram(program, {.serialDevice = silentLine.Path(), .portWord = true}));
        ASSERT_TRUE(program.WaitUntilRunning());
        const platform::detail::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
        ASSERT_TRUE(watch);
        ASSERT_GE(::inotify_add_watch(watch.get(), ConfigFile().parent_path().c_str(),
                                      IN_OPEN | IN_CREATE | IN_MODIFY | IN_MOVED_TO),
                  0);
        program.Signal(SIGTERM);
        pollfd sign{watch.get(), POLLIN, 0};
        while (::poll(&sign, 1, 100) == 0 && program.Running()) {
        }
        ASSERT_TRUE(program.Running()) << "round " << round << ": ended without writing";
        // Each round lets the program get a little further after the first sign.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        program.Signal(SIGKILL);
        program.WaitForExit();
        const std::string left = ReadBytes(ConfigFile());
        EXPECT_TRUE(left == old || WholeConfiguration(left)) << "round " << round << ":\n" << left;
        std::cout << "[round " << round << "] " << (left == old ? "the old file" : "a new file")
                  << " after the kill\n";
    }
}

}  // namespace
}  // namespace reliability
