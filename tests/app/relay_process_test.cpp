// The real gkm72 reaching the coordinator through the TCP relay: kvnet-relay owns the serial line
// to gkm724-sim, the program's link configuration names the relay. Meters appear and are recorded
// as over the serial line, a relay that dies leaves the program running with failed ticks, and
// one started again on its port is reconnected by itself.
#include "app_test_support.h"
#include "meter_test_support.h"
#include "tests/support/relay_process.h"
#include "tests/support/test_certificates.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

class RelayProcess : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::filesystem::create_directories(DriveC("Gas data"));
        WriteBytes(DataFolder() / "GKM72.kfg",
                   "# PollingInterval 0.2\n"
                   "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n");
    }

    // The simulator on a pty, the relay on that pty; returns the relay's port (0 when either did
    // not come up).
    int StartLine(SimulatorProcess &simulator, testsupport::RelayProcess &relay) {
        if (!StartSimulator(simulator, {"--meters", "2", "--rate", "2", "--seed", "5"})) return 0;
        return relay.StartRelay(simulator.Line(), {.log = Scratch("relay.log").string()});
    }

    bool StartProgram(ProgramUnderTest &program, int relayPort) {
        Folder().WriteRelayLinkConfig(relayPort);
        // No port word: the link configuration decides, and it names the relay; headless, as
        // a station runs.
        return program.StartProgram({.arguments = {"--headless"}, .showAndRecordAfter = 5});
    }

    // The data files of the meters listed so far, once each holds `records` records.
    std::vector<std::filesystem::path> WaitForRecords(ProgramUnderTest &program, std::size_t files,
                                                      std::size_t records) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            std::vector<std::filesystem::path> found;
            for (const auto &entry : std::filesystem::directory_iterator(DriveC("Gas data"))) {
                if (SplitLines(ReadBytes(entry.path())).size() >= 1 + 8 * records) {
                    found.push_back(entry.path());
                }
            }
            if (found.size() >= files) {
                return found;
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

TEST_F(RelayProcess, MetersAreShownAndRecordedThroughTheRelayAndADeadRelayStopsNothing) {
    SimulatorProcess simulator;
    testsupport::RelayProcess relay;
    const int relayPort = StartLine(simulator, relay);
    ASSERT_GT(relayPort, 0) << ReadBytes(Scratch("relay.log"));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, relayPort));

    const std::vector<std::filesystem::path> files = WaitForRecords(program, 2, 4);
    ASSERT_EQ(files.size(), 2u) << ReadBytes(Scratch("gkm72.log")) << ReadBytes(Report());
    for (const auto &file : files) {
        const std::string text = ReadBytes(file);
        EXPECT_EQ(text.front(), '\n') << file;  // every line begins with its line feed
        EXPECT_EQ(apptest::RecordsInDataFile(text).size() * 8 + 1, SplitLines(text).size())
            << file << ": a record of fewer than eight lines";
    }

    // The relay dies: ticks fail from now on, the program stays up and ends cleanly.
    relay.Signal(SIGKILL);
    EXPECT_EQ(relay.WaitForExit(), 128 + SIGKILL);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(program.Running()) << ReadBytes(Scratch("gkm72.log"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << ReadBytes(Scratch("gkm72.log"));

    const std::vector<std::string> report = SplitLines(ReadBytes(Report()));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0], "running");
    EXPECT_EQ(SplitLines(ReadBytes(Report() + ".meters")).size(), 2u);
    // No popup: the relay's loss is a failed command, never a message.
    EXPECT_EQ(ReadBytes(Report()).find("popup"), std::string::npos) << ReadBytes(Report());
}

