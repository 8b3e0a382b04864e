// The real kvnet-relay between raw relay clients and an instrument on a pseudo-terminal that
// the test scripts: what goes on the line, what comes back, and how the relay treats line
// failures, bad clients and stop signals.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "relay_test_frames.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"

namespace {

using relaytest::Framed;
using relaytest::kWait;
using relaytest::Packet;

using testsupport::PtyPeer;
using testsupport::RawRelayClient;
using testsupport::RelayProcess;
using testsupport::ToolProcess;

const std::string kRequest = "2871350309";
const std::string kReply = "71283500017905";

// Answers the worked example's request with its reply, anything else with "R" and the frame.
std::string Answer(const std::string &frame) {
    return Framed(frame == kRequest ? kReply : "R" + frame);
}

// An instrument on a pseudo-terminal answering each frame as `script` says, and the real relay on
// its line, started with `options`.
struct RelayOnALine {
    explicit RelayOnALine(PtyPeer::FrameScript script = Answer,
                          const testsupport::RelayOptions &options = {})
        : instrument(PtyPeer::PerFrame(std::move(script))),
          port(relay.StartRelay(instrument.Path(), options)) {}

    PtyPeer instrument;
    RelayProcess relay;
    int port;  // the relay's; 0 when it did not come up
};

TEST(RelayProcess, CarriesAFrameToTheLineAndItsReplyBack) {
    RelayOnALine line;
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    ASSERT_TRUE(client.Connected());

    EXPECT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply));
    EXPECT_EQ(line.instrument.Received(), Framed(kRequest));
    // The longest frame and an empty one.
    const std::string longest(1018, '5');
    EXPECT_EQ(client.Exchange(Packet(longest)), Packet("R" + longest));
    EXPECT_EQ(client.Exchange(Packet("")), Packet("R"));
}

// Some radio modems return every byte sent: the echo of the request is not its reply.
TEST(RelayProcess, SkipsTheEchoOfTheRequest) {
    RelayOnALine line([](const std::string &frame) { return Framed(frame) + Answer(frame); });
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    EXPECT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply));
}

struct LineCase {
    const char *name;
    PtyPeer::FrameScript line;
    std::string reply;
};

void PrintTo(const LineCase &c, std::ostream *out) {
    *out << c.name;
}

class LineFailures : public ::testing::TestWithParam<LineCase> {};

// Each failure is answered with its error code, and the relay goes on serving.
TEST_P(LineFailures, AreAnsweredWithTheirCode) {
    bool failNext = true;
    RelayOnALine line(
        [&](const std::string &frame) {
            const bool fail = failNext;
            failNext = false;
            return fail ? GetParam().line(frame) : Answer(frame);
        },
        {.arguments = {"--timeout", "200"}});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    EXPECT_EQ(client.Exchange(Packet(kRequest)), GetParam().reply);
    EXPECT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFailures,
    ::testing::Values(
        LineCase{"silent", [](const std::string &) { return std::string(); }, "c00040003"},
        LineCase{"noiseOnly",
                 [](const std::string &) { return std::string("\xFF\xFF\x55\x33", 4); },
                 "c00040003"},
        LineCase{"noEndByte",
                 [](const std::string &) { return std::string("\xFF\xFF\x00", 3) + kReply; },
                 "c00040004"},
        LineCase{"tooLong", [](const std::string &) { return Framed(std::string(1025, 'L')); },
                 "c00040005"},
        LineCase{"longestReply", [](const std::string &) { return Framed(std::string(1024, 'L')); },
                 Packet(std::string(1024, 'L'))}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadMessage {
    const char *name;
    std::string bytes;
};

void PrintTo(const BadMessage &m, std::ostream *out) {
    *out << m.name;
}

class BadClients : public ::testing::TestWithParam<BadMessage> {};

// A client that breaks the protocol is disconnected; another client does not notice.
TEST_P(BadClients, AreDroppedWithoutDisturbingOthers) {
    RelayOnALine line;
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient good(line.port);
    RawRelayClient bad(line.port);
    ASSERT_EQ(good.Exchange(Packet(kRequest)), Packet(kReply));

    bad.Send(GetParam().bytes);
    EXPECT_TRUE(bad.ClosedByRelay());
    EXPECT_EQ(good.Exchange(Packet(kRequest)), Packet(kReply));
    // Nothing of the bad message reached the line.
    EXPECT_EQ(line.instrument.Received(), Framed(kRequest) + Framed(kRequest));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadClients,
    ::testing::Values(BadMessage{"unknownLetter", "x0000"}, BadMessage{"replyLetter", "c00040003"},
                      BadMessage{"badDigit", "b00G0"}, BadMessage{"blankInDigits", "b 001A"},
                      BadMessage{"lengthOver1018", "b03FB" + std::string(1019, '7')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RelayProcess, TakesANewClientAfterOneLeaves) {
    RelayOnALine line;
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    for (int round = 0; round < 3; ++round) {
        RawRelayClient client(line.port);
        EXPECT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply)) << round;
    }
}

// Exchanges of clients that send at the same time take turns on the line: each client gets the
// reply to its own frame.
TEST(RelayProcess, ClientsTakeTurnsOnTheLine) {
    RelayOnALine line;
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    std::vector<std::unique_ptr<RawRelayClient>> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(std::make_unique<RawRelayClient>(line.port));
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < clients.size(); ++i)
            clients[i]->Send(Packet("F" + std::to_string(i)));
        for (std::size_t i = 0; i < clients.size(); ++i) {
            EXPECT_EQ(clients[i]->Reply(), Packet("RF" + std::to_string(i))) << round;
        }
    }
}

