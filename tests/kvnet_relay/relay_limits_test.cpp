// The real kvnet-relay against clients that would hold its places: messages begun and never
// finished, connections that say nothing, more connections than it takes in all or from one
// address. Each is answered or closed, and logged, and no station is locked out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "relay_test_frames.h"
#include "tests/support/relay_client.h"

namespace {

using relaytest::EchoingLine;
using relaytest::Has;
using relaytest::kWait;
using relaytest::Packet;

using testsupport::RawRelayClient;
using namespace std::chrono_literals;

constexpr char kNoRoom[] = "c00040007";

std::size_t Count(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A client on a host of its own (127.0.0.<last>), served once, so that the relay has taken it.
std::unique_ptr<RawRelayClient> ServedClient(int port, int last) {
    const std::string from = "127.0.0." + std::to_string(last);
    auto client = std::make_unique<RawRelayClient>(port, from.c_str());
    EXPECT_EQ(client->Exchange(Packet("in")), Packet("Rin")) << from;
    return client;
}

// Eight clients from eight hosts send half a header each and nothing more: every place of a relay
// with its defaults. A station that comes meanwhile is told at once that there is no room; the
// eight are closed 2 s after their half message, and the station is served when it tries again.
TEST(RelayLimits, StalledMessagesAreClosedAndLockNoStationOut) {
    EchoingLine line({});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    std::vector<std::unique_ptr<RawRelayClient>> stalled;
    for (int i = 0; i < 8; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i);
        stalled.push_back(std::make_unique<RawRelayClient>(line.port, from.c_str()));
        ASSERT_TRUE(stalled.back()->Connected());
        stalled.back()->Send("b00");
    }
    const auto stalledAt = std::chrono::steady_clock::now();
    {
        RawRelayClient station(line.port);
        ASSERT_TRUE(station.Connected());
        EXPECT_EQ(station.Reply(1000ms), kNoRoom);
        EXPECT_TRUE(station.ClosedByRelay(1000ms));
    }
    for (const auto &client : stalled)
        EXPECT_TRUE(client->ClosedByRelay(kWait));
    EXPECT_GE(std::chrono::steady_clock::now() - stalledAt, 1900ms);

    RawRelayClient station(line.port);
    EXPECT_EQ(station.Exchange(Packet("F1")), Packet("RF1"));
    const std::string log = line.Stop();
    EXPECT_EQ(Count(log, "left (message not complete within 2 s)"), 8u) << log;
    EXPECT_TRUE(Has(log, "refused 127.0.0.1:") && Has(log, "(--max-clients)")) << log;
    EXPECT_EQ(line.instrument.Received(), relaytest::Framed("F1"));
}

struct LimitCase {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<int> admitted;  // the last number of each admitted client's host
    int refused;                // of the client turned away
    int elsewhere;              // of a client that still comes in
    const char *logged;
};

void PrintTo(const LimitCase &c, std::ostream *out) {
    *out << c.name;
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

// One client too many is answered "no room" and closed, and logged; a client that is within the
// limits still comes in, once a place is free when the limit is the whole relay's.
TEST_P(Limits, TurnAwayOneClientTooMany) {
    const LimitCase &c = GetParam();
    EchoingLine line(c.arguments);
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    std::vector<std::unique_ptr<RawRelayClient>> admitted;
    for (const int last : c.admitted)
        admitted.push_back(ServedClient(line.port, last));
    const std::string from = "127.0.0." + std::to_string(c.refused);
    RawRelayClient refused(line.port, from.c_str());
    EXPECT_EQ(refused.Reply(1000ms), kNoRoom);
    EXPECT_TRUE(refused.ClosedByRelay(1000ms));

    // A client the relay sends away itself: its place is free once it is closed.
    admitted.front()->Send("x");
    ASSERT_TRUE(admitted.front()->ClosedByRelay());
    ServedClient(line.port, c.elsewhere);
    for (std::size_t i = 1; i < admitted.size(); ++i)
        EXPECT_EQ(admitted[i]->Exchange(Packet("on")), Packet("Ron")) << i;
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "refused " + from + ":") && Has(log, c.logged)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    ::testing::Values(LimitCase{"inAll", {"--max-clients", "3"}, {2, 3, 4}, 5, 5, "--max-clients"},
                      LimitCase{"perAddress",
                                {"--max-per-address", "2"},
                                {2, 2, 3},
                                2,
                                2,
                                "2 clients connected from 127.0.0.2"},
                      // Four from one host by default, and eight in all.
                      LimitCase{"defaultPerAddress", {}, {2, 2, 2, 2}, 2, 3, "--max-per-address"}),
    [](const auto &info) { return std::string(info.param.name); });

// Far more connections at once than a listen queue holds: each is taken, answered and closed at
// once, none waits in the queue, and the client inside goes on being served.
TEST(RelayLimits, EverySurplusConnectionIsAnsweredAndClosedAtOnce) {
    EchoingLine line({"--max-clients", "1"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    const auto inside = ServedClient(line.port, 1);
    std::vector<std::unique_ptr<RawRelayClient>> surplus;
    for (int i = 0; i < 200; ++i) {
        surplus.push_back(std::make_unique<RawRelayClient>(line.port));
        ASSERT_TRUE(surplus.back()->Connected()) << i;
    }
    for (std::size_t i = 0; i < surplus.size(); ++i) {
        ASSERT_EQ(surplus[i]->Reply(2000ms), kNoRoom) << i;
        EXPECT_TRUE(surplus[i]->ClosedByRelay(2000ms)) << i;
    }
    EXPECT_EQ(inside->Exchange(Packet("on")), Packet("Ron"));
    EXPECT_EQ(Count(line.Stop(), "(--max-clients)"), 200u);
}

// A connection with nothing to say is closed after --idle-timeout; one that goes on exchanging,
// or that is between its message and its reply, is not.
TEST(RelayLimits, IdleConnectionIsClosedAfterTheIdleTimeOut) {
    EchoingLine line({"--idle-timeout", "1"});
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    const auto idle = ServedClient(line.port, 2);
    const auto busy = ServedClient(line.port, 3);
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(busy->Exchange(Packet("on")), Packet("Ron")) << i;
    }
    EXPECT_TRUE(idle->ClosedByRelay(0ms));
    EXPECT_FALSE(busy->ClosedByRelay(0ms));
    const std::string log = line.Stop();
    EXPECT_EQ(Count(log, "left (idle for 1 s)"), 1u) << log;
}

TEST(RelayLimits, BadLimitsAreABadCommandLine) {
    for (const auto &arguments : std::vector<std::vector<std::string>>{
             {"--max-clients", "0"},
             {"--max-clients", "501"},
             {"--max-per-address", "0"},
             {"--idle-timeout", "-1"},
             {"--idle-timeout", "5m"},
         }) {
        std::vector<std::string> full = {"--device", "/dev/null"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        testsupport::ToolProcess relay;
        ASSERT_TRUE(relay.StartTool("kvnet-relay", full));
        EXPECT_EQ(relay.WaitForExit(kWait), 2) << ::testing::PrintToString(arguments);
    }
}

}  // namespace