// The relay is restarted on its port: the program, whose connection the relay closed, sees
// the loss, connects again by itself within seconds and records on, no record twice. Then the
// coordinator falls silent behind the relay, and SIGTERM ends the headless run within a second
// although a poll waits for its reply.
TEST_F(RelayProcess, RestartedRelayIsReconnectedAndSigtermEndsASilentPollAtOnce) {
    WriteBytes(DataFolder() / "GKM72.kfg", "# PollingInterval 0.2\n"
                                           "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n"
                                           "# TimeSource module\n");
    SimulatorProcess simulator;
    testsupport::RelayProcess relay;
    ASSERT_GT(StartLine(simulator, relay), 0) << ReadBytes(Scratch("relay.log"));
    const std::string relayAddress = relay.Address();
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, relay.Port()));
    ASSERT_EQ(WaitForRecords(program, 2, 2).size(), 2u) << Log();

    relay.Signal(SIGKILL);
    relay.WaitForExit();
    ASSERT_TRUE(WaitForEvent("line lost", 3000ms)) << EventLog();
    testsupport::RelayProcess again;
    ASSERT_GT(again.StartRelay(simulator.Line(),
                               {.listen = relayAddress, .log = Scratch("relay.log").string()}),
              0)
        << ReadBytes(Scratch("relay.log"));
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForEvent("line restored", 8000ms)) << EventLog();
    EXPECT_LT(std::chrono::steady_clock::now() - back, 6500ms);
    std::vector<std::size_t> restored;
    for (const auto &entry : std::filesystem::directory_iterator(DriveC("Gas data"))) {
        restored.push_back(SplitLines(ReadBytes(entry.path())).size());
    }
    std::this_thread::sleep_for(1500ms);

    // A coordinator that stops answering: every request of a poll waits its two seconds.
    simulator.Signal(SIGSTOP);
    std::this_thread::sleep_for(1500ms);
    const auto asked = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);
    simulator.Signal(SIGCONT);

    const std::string events = EventLog();
    EXPECT_NE(events.find("line lost: the relay " + relayAddress), std::string::npos) << events;
    EXPECT_NE(events.find("line restored: the relay " + relayAddress), std::string::npos) << events;
    EXPECT_EQ(ReadBytes(Report()).find("popup"), std::string::npos) << ReadBytes(Report());
    std::size_t index = 0;
    for (const auto &entry : std::filesystem::directory_iterator(DriveC("Gas data"))) {
        const std::string text = ReadBytes(entry.path());
        ASSERT_LT(index, restored.size());
        EXPECT_GT(SplitLines(text).size(), restored[index++]) << entry.path();
        const std::vector<std::string> records = apptest::RecordsInDataFile(text);
        const auto key = [](const std::string &time) {
            return std::pair(std::stoi(time.substr(0, time.find('-'))),
                             time.substr(time.size() - 8));
        };
        for (std::size_t r = 1; r < records.size(); ++r) {
            EXPECT_LT(key(records[r - 1]), key(records[r])) << entry.path() << " record " << r;
        }
    }
}

// The relay in TLS with client certificates: the station's settings name its CA, certificate and
// key, the link configuration stays the plain one that names the relay, and the program polls
// and records as before. The station takes the records off the coordinator's queue, so its relay
// is not a read-only one. The settings survive the program's own rewrite of its station file.
TEST_F(RelayProcess, MetersAreRecordedThroughATlsRelayWithTheStationsCertificate) {
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make(Scratch("certificates"))) << certificates.Problem();
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "2", "--rate", "2", "--seed", "5"}));
    testsupport::RelayProcess relay;
    const int relayPort = relay.StartRelay(
        simulator.Line(),
        {.arguments = {"--tls-cert", certificates.server.certificate.string(), "--tls-key",
                       certificates.server.key.string(), "--tls-client-ca",
                       certificates.authority.certificate.string()},
         .log = Scratch("relay.log").string()});
    ASSERT_GT(relayPort, 0) << ReadBytes(Scratch("relay.log"));
    const std::filesystem::path station = DataFolder() / "GKM72 station.kfg";
    const std::string tlsLines =
        "# RelayTlsCaFile \"" + certificates.authority.certificate.string() + "\"\n" +
        "# RelayTlsCertFile \"" + certificates.client.certificate.string() + "\"\n" +
        "# RelayTlsKeyFile \"" + certificates.client.key.string() + "\"\n";
    WriteBytes(station, tlsLines);

    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartProgram(program, relayPort));
    const std::vector<std::filesystem::path> files = WaitForRecords(program, 2, 2);
    EXPECT_EQ(files.size(), 2u) << ReadBytes(Scratch("gkm72.log")) << ReadBytes(Report());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << ReadBytes(Scratch("gkm72.log"));

    const std::string relayLog = ReadBytes(Scratch("relay.log"));
    EXPECT_NE(relayLog.find("CN=gkm72 station"), std::string::npos) << relayLog;
    // Recording on is kept in the station file, which the program wrote whole again.
    const std::string written = ReadBytes(station);
    EXPECT_NE(written.find("# RecordingOn 1"), std::string::npos) << written;
    for (const std::string &line : SplitLines(tlsLines)) {
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    }
}

}  // namespace
