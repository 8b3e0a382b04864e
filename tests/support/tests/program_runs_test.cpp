// The runners of the program under test and of the build's tools: what the program is given
// (with /bin/sh standing in for gkm72), what is read back from what it left, and the real
// simulator and relay started, found where they say they are, and stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_under_test.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"
#include "tests/support/tool_process.h"

namespace {

using testsupport::ProgramUnderTest;
using testsupport::ScratchFolder;

// A stand-in for gkm72: it tells its environment on stdout, says a line of its own and one of
// Qt's on stderr, reports that it runs, and ends on SIGTERM with exit code 0.
const char kStandIn[] = "env; echo 'gkm72: said this' >&2; echo 'qt.qpa.fonts: not ours' >&2; "
                        "trap 'exit 0' TERM; printf 'running\\n' > \"$GKM72_TEST_REPORT\"; "
                        "while :; do sleep 0.05; done";

bool HasLine(const std::string &text, const std::string &line) {
    const std::vector<std::string> lines = testsupport::SplitLines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ProgramUnderTest, GetsItsEnvironmentAndIsReadBackFromWhatItLeft) {
    ::setenv("KVNET_WINVER", "5.1", 1);
    ScratchFolder scratch;
    ProgramUnderTest program(scratch);
    ASSERT_TRUE(program.StartProgram({.arguments = {"-c", kStandIn},
                                      .ports = {{4, "/dev/null"}},
                                      .showAndRecordAfter = 2,
                                      .asanOptions = "verbosity=0",
                                      .executable = "/bin/sh"}));
    ::unsetenv("KVNET_WINVER");
    const double seconds = program.SecondsUntilRunning();
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(program.ReportLines(), std::vector<std::string>{"running"});
    EXPECT_EQ(program.Stop(), 0);

    const std::string environment = program.Output();
    EXPECT_TRUE(HasLine(environment, "KVNET_DRIVES=" + scratch.Drives().string())) << environment;
    EXPECT_TRUE(HasLine(environment, "KVNET_COM4=/dev/null")) << environment;
    EXPECT_TRUE(HasLine(environment, "QT_QPA_PLATFORM=offscreen")) << environment;
    EXPECT_TRUE(HasLine(environment, "GKM72_TEST_SHOW_AND_RECORD=2")) << environment;
    EXPECT_TRUE(HasLine(environment, "GKM72_TEST_REPORT=" + program.ReportPath().string()))
        << environment;
    EXPECT_EQ(environment.find("KVNET_WINVER="), std::string::npos) << "the default version";
    const std::size_t asan = environment.find("ASAN_OPTIONS=");
    ASSERT_NE(asan, std::string::npos);
    const std::string asanLine = environment.substr(asan, environment.find('\n', asan) - asan);
    EXPECT_TRUE(asanLine.ends_with("detect_leaks=0:verbosity=0")) << asanLine;
    EXPECT_EQ(program.Said(), std::vector<std::string>{"gkm72: said this"});
}

// What the report says comes from this run: one left by an earlier run is gone at the start.
TEST(ProgramUnderTest, AReportOfAnEarlierRunIsNotTakenForThisOne) {
    ScratchFolder scratch;
    ProgramUnderTest program(scratch);
    testsupport::WriteBytes(program.ReportPath(), "running\n");
    ASSERT_TRUE(program.StartProgram({.arguments = {"-c", "exit 3"}, .executable = "/bin/sh"}));
    EXPECT_FALSE(program.WaitUntilRunning());
    EXPECT_EQ(program.WaitForExit(), 3);
    EXPECT_TRUE(program.ReportLines().empty());
}

TEST(ToolProcess, KeepsWhatTheToolSaidInAFileOfItsOwn) {
    testsupport::ToolProcess tool;
    ASSERT_TRUE(tool.StartTool("/bin/sh", {"-c", "echo out; echo oops >&2"}));
    EXPECT_EQ(tool.ReadLine(), "out");
    EXPECT_EQ(tool.WaitForExit(), 0);
    EXPECT_EQ(tool.Stderr(), "oops\n");
}

// The real simulator on a pseudo-terminal reached through a link, the real relay on its line, and
// a relay client that gets the coordinator's answer through both.
TEST(BuildTools, TheSimulatorAndTheRelayComeUpWhereTheySayAndEndCleanly) {
    ScratchFolder scratch;
    testsupport::SimulatorProcess simulator;
    ASSERT_TRUE(simulator.StartSimulator({.link = scratch.Path("coordinator").string()}));
    EXPECT_EQ(simulator.Line(), scratch.Path("coordinator").string());
    EXPECT_EQ(simulator.Device().rfind("/dev/pts/", 0), 0u) << simulator.Device();
    EXPECT_EQ(std::filesystem::read_symlink(simulator.Line()).string(), simulator.Device());

    testsupport::RelayProcess relay;
    const int port = relay.StartRelay(simulator.Line());
    ASSERT_GT(port, 0) << relay.Stderr();
    EXPECT_EQ(relay.Port(), port);
    testsupport::RawRelayClient client(port);
    EXPECT_EQ(client.Exchange(testsupport::RelayPacket('b', "2871350309")),
              testsupport::RelayPacket('b', "71283500017905"));
    EXPECT_EQ(relay.Address(), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(relay.Stop(), 0);
    // Started again where it listened, as a relay restarted by its machine.
    testsupport::RelayProcess again;
    EXPECT_EQ(again.StartRelay(simulator.Line(), {.listen = relay.Address()}), port)
        << again.Stderr();
    EXPECT_EQ(again.Stop(), 0);
    // Its summary: no record was asked for, none delivered; every record made still waits
    // unless the full queue lost it.
    EXPECT_EQ(simulator.StopAndCountDelivered(), 0);
    const std::optional<testsupport::SimulatorRecords> records = simulator.StopAndReadRecords();
    ASSERT_TRUE(records.has_value()) << simulator.Stderr();
    EXPECT_EQ(records->delivered, 0);
    EXPECT_EQ(records->waiting + records->lostToAFullQueue, records->produced);
}

}  // namespace
