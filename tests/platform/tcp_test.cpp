// TCP client against listening sockets on the loopback interface that the tests open themselves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_hooks.h"
#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "test_names.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using Fd = platform::detail::UniqueFd;

// A listening socket on a loopback address (127.0.0.1 unless told), on `port` or, for 0, an
// ephemeral one; Port() is 0 when it could not be had.
class Listener {
public:
    explicit Listener(int backlog = 4) : Listener("127.0.0.1", 0, backlog) {}
    Listener(const char *numeric, int port, int backlog = 4) {
        socklen_t length = 0;
        sockaddr_storage address = platformtest::SocketAddress(numeric, port, length);
        fd_.reset(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::bind(fd_.get(), reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            ::listen(fd_.get(), backlog) == 0 &&
            ::getsockname(fd_.get(), reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            port_ = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        }
    }
    int Port() const { return port_; }
    void Close() { fd_.reset(); }

    // The next connection, waiting at most two seconds.
    ::Fd Accept() const {
        pollfd watch{fd_.get(), POLLIN, 0};
        if (::poll(&watch, 1, 2000) != 1) {
            return ::Fd();
        }
        return ::Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    ::Fd fd_;
    int port_ = 0;
};

void SendAll(const Fd &peer, std::string_view bytes) {
    ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// What the callback saw, and what it is to do.
struct Recorder {
    std::vector<std::pair<unsigned, int>> events;  // (handle, event)
    std::string received;
    bool readData = true;
    bool nestProcessing = false;
    int depth = 0;
    int deepest = 0;
};

int RecordingCallback(unsigned handle, int event, int, void *data) {
    auto &recorder = *static_cast<Recorder *>(data);
    ++recorder.depth;
    recorder.deepest = std::max(recorder.deepest, recorder.depth);
    recorder.events.emplace_back(handle, event);
    if (event == TCP_DATAREADY && recorder.readData) {
        char chunk[256];
        const int got = ClientTCPRead(handle, chunk, sizeof chunk, 100);
        if (got > 0) {
            recorder.received.append(chunk, static_cast<std::size_t>(got));
        }
    }
    if (recorder.nestProcessing) {
        ProcessTCPEvents(0);
    }
    --recorder.depth;
    return 0;
}

int CountOf(const Recorder &recorder, int event) {
    int count = 0;
    for (const auto &[handle, seen] : recorder.events) {
        count += seen == event ? 1 : 0;
    }
    return count;
}

// Processes events until `done` or two seconds passed.
template <typename Done>
void ProcessUntil(Done done) {
    const auto start = Clock::now();
    while (!done() && SecondsSince(start) < 2.0) {
        ProcessTCPEvents(50);
    }
}

std::vector<std::pair<int, bool>> hookCalls;
void RecordingHook(int fd, bool open) {
    hookCalls.emplace_back(fd, open);
}

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(listener_.Port(), 0);
        ASSERT_EQ(ConnectToTCPServer(&handle_, listener_.Port(), "127.0.0.1", RecordingCallback,
                                     &recorder_, 2000),
                  TCP_OK);
        peer_ = listener_.Accept();
        ASSERT_GE(peer_.get(), 0);
    }
    void TearDown() override { DisconnectFromTCPServer(handle_); }

    Listener listener_;
    Recorder recorder_;
    unsigned handle_ = 0;
    Fd peer_;
};

TEST_F(TcpTest, CallbackReadsTheDataInsideProcessTCPEvents) {
    SendAll(peer_, "hello");
    ProcessUntil([&] { return recorder_.received.size() >= 5; });
    EXPECT_EQ(recorder_.received, "hello");
    ASSERT_FALSE(recorder_.events.empty());
    EXPECT_EQ(recorder_.events.front(), std::make_pair(handle_, static_cast<int>(TCP_DATAREADY)));

    // Both directions work on the same connection.
    EXPECT_EQ(ClientTCPWrite(handle_, "reply", 5, 500), 5);
    char back[8] = {};
    EXPECT_EQ(::recv(peer_.get(), back, sizeof back, 0), 5);
    EXPECT_EQ(std::string(back, 5), "reply");
}

TEST_F(TcpTest, UnreadDataIsAnnouncedOncePerDispatchWithoutReentry) {
    recorder_.readData = false;
    recorder_.nestProcessing = true;
    SendAll(peer_, "x");
    ProcessUntil([&] { return !recorder_.events.empty(); });
    // Announced once, though the callback left it unread and processed events itself.
    EXPECT_EQ(recorder_.events.size(), 1u);
    EXPECT_EQ(recorder_.deepest, 1);
    // Level-triggered: announced again on the next round, and still there to read.
    ProcessTCPEvents(0);
    EXPECT_EQ(recorder_.events.size(), 2u);
    char byte = 0;
    EXPECT_EQ(ClientTCPRead(handle_, &byte, 1, 100), 1);
    EXPECT_EQ(byte, 'x');
}

TEST_F(TcpTest, ReadReturnsWhatArrivedOrTimesOut) {
    char buffer[100] = {};
    auto start = Clock::now();
    EXPECT_EQ(ClientTCPRead(handle_, buffer, sizeof buffer, 200), TCP_TIMEOUT);
    EXPECT_GE(SecondsSince(start), 0.2);
    EXPECT_LT(SecondsSince(start), 1.0);

    SendAll(peer_, "abc");
    start = Clock::now();
    EXPECT_EQ(ClientTCPRead(handle_, buffer, sizeof buffer, 2000), 3);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(TcpTest, WriteToAPeerThatReadsNothingEndsAtItsTimeOut) {
    // More than the socket buffers of both ends hold.
    const std::string flood(16 << 20, 'F');
    const auto start = Clock::now();
    const int written = ClientTCPWrite(handle_, flood.data(), static_cast<int>(flood.size()), 300);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(flood.size()));
    EXPECT_GE(SecondsSince(start), 0.3);
    EXPECT_LT(SecondsSince(start), 1.5);
}

TEST_F(TcpTest, PeerThatClosesGivesOneDisconnectAfterItsLastData) {
    SendAll(peer_, "last words");
    peer_.reset();
    ProcessUntil([&] { return CountOf(recorder_, TCP_DISCONNECT) > 0; });
    for (int round = 0; round < 3; ++round) {
        ProcessTCPEvents(20);
    }
    EXPECT_EQ(recorder_.received, "last words");
    EXPECT_EQ(CountOf(recorder_, TCP_DISCONNECT), 1);
    EXPECT_EQ(recorder_.events.back().second, TCP_DISCONNECT);

    // No longer watched: waiting for events sleeps instead of returning at once.
    const auto start = Clock::now();
    ProcessTCPEvents(100);
    EXPECT_GE(SecondsSince(start), 0.09);

    // The handle stays valid until the program lets it go.
    char byte = 0;
    EXPECT_EQ(ClientTCPRead(handle_, &byte, 1, 100), TCP_CONNECTION_CLOSED);
    EXPECT_EQ(DisconnectFromTCPServer(handle_), TCP_OK);
    EXPECT_EQ(ClientTCPRead(handle_, &byte, 1, 100), TCP_BAD_HANDLE);
    EXPECT_EQ(ClientTCPWrite(handle_, &byte, 1, 100), TCP_BAD_HANDLE);
    EXPECT_EQ(DisconnectFromTCPServer(handle_), TCP_BAD_HANDLE);
}

TEST(TcpHook, HookSeesEachWatchedSocketOpenAndCloseOnceAndDispatchesIt) {
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    hookCalls.clear();
    platform::detail::SetTcpSocketHook(RecordingHook);

    Recorder recorder;
    unsigned handle = 0;
    ASSERT_EQ(ConnectToTCPServer(&handle, listener.Port(), "localhost", RecordingCallback,
                                 &recorder, 2000),
              TCP_OK);
    Fd peer = listener.Accept();
    ASSERT_EQ(hookCalls.size(), 1u);
    const int fd = hookCalls[0].first;
    EXPECT_TRUE(hookCalls[0].second);

    SendAll(peer, "via gui");
    pollfd watch{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 2000), 1);
    platform::detail::DispatchTcpSocket(fd);
    EXPECT_EQ(recorder.received, "via gui");

    peer.reset();
    ASSERT_EQ(::poll(&watch, 1, 2000), 1);
    platform::detail::DispatchTcpSocket(fd);
    EXPECT_EQ(CountOf(recorder, TCP_DISCONNECT), 1);
    EXPECT_EQ(DisconnectFromTCPServer(handle), TCP_OK);
    const std::vector<std::pair<int, bool>> expected{{fd, true}, {fd, false}};
    EXPECT_EQ(hookCalls, expected);

    // A connection without a callback has nothing to dispatch and is not watched.
    unsigned silent = 0;
    ASSERT_EQ(ConnectToTCPServer(&silent, listener.Port(), "127.0.0.1", nullptr, nullptr, 2000),
              TCP_OK);
    EXPECT_EQ(hookCalls.size(), 2u);
    EXPECT_EQ(DisconnectFromTCPServer(silent), TCP_OK);
    platform::detail::SetTcpSocketHook(nullptr);
}

TEST(TcpConnect, RefusedConnectionFailsWithoutWaitingOutItsTimeOut) {
    Listener gone;
    const int port = gone.Port();
    ASSERT_NE(port, 0);
    gone.Close();
    unsigned handle = 0;
    const auto start = Clock::now();
    EXPECT_EQ(ConnectToTCPServer(&handle, port, "127.0.0.1", RecordingCallback, nullptr, 3000),
              TCP_CONNECT_FAILED);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(ConnectToTCPServer(&handle, 0, "127.0.0.1", nullptr, nullptr, 500),
              TCP_CONNECT_FAILED);
}

bool Ipv6LoopbackWorks() {
    return Listener("::1", 0).Port() != 0;
}

TEST(TcpConnect, ServerThatDoesNotAnswerTimesOut) {
    const platformtest::UnansweringListener full("127.0.0.1", 0);
    if (full.Port() == 0) {
        GTEST_SKIP() << "this system answers every handshake; no unanswered server to test";
    }
    unsigned handle = 0;
    const auto start = Clock::now();
    EXPECT_EQ(ConnectToTCPServer(&handle, full.Port(), "127.0.0.1", nullptr, nullptr, 300),
              TCP_TIMEOUT);
    EXPECT_GE(SecondsSince(start), 0.3);
    EXPECT_LT(SecondsSince(start), 1.5);
}

// A relay named by a host name is reached on whichever of the name's addresses it listens on,
// each tried in turn within the connection's time-out: one refused (a relay on 127.0.0.1 only,
// the name ::1 first, as Debian's "localhost"), or one that never answers. When none takes the
// connection, the reason is the last address's.
TEST(TcpConnect, EveryAddressOfTheNameIsTriedInTurnWithinTheTimeOut) {
    const bool ipv6 = Ipv6LoopbackWorks();
    const struct {
        const char *name;
        const char *host;
        const char *listensOn;  // nullptr: nothing listens
        bool firstSilent;
        int result;
        const char *reason;  // when it fails
    } cases[] = {
        {"::1 refused, 127.0.0.1 listens", "relay.v6-first.test", "127.0.0.1", false, TCP_OK, ""},
        {"127.0.0.1 refused, ::1 listens", "relay.v4-first.test", "::1", false, TCP_OK, ""},
        {"first silent, 127.0.0.1 listens", "relay.silent-first.test", "127.0.0.1", true, TCP_OK,
         ""},
        {"both refused", "relay.v6-first.test", nullptr, false, TCP_CONNECT_FAILED,
         "Connection refused"},
        {"first silent, then refused", "relay.silent-first.test", nullptr, true, TCP_CONNECT_FAILED,
         "Connection refused"},
    };
    constexpr int kTimeOutMs = 2000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!ipv6 && std::string(c.host).find("v4-first") != std::string::npos) {
            std::printf("skipped \"%s\": this system has no IPv6 loopback\n", c.name);
            continue;
        }
        const int port = Listener().Port();  // free on 127.0.0.1 a moment ago
        ASSERT_NE(port, 0);
        std::optional<Listener> relay;
        if (c.listensOn != nullptr) {
            relay.emplace(c.listensOn, port);
            ASSERT_EQ(relay->Port(), port);
        }
        std::optional<platformtest::UnansweringListener> silent;
        if (c.firstSilent && silent.emplace(platformtest::kSilentAddress, port).Port() != port) {
            GTEST_SKIP() << "this system answers every handshake; no silent address to test";
        }
        unsigned handle = 0;
        const auto start = Clock::now();
        EXPECT_EQ(ConnectToTCPServer(&handle, port, c.host, nullptr, nullptr, kTimeOutMs), c.result)
            << GetTCPSystemErrorString();
        EXPECT_LT(SecondsSince(start), kTimeOutMs / 1000.0 + 0.5);
        if (c.result == TCP_OK) {
            EXPECT_TRUE(relay->Accept()) << "the connection went elsewhere";
            DisconnectFromTCPServer(handle);
        } else {
            EXPECT_STREQ(GetTCPSystemErrorString(), c.reason);
        }
    }
}

