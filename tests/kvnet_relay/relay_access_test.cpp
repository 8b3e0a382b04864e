// The real kvnet-relay guarding its line: the networks it lets in, the warning of a relay open
// to the network, the audit trail, and what a read-only relay lets through.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "relay_test_frames.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"

namespace {

using relaytest::CommandFrame;
using relaytest::EchoingLine;
using relaytest::Framed;
using relaytest::Has;
using relaytest::kWait;
using relaytest::Packet;

using testsupport::PtyPeer;
using testsupport::RawRelayClient;
using testsupport::RelayProcess;

TEST(RelayAllow, ClientOutsideTheNetworksIsClosedAtOnceAndLogged) {
    EchoingLine line({"--allow", "10.0.0.0/8", "--allow", "fd00::/8"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    ASSERT_TRUE(client.Connected());
    client.Send(Packet("F1"));
    EXPECT_TRUE(client.ClosedByRelay());
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "refused 127.0.0.1:")) << log;
    EXPECT_TRUE(line.instrument.Received().empty());
}

TEST(RelayAllow, ClientInsideANetworkIsServed) {
    EchoingLine line({"--allow", "10.0.0.0/8", "--allow", "127.0.0.0/8"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    EXPECT_EQ(client.Exchange(Packet("F1")), Packet("RF1"));
}

TEST(RelayAllow, BadNetworkIsABadCommandLine) {
    testsupport::ToolProcess relay;
    ASSERT_TRUE(
        relay.StartTool("kvnet-relay", {"--device", "/dev/null", "--allow", "10.0.0.0/40"}));
    EXPECT_EQ(relay.WaitForExit(kWait), 2);
}

// Beyond loopback with nothing in front, the relay says what it exposes; --allow (or TLS)
// silences it, and so does loopback.
TEST(RelayAllow, OpenRelayIsWarnedAbout) {
    struct Case {
        std::string listen;
        std::vector<std::string> arguments;
        bool warned;
    };
    const Case cases[] = {
        {"0.0.0.0:0", {}, true},
        {"0.0.0.0:0", {"--allow", "192.168.0.0/16"}, false},
        {"127.0.0.1:0", {}, false},
    };
    for (const Case &c : cases) {
        EchoingLine line(c.arguments, c.listen);
        ASSERT_NE(line.port, 0) << line.relay.Stderr();
        const std::string log = line.Stop();
        EXPECT_EQ(Has(log, "warning:") && Has(log, "switch meters off"), c.warned)
            << c.listen << "\n"
            << log;
    }
}

TEST(RelayAudit, ConnectionsAndRefusalsAreAppendedToTheLog) {
    testsupport::ScratchFolder folder("gkm72-relay-audit");
    const auto log = folder.Path("audit.log");
    testsupport::WriteBytes(log, "an earlier run\n");
    EchoingLine line({"--log", log.string(), "--read-only"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    {
        RawRelayClient client(line.port);
        EXPECT_EQ(client.Exchange(Packet(CommandFrame(0x83, "0100"))), "c00040006");
    }
    const std::string stderrText = line.Stop();
    const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadBytes(log));
    ASSERT_EQ(lines.size(), 4u) << testsupport::ReadBytes(log);
    EXPECT_EQ(lines[0], "an earlier run");
    // Time-stamped: "2026-12-16T08:39:15.123Z kvnet-relay: ..."
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size() > 25 ? lines[i].substr(23, 15) : "", "Z kvnet-relay: ")
            << lines[i];
    }
    EXPECT_TRUE(Has(lines[1], "client 1 connected from 127.0.0.1:")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "frame refused (read-only, command 83")) << lines[2];
    EXPECT_TRUE(Has(lines[2], "127.0.0.1:")) << lines[2];
    EXPECT_TRUE(Has(lines[3], "left") && Has(lines[3], "connected 20") && Has(lines[3], " to 20"))
        << lines[3];
    EXPECT_FALSE(Has(stderrText, "connected from")) << stderrText;
}

TEST(RelayReadOnly, RefusesWhatChangesTheCoordinatorAndLetsReadsThrough) {
    EchoingLine line({"--read-only"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    const std::string queue = CommandFrame(0x81, "");
    const std::string identify = CommandFrame(0x03, "");
    EXPECT_EQ(client.Exchange(Packet(CommandFrame(0x83, "0100"))), "c00040006");
    EXPECT_EQ(client.Exchange(Packet(CommandFrame(0x82, ""))), "c00040006");  // the record fetch
    EXPECT_EQ(client.Exchange(Packet(std::string("\x31G0000FF\x88", 9))), "c00040006");
    EXPECT_EQ(client.Exchange(Packet(CommandFrame(0x0C, ""))), "c00040006");  // upgrade loader
    EXPECT_EQ(client.Exchange(Packet(queue)), Packet("R" + queue));
    EXPECT_EQ(client.Exchange(Packet(identify)), Packet("R" + identify));
    // Only what passed reached the line.
    EXPECT_EQ(line.instrument.Received(), Framed(queue) + Framed(identify));
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "command 83")) << log;
    EXPECT_TRUE(Has(log, "command 82")) << log;
    EXPECT_TRUE(Has(log, "not a command frame")) << log;
}

// An observer on a read-only relay sees how many records wait, but cannot take one from the
// station that records them: the coordinator hands each record out once.
TEST(RelayReadOnly, TakesNoRecordOffTheCoordinatorsQueue) {
    testsupport::SimulatorProcess simulator;
    ASSERT_TRUE(simulator.StartSimulator({.arguments = {"--meters", "2", "--always-full"}}));
    RelayProcess relay;
    const int port = relay.StartRelay(simulator.Line(), {.arguments = {"--read-only"}});
    ASSERT_NE(port, 0) << relay.Stderr();
    {
        RawRelayClient client(port);
        const std::string size = client.Exchange(Packet(CommandFrame(0x81)));
        EXPECT_EQ(size.substr(0, 1), "b") << size;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(client.Exchange(Packet(CommandFrame(0x82))), "c00040006") << i;
    }
    relay.Stop();
    const std::optional<testsupport::SimulatorRecords> records = simulator.StopAndReadRecords();
    ASSERT_TRUE(records.has_value()) << simulator.Stderr();
    EXPECT_EQ(records->delivered, 0) << simulator.Stderr();
}

}  // namespace
