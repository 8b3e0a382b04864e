// The far ends of the lines that the tests and benchmarks talk to, seen from the program's side
// of the line: the pseudo-terminal peer with what answers on it (a responder, another line,
// nobody) and its faults, the coordinator model behind it, and the relay peer, scripted or in
// front of another relay server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/raw_line.h"
#include "platform/unique_fd.h"
#include "tests/support/loopback.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulated_coordinator.h"

namespace {

using namespace std::chrono_literals;
using platform::detail::UniqueFd;
using testsupport::PtyPeer;
using testsupport::RawRelayClient;
using testsupport::RelayPacket;
using testsupport::RelayPeer;

// The worked example: the type-code request to the coordinator (40) from the program (113) with
// tag 0x35, and the coordinator's reply.
const std::string kTypeCodeRequest("\xFF\xFF\x00"
                                   "2871350309\x01",
                                   14);
const std::string kTypeCodeReply("\xFF\xFF\x00"
                                 "71283500017905\x01",
                                 18);

// The program's side of a line: the device opened raw, as the serial layer opens it.
class ProgramSide {
public:
    explicit ProgramSide(const std::string &path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_) platform::detail::MakeRawLine(fd_.get());
    }
    bool Ok() const { return static_cast<bool>(fd_); }
    void Send(const std::string &bytes) const {
        ASSERT_EQ(::write(fd_.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What comes back until `count` bytes came or the line stayed quiet for `quiet`.
    std::string Receive(std::size_t count, std::chrono::milliseconds quiet = 5s) const {
        std::string got;
        char chunk[256];
        pollfd readable{fd_.get(), POLLIN, 0};
        while (got.size() < count && ::poll(&readable, 1, static_cast<int>(quiet.count())) == 1) {
            const ssize_t read = ::read(fd_.get(), chunk, sizeof chunk);
            if (read <= 0) break;
            got.append(chunk, static_cast<std::size_t>(read));
        }
        return got;
    }
    // Whether the line has hung up: a read ends at once without a byte.
    bool HungUp() const {
        pollfd readable{fd_.get(), POLLIN, 0};
        char byte = 0;
        return ::poll(&readable, 1, 5000) == 1 && ::read(fd_.get(), &byte, 1) <= 0;
    }

private:
    UniqueFd fd_;
};

TEST(PtyPeer, AnswersEachPieceAndKeepsAllThatWasWrittenBeforeItIsAsked) {
    PtyPeer peer(PtyPeer::Echo);
    ASSERT_TRUE(peer.Ok());
    ProgramSide program(peer.Path());
    ASSERT_TRUE(program.Ok());
    program.Send("abc");
    EXPECT_EQ(program.Receive(3), "abc");
    program.Send(std::string("d\x01", 2));
    // No waiting for a count: what was written before the question is in the answer.
    EXPECT_EQ(peer.Received(), std::string("abcd\x01", 5));
    EXPECT_EQ(peer.RequestsSeen(), 1);
}

TEST(PtyPeer, PerFrameAnswersWholeFramesOnly) {
    PtyPeer peer(PtyPeer::PerFrame([](const std::string &frame) { return "<" + frame + ">"; }));
    ProgramSide program(peer.Path());
    program.Send(std::string("noise\0ab", 8));
    program.Send(std::string("c\x01trailing", 10));
    EXPECT_EQ(program.Receive(5), "<abc>");
    EXPECT_EQ(program.Receive(1, 200ms), "") << "bytes outside a frame are not answered";
}

// The program's line carried to another line, the far one held here as a pseudo-terminal of its
// own; when the far line goes, the program's line falls silent; and a responder can take over.
TEST(PtyPeer, ForwardsToAnotherLineUntilItGoesThenSomeoneElseCanAnswer) {
    testsupport::PseudoTerminal far;
    ASSERT_TRUE(far.Ok());
    far.ReleaseSlave();
    PtyPeer peer;
    ASSERT_TRUE(peer.ForwardTo(far.Name()));
    ProgramSide program(peer.Path());

    program.Send("request");
    EXPECT_EQ(far.Receive(7, 5s), "request");
    ASSERT_TRUE(far.Send("reply"));
    EXPECT_EQ(program.Receive(5), "reply");

    far.Close();
    program.Send("lost");
    EXPECT_EQ(program.Receive(1, 300ms), "");
    EXPECT_EQ(peer.Received(), "requestlost");

    peer.Answer(PtyPeer::Echo);
    program.Send("back");
    EXPECT_EQ(program.Receive(4), "back");
}

TEST(PtyPeer, SilenceAndNoiseAreFaultsOfTheLineItself) {
    PtyPeer peer(PtyPeer::Echo);
    ProgramSide program(peer.Path());
    peer.SetSilent(true);
    program.Send("unheard\x01");
    EXPECT_EQ(program.Receive(1, 300ms), "");
    EXPECT_EQ(peer.Received(), "unheard\x01") << "a silent line still takes what is sent";

    peer.SetSilent(false);
    peer.SetNoise(1.0);
    program.Send("x\x01");
    // 1 to 16 bytes of noise after the request, then its echo.
    const std::string got = program.Receive(18, 500ms);
    EXPECT_GE(got.size(), 3u);
    EXPECT_LE(got.size(), 18u);
    EXPECT_EQ(got.substr(got.size() - 2), "x\x01");
    EXPECT_EQ(peer.NoiseBursts(), 1);
}

TEST(PtyPeer, HangsUpAndComesBackOnTheSamePath) {
    testsupport::ScratchFolder folder;
    const std::string link = folder.Path("ttyUSB0").string();
    PtyPeer peer(PtyPeer::Echo, {.linkPath = link});
    ASSERT_TRUE(peer.Ok());
    EXPECT_EQ(peer.Path(), link);
    const std::string firstDevice = std::filesystem::read_symlink(link).string();
    ProgramSide before(link);
    ASSERT_TRUE(before.Ok());

    peer.HangUp();
    EXPECT_TRUE(before.HungUp());
    EXPECT_FALSE(std::filesystem::exists(link)) << "the device is gone, and its name with it";

    ASSERT_TRUE(peer.ComeBack());
    EXPECT_NE(std::filesystem::read_symlink(link).string(), firstDevice) << "a new device";
    ProgramSide after(link);
    ASSERT_TRUE(after.Ok());
    after.Send("again");
    EXPECT_EQ(after.Receive(5), "again");
}

TEST(SimulatedCoordinator, AnswersAsTheSimulatorAndCountsTheRequests) {
    testsupport::SimulatedCoordinator coordinator(gkm724sim::ResponderConfig{}, {.keepLog = true});
    ProgramSide program(coordinator.Path());
    program.Send(kTypeCodeRequest);
    EXPECT_EQ(program.Receive(kTypeCodeReply.size()), kTypeCodeReply);
    EXPECT_EQ(coordinator.Requests("03"), 1);
    EXPECT_EQ(coordinator.Requests("06"), 0);
    EXPECT_EQ(coordinator.Counters().answered, 1u);
    EXPECT_FALSE(coordinator.Log().empty());
}

// On the test's clock nothing happens between requests until the test moves it.
TEST(SimulatedCoordinator, OnTheTestsClockRecordsWaitOnlyWhenTheTestMovesIt) {
    gkm724sim::ResponderConfig config;
    config.coordinator.meterCount = 2;
    config.coordinator.recordsPerSecond = 1.0;
    testsupport::SimulatedCoordinator coordinator(config, {.clockSetByTest = true});
    ProgramSide program(coordinator.Path());
    std::this_thread::sleep_for(300ms);
    program.Send(kTypeCodeRequest);
    ASSERT_EQ(program.Receive(kTypeCodeReply.size()), kTypeCodeReply);
    EXPECT_EQ(coordinator.QueueCounts().produced, 0u);

    coordinator.SetClock(10.0);
    program.Send(kTypeCodeRequest);
    ASSERT_EQ(program.Receive(kTypeCodeReply.size()), kTypeCodeReply);
    EXPECT_GE(coordinator.QueueCounts().produced, 18u) << "two meters, ten seconds";
}

TEST(RelayPeer, AnswersAsItsScriptSaysInPiecesThenHangsUp) {
    RelayPeer relay([](int index, const std::string &) {
        if (index > 0) return std::vector<RelayPeer::Piece>{{"", 0, true}};
        return std::vector<RelayPeer::Piece>{{"b00", 0}, {"02ok", 50}};
    });
    ASSERT_GT(relay.Port(), 0);
    RawRelayClient client(relay.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Exchange(RelayPacket('b', "x")), "b0002ok");
    client.Send(RelayPacket('b', "yz"));
    EXPECT_TRUE(client.ClosedByRelay());
    EXPECT_TRUE(relay.ClientLeft());
    EXPECT_EQ(relay.Messages(2), (std::vector<std::string>{"b0001x", "b0002yz"}));
    EXPECT_EQ(relay.MessageCount(), 2);
}

// In front of another relay server: messages go through, whole replies come back, and when asked
// some come back with more bytes behind them than they announce.
TEST(RelayPeer, InFrontOfAServerCarriesMessagesAndOversizesReplies) {
    RelayPeer server(RelayPeer::Always(RelayPacket('b', "pong")));
    RelayPeer proxy(RelayPeer::InFrontOf{server.Port()});
    ASSERT_GT(proxy.Port(), 0);
    EXPECT_EQ(proxy.ServerPort(), server.Port());
    RawRelayClient client(proxy.Port());
    EXPECT_EQ(client.Exchange(RelayPacket('b', "ping")), "b0004pong");
    EXPECT_EQ(server.Messages(1), std::vector<std::string>{"b0004ping"});

    proxy.SetOversize(1.0);
    client.Send(RelayPacket('b', "ping"));
    // The reply and 1 to 64 bytes behind it, all that comes.
    std::string reply;
    char chunk[256];
    for (pollfd readable{client.Fd(), POLLIN, 0}; ::poll(&readable, 1, 500) == 1;) {
        const ssize_t read = ::read(client.Fd(), chunk, sizeof chunk);
        if (read <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(read));
    }
    EXPECT_EQ(reply.substr(0, 9), "b0004pong");
    EXPECT_GE(reply.size(), 10u);
    EXPECT_LE(reply.size(), 9u + 64u);
    EXPECT_EQ(proxy.OversizedReplies(), 1);
    EXPECT_EQ(proxy.RepliesPassed(), 2);
}

TEST(Loopback, AnUnusedPortRefusesConnections) {
    const int port = testsupport::UnusedLoopbackPort();
    ASSERT_GT(port, 0);
    EXPECT_FALSE(testsupport::ConnectToLoopback(port));
}

}  // namespace