// The station's key for a TLS relay is held to the rule the MQTT password file is held to: one
// that its group or everyone may read is refused with the reason, and never shown to a server.
TEST(TcpTls, AClientKeyOthersMayReadIsRefusedWithTheReason) {
    testsupport::ScratchFolder folder("gkm72-tcp-tls");
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make(folder.Path("certificates"))) << certificates.Problem();
    const std::string ca = certificates.authority.certificate.string();
    const std::string certificate = certificates.client.certificate.string();
    const std::string key = certificates.client.key.string();
    using std::filesystem::perms;
    const struct {
        perms mode;
        int result;
        std::string why;
    } cases[] = {
        // A private key goes on to the handshake, which this listener never answers.
        {perms::owner_read | perms::owner_write, TCP_TIMEOUT, "no TLS handshake in time"},
        {perms::owner_read | perms::group_read, TCP_CONNECT_FAILED,
         "the client key \"" + key +
             "\" can be read or written by others than its owner: make it private (chmod 600)"},
        {perms::owner_read | perms::others_write, TCP_CONNECT_FAILED, "make it private"},
    };
    Listener relay;
    ASSERT_NE(relay.Port(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::filesystem::permissions(key, c.mode);
        const TcpTlsSettings settings{ca.c_str(), certificate.c_str(), key.c_str()};
        unsigned handle = 0;
        EXPECT_EQ(ConnectToTCPServerTls(&handle, relay.Port(), "127.0.0.1", &settings, nullptr,
                                        nullptr, 500),
                  c.result);
        EXPECT_NE(std::string(GetTCPSystemErrorString()).find(c.why), std::string::npos)
            << GetTCPSystemErrorString();
    }
}

}  // namespace