// A line that goes away fails the exchanges with an error reply; the relay stays up and can
// still be stopped cleanly.
TEST(RelayProcess, LineThatGoesAwayIsReportedNotFatal) {
    RelayOnALine line(Answer, {.arguments = {"--timeout", "200"}});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    ASSERT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply));

    line.instrument.HangUp();
    const std::string first = client.Exchange(Packet(kRequest));
    EXPECT_TRUE(first == "c00040001" || first == "c00040002") << first;
    EXPECT_EQ(client.Exchange(Packet(kRequest)), "c00040001");
    line.relay.Signal(SIGTERM);
    EXPECT_EQ(line.relay.WaitForExit(kWait), 0);
}

class StopSignals : public ::testing::TestWithParam<int> {};

TEST_P(StopSignals, EndTheRelayCleanly) {
    RelayOnALine line;
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient client(line.port);
    ASSERT_EQ(client.Exchange(Packet(kRequest)), Packet(kReply));
    client.Send("b00");  // half a message waits
    line.relay.Signal(GetParam());
    EXPECT_EQ(line.relay.WaitForExit(kWait), 0);
    EXPECT_TRUE(client.ClosedByRelay());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGTERM, SIGINT));

TEST(RelayProcess, VerboseLogsOneLinePerExchange) {
    RelayOnALine line(
        [](const std::string &frame) { return frame == "quiet" ? "" : Answer(frame); },
        {.arguments = {"--verbose", "--timeout", "100"}});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    {
        RawRelayClient client(line.port);
        client.Exchange(Packet(kRequest));
        client.Exchange(Packet("quiet"));
        client.Exchange(Packet("abc"));
    }
    line.relay.Signal(SIGTERM);
    ASSERT_EQ(line.relay.WaitForExit(kWait), 0);
    const std::string log = line.relay.Stderr();
    std::vector<std::string> exchanges;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = log.substr(at, end - at);
        if (line.find(": frame ") != std::string::npos) exchanges.push_back(line);
    }
    ASSERT_EQ(exchanges.size(), 3u) << log;
    EXPECT_NE(exchanges[0].find("frame 10 bytes, reply 14 bytes"), std::string::npos)
        << exchanges[0];
    EXPECT_NE(exchanges[1].find("error 0003 (no reply)"), std::string::npos) << exchanges[1];
}

TEST(RelayCommandLine, HelpDocumentsTheErrorCodes) {
    ToolProcess relay;
    ASSERT_TRUE(relay.StartTool("kvnet-relay", {"--help"}));
    const std::string text = relay.ReadRest(kWait);
    EXPECT_EQ(relay.WaitForExit(kWait), 0);
    for (const char *code :
         {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "--listen", "--device",
          "--verbose", "--max-clients", "--max-per-address", "--idle-timeout"}) {
        EXPECT_NE(text.find(code), std::string::npos) << code;
    }
}

TEST(RelayCommandLine, RefusesBadArgumentsAndAMissingLine) {
    const std::vector<std::vector<std::string>> bad = {
        {},  // no device
        {"--device", "/dev/null", "--listen", "70000"},
        {"--device", "/dev/null", "--listen", "host:"},
        {"--device", "/dev/null", "--timeout", "0"},
        {"--device", "/dev/null", "--frobnicate"},
        {"--device"},
    };
    for (const auto &arguments : bad) {
        ToolProcess relay;
        ASSERT_TRUE(relay.StartTool("kvnet-relay", arguments));
        EXPECT_EQ(relay.WaitForExit(kWait), 2) << ::testing::PrintToString(arguments);
    }
    ToolProcess relay;
    ASSERT_TRUE(relay.StartTool("kvnet-relay", {"--device", "/nonexistent/tty", "--listen", "0"}));
    EXPECT_EQ(relay.WaitForExit(kWait), 1);
    EXPECT_NE(relay.Stderr().find("/nonexistent/tty"), std::string::npos);
}

}  // namespace
