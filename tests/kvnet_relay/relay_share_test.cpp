// The real kvnet-relay sharing its line among clients of which some send frames that hold it:
// frames to an instrument that never answers, each worth a whole reply time-out. A station among
// them still gets every reply within its own wait (the library's is 2 s), and they still get
// theirs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "relay_test_frames.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_process.h"

namespace {

using relaytest::Framed;
using relaytest::kWait;
using relaytest::Packet;

using testsupport::PtyPeer;
using testsupport::RawRelayClient;
using testsupport::RelayProcess;
using namespace std::chrono_literals;

// The library gives up on a reply after this.
constexpr std::chrono::milliseconds kStationWait{2000};

// An instrument that never answers a frame that begins with "silent", and answers any other with
// "R" and the frame.
PtyPeer::FrameScript SilentToSome() {
    return [](const std::string &frame) {
        return frame.rfind("silent", 0) == 0 ? std::string() : Framed("R" + frame);
    };
}

// Clients from hosts of their own (127.0.0.10, .11, ...), each with `frames` silent frames sent
// at once.
std::vector<std::unique_ptr<RawRelayClient>> SilentClients(int port, int count, int frames) {
    std::vector<std::unique_ptr<RawRelayClient>> clients;
    for (int i = 0; i < count; ++i) {
        const std::string from = "127.0.0." + std::to_string(10 + i);
        clients.push_back(std::make_unique<RawRelayClient>(port, from.c_str()));
        std::string burst;
        for (int f = 0; f < frames; ++f)
            burst += Packet("silent" + std::to_string(f));
        clients.back()->Send(burst);
    }
    return clients;
}

struct SilentCase {
    const char *name;
    int silentClients;
    std::vector<std::string> arguments;
};

void PrintTo(const SilentCase &c, std::ostream *out) {
    *out << c.name;
}

class SilentFrames : public ::testing::TestWithParam<SilentCase> {};

// Once each silent client has had a frame go unanswered, a station's exchanges go first, and
// none of them waits for more than a silent frame's wait for a reply to begin. The silent
// clients are served too, after it.
TEST_P(SilentFrames, DoNotPushAStationPastItsWait) {
    PtyPeer instrument(PtyPeer::PerFrame(SilentToSome()));
    RelayProcess relay;
    const int port = relay.StartRelay(instrument.Path(), {.arguments = GetParam().arguments});
    ASSERT_NE(port, 0) << relay.Stderr();
    const auto silent = SilentClients(port, GetParam().silentClients, 20);
    for (const auto &client : silent)
        ASSERT_EQ(client->Reply(kWait), "c00040003");

    RawRelayClient station(port);
    for (int i = 0; i < 10; ++i) {
        station.Send(Packet("F" + std::to_string(i)));
        EXPECT_EQ(station.Reply(kStationWait), Packet("RF" + std::to_string(i))) << i;
    }
    for (const auto &client : silent)
        EXPECT_EQ(client->Reply(kWait), "c00040003");
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentFrames,
                         ::testing::Values(SilentCase{"twoWithTheDefaultTimeOut", 2, {}},
                                           // Seven and the station: every place the relay has.
                                           SilentCase{"seven", 7, {"--timeout", "400"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A reply time-out far beyond the station's own wait: a silent frame that held the line until
// its time-out would make the station miss its reply; it gives the line up instead.
TEST(RelayShare, ASilentFrameGivesTheLineUpToAStation) {
    PtyPeer instrument(PtyPeer::PerFrame(SilentToSome()));
    RelayProcess relay;
    const int port =
        relay.StartRelay(instrument.Path(), {.arguments = {"--timeout", "5000", "--verbose"}});
    ASSERT_NE(port, 0) << relay.Stderr();
    RawRelayClient station(port);
    ASSERT_EQ(station.Exchange(Packet("hello")), Packet("Rhello"));
    const auto silent = SilentClients(port, 1, 10);
    for (int i = 0; i < 5; ++i) {
        // The line is kept a moment for the station, then the silent frame takes it.
        std::this_thread::sleep_for(150ms);
        station.Send(Packet("F" + std::to_string(i)));
        EXPECT_EQ(station.Reply(kStationWait), Packet("RF" + std::to_string(i))) << i;
    }
    EXPECT_EQ(silent[0]->Reply(kWait), "c00040003");
    EXPECT_TRUE(relaytest::Has(relay.Stderr(), "the line is given up")) << relay.Stderr();
}

// Eight clients at once, one sending without pause frames that each hold the line for the whole
// reply time-out: the other seven still get every reply, each within about one of the flood's
// frames, not after the flood.
TEST(RelayShare, AFloodingClientGetsNoMoreOfTheLineThanTheOthers) {
    PtyPeer instrument(PtyPeer::PerFrame(SilentToSome()));
    RelayProcess relay;
    const int port = relay.StartRelay(instrument.Path(), {.arguments = {"--timeout", "100"}});
    ASSERT_NE(port, 0) << relay.Stderr();

    // Fifty frames of 100 ms each: five seconds of line for whoever is served in one go.
    const auto flooder = SilentClients(port, 1, 50);
    std::vector<std::unique_ptr<RawRelayClient>> others;
    for (int i = 0; i < 7; ++i) {
        const std::string from = "127.0.0." + std::to_string(20 + i);
        others.push_back(std::make_unique<RawRelayClient>(port, from.c_str()));
    }
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < others.size(); ++i)
            others[i]->Send(Packet("F" + std::to_string(round) + std::to_string(i)));
        for (std::size_t i = 0; i < others.size(); ++i) {
            EXPECT_EQ(others[i]->Reply(1500ms),
                      Packet("RF" + std::to_string(round) + std::to_string(i)))
                << "round " << round << ", client " << i;
        }
    }
    // The flooder is served too.
    EXPECT_EQ(flooder[0]->Reply(1500ms), "c00040003");
}

}  // namespace
