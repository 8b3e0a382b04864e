// Serial line over pseudo-terminals: the test holds the master side as the peer, and the port
// under test opens the slave side through $KVNET_COM<n>.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One pseudo-terminal pair; port `port` names its slave side while the peer lives. The test
// holds only the master side, so closing it hangs the line up.
class PtyPeer : public testsupport::PseudoTerminal {
public:
    explicit PtyPeer(int port) : port_(port) {
        ReleaseSlave();
        testsupport::MapSerialPort(port, Name());
    }
    ~PtyPeer() { testsupport::UnmapSerialPort(port_); }

private:
    int port_;
};

using platform::detail::UniqueFd;

int Open(int port) {
    return OpenComConfig(port, "", 38400, PARITY_NONE, 8, 1, 1024, 1024);
}

// Bytes written by the peer reach the slave's queue a moment later; waits (sleeping) until the
// port counts `count` of them or two seconds passed.
int WaitForInQLen(int port, int count) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    int length = GetInQLen(port);
    while (length < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        length = GetInQLen(port);
    }
    return length;
}

class SerialTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override {
        ASSERT_TRUE(peer_.Ok());
        ASSERT_EQ(Open(kPort), RS232_OK);
    }
    void TearDown() override { CloseCom(kPort); }

    PtyPeer peer_{kPort};
};

struct ReadCase {
    const char *name;
    std::string sent;
    int asked;
    double timeout;
    int expectedCount;
    int expectedError;
};

TEST_F(SerialTest, ReadEndsAtItsCountOrAtTheTimeOut) {
    const ReadCase cases[] = {
        {"whole", "ABCDE", 5, 0.3, 5, RS232_OK},
        {"short", "abc", 10, 0.3, 3, RS232_TIMEOUT},
        {"nothing", "", 4, 0.3, 0, RS232_TIMEOUT},
        {"no wait", "xy", 4, 0.0, 2, RS232_TIMEOUT},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetComTime(kPort, c.timeout), RS232_OK);
        ASSERT_TRUE(peer_.Send(c.sent));
        ASSERT_EQ(WaitForInQLen(kPort, static_cast<int>(c.sent.size())),
                  static_cast<int>(c.sent.size()));
        std::vector<char> buffer(static_cast<std::size_t>(c.asked), '\0');
        const auto start = Clock::now();
        const int got = ComRd(kPort, buffer.data(), c.asked);
        const double elapsed = SecondsSince(start);
        EXPECT_EQ(got, c.expectedCount);
        EXPECT_EQ(GetRs232Err(), c.expectedError);
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(std::max(got, 0))), c.sent);
        if (c.expectedError == RS232_TIMEOUT) {
            EXPECT_GE(elapsed, c.timeout);
            EXPECT_LT(elapsed, 2 * c.timeout + 0.1);
        } else {
            EXPECT_LT(elapsed, c.timeout);
        }
    }
}

TEST_F(SerialTest, ReadCollectsBytesThatArriveInPieces) {
    ASSERT_EQ(SetComTime(kPort, 3.0), RS232_OK);
    std::thread late([this] {
        EXPECT_TRUE(peer_.Send("first-"));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_TRUE(peer_.Send("second"));
    });
    char buffer[12] = {};
    const int got = ComRd(kPort, buffer, 12);
    late.join();
    EXPECT_EQ(got, 12);
    EXPECT_EQ(GetRs232Err(), RS232_OK);
    EXPECT_EQ(std::string(buffer, 12), "first-second");
}

TEST_F(SerialTest, InputQueueCountsAndFlushClearsEveryByteNotYetRead) {
    ASSERT_EQ(SetComTime(kPort, 0.2), RS232_OK);
    ASSERT_TRUE(peer_.Send("xyz123"));
    ASSERT_EQ(WaitForInQLen(kPort, 6), 6);

    // A single-byte read may fetch more than the byte from the line; the rest still counts.
    EXPECT_EQ(ComRdByte(kPort), 'x');
    EXPECT_EQ(GetInQLen(kPort), 5);
    EXPECT_EQ(GetRs232Err(), RS232_OK);

    EXPECT_EQ(FlushInQ(kPort), RS232_OK);
    EXPECT_EQ(GetInQLen(kPort), 0);
    EXPECT_EQ(ComRdByte(kPort), RS232_TIMEOUT);
    EXPECT_EQ(GetRs232Err(), RS232_TIMEOUT);

    // The queue works on after the flush.
    ASSERT_TRUE(peer_.Send("Q"));
    EXPECT_EQ(ComRdByte(kPort), 'Q');
    EXPECT_EQ(GetRs232Err(), RS232_OK);
}

TEST_F(SerialTest, TerminatedReadStopsAtTheTerminatorOrTheCount) {
    ASSERT_EQ(SetComTime(kPort, 0.2), RS232_OK);
    ASSERT_TRUE(peer_.Send("12\r34\rabcdef"));
    char buffer[16] = {};

    EXPECT_EQ(ComRdTerm(kPort, buffer, 10, '\r'), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
    EXPECT_EQ(GetRs232Err(), RS232_OK);
    EXPECT_EQ(ComRdTerm(kPort, buffer, 10, '\r'), 2);
    EXPECT_EQ(std::string(buffer, 2), "34");

    EXPECT_EQ(ComRdTerm(kPort, buffer, 4, '\r'), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(GetRs232Err(), RS232_OK);

    // No terminator before the time-out: what came, and the time-out.
    EXPECT_EQ(ComRdTerm(kPort, buffer, 10, '\r'), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(GetRs232Err(), RS232_TIMEOUT);
}

TEST_F(SerialTest, WriteSendsEveryByteAndGivesUpAtTheTimeOut) {
    std::string message(3000, '\0');
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>(i * 7);
    }
    ASSERT_EQ(ComWrt(kPort, message.data(), static_cast<int>(message.size())), 3000);
    EXPECT_EQ(GetRs232Err(), RS232_OK);
    EXPECT_EQ(peer_.Receive(message.size()), message);
    EXPECT_EQ(ComWrtByte(kPort, 0x1FF), 1);
    EXPECT_EQ(peer_.Receive(1), "\xFF");
    EXPECT_GE(GetOutQLen(kPort), 0);
    EXPECT_EQ(GetRs232Err(), RS232_OK);

    // A peer that reads nothing: the line's buffers fill and the write ends at its time-out.
    ASSERT_EQ(SetComTime(kPort, 0.3), RS232_OK);
    const std::string flood(1 << 20, 'F');
    const auto start = Clock::now();
    const int written = ComWrt(kPort, flood.data(), static_cast<int>(flood.size()));
    const double elapsed = SecondsSince(start);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<int>(flood.size()));
    EXPECT_EQ(GetRs232Err(), RS232_WRITE_TIMEOUT);
    EXPECT_GE(elapsed, 0.3);
    EXPECT_LT(elapsed, 1.0);
}

// A vanished line (a USB adapter pulled, the simulator's pty gone) is an error of its own, not
// a time-out: whoever waits for the line to come back must tell it from a quiet peer.
TEST_F(SerialTest, PeerThatIsGoneEndsEveryOperationAtOnceAsLineGone) {
    ASSERT_EQ(SetComTime(kPort, 5.0), RS232_OK);
    EXPECT_EQ(CheckComLine(kPort), RS232_OK);
    peer_.Close();
    char buffer[8] = {};
    for (int read = 0; read < 2; ++read) {
        const auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        EXPECT_EQ(ComRd(kPort, buffer, 8), 0);
        EXPECT_EQ(GetRs232Err(), RS232_LINE_GONE);
        EXPECT_LT(SecondsSince(start), 1.0);
        EXPECT_LT(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC, 0.5);
        EXPECT_EQ(ComRdTerm(kPort, buffer, 8, '\n'), 0);
        EXPECT_EQ(GetRs232Err(), RS232_LINE_GONE);
        EXPECT_EQ(ComRdByte(kPort), RS232_LINE_GONE);
        EXPECT_LT(SecondsSince(start), 1.0);
    }
    EXPECT_LE(ComWrt(kPort, "x", 1), 0);
    EXPECT_EQ(GetRs232Err(), RS232_LINE_GONE);
    EXPECT_EQ(CheckComLine(kPort), RS232_LINE_GONE);
    EXPECT_EQ(CheckComLine(kPort + 1), RS232_PORT_NOT_OPEN);
}

TEST_F(SerialTest, PortHeldElsewhereIsBusy) {
    // Open here already, under its own number and under another naming the same line.
    EXPECT_EQ(Open(kPort), RS232_PORT_BUSY);
    EXPECT_EQ(GetRs232Err(), RS232_PORT_BUSY);
    EXPECT_EQ(OpenComConfig(kPort + 1, peer_.Name().c_str(), 38400, PARITY_NONE, 8, 1, 1024, 1024),
              RS232_PORT_BUSY);
    // The refused opens left the open port working.
    ASSERT_TRUE(peer_.Send("!"));
    EXPECT_EQ(ComRdByte(kPort), '!');
}

struct BadArgumentCase {
    const char *name;
    int port;
    long baud;
    int parity;
    int dataBits;
    int stopBits;
    int expected;
};

TEST(SerialErrors, RefusedOpensAndPortsNotOpen) {
    PtyPeer peer(11);
    ASSERT_TRUE(peer.Ok());
    ::setenv("KVNET_COM12", "/work/no/such/device", 1);
    ::setenv("KVNET_COM13", "/dev/null", 1);
    const BadArgumentCase cases[] = {
        {"port 0", 0, 38400, PARITY_NONE, 8, 1, RS232_BAD_PORT_NUMBER},
        {"port 100", 100, 38400, PARITY_NONE, 8, 1, RS232_BAD_PORT_NUMBER},
        {"odd baud", 11, 12345, PARITY_NONE, 8, 1, RS232_BAD_ARGUMENT},
        {"parity 3", 11, 38400, 3, 8, 1, RS232_BAD_ARGUMENT},
        {"9 data bits", 11, 38400, PARITY_NONE, 9, 1, RS232_BAD_ARGUMENT},
        {"3 stop bits", 11, 38400, PARITY_NONE, 8, 3, RS232_BAD_ARGUMENT},
        {"missing device", 12, 38400, PARITY_NONE, 8, 1, RS232_CANNOT_OPEN},
        {"not a serial line", 13, 38400, PARITY_NONE, 8, 1, RS232_CANNOT_OPEN},
    };
    for (const BadArgumentCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            OpenComConfig(c.port, nullptr, c.baud, c.parity, c.dataBits, c.stopBits, 1024, 1024),
            c.expected);
        EXPECT_EQ(GetRs232Err(), c.expected);
    }
    ::unsetenv("KVNET_COM12");
    ::unsetenv("KVNET_COM13");

    char byte = 0;
    EXPECT_EQ(ComRd(11, &byte, 1), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ComWrtByte(11, 'a'), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(GetInQLen(11), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(FlushOutQ(0), RS232_BAD_PORT_NUMBER);
    EXPECT_EQ(CloseCom(11), RS232_PORT_NOT_OPEN);

    // The settings that the refused opens carried did not stick to the port: it opens and works,
    // with other line settings too, and a bad time-out is refused.
    ASSERT_EQ(OpenComConfig(11, nullptr, 9600, PARITY_EVEN, 7, 2, 1024, 1024), RS232_OK);
    EXPECT_EQ(SetComTime(11, -1.0), RS232_BAD_ARGUMENT);
    EXPECT_EQ(ComWrt(11, "ok", 2), 2);
    EXPECT_EQ(peer.Receive(2), "ok");
    EXPECT_EQ(CloseCom(11), RS232_OK);
    EXPECT_EQ(GetRs232Err(), RS232_OK);
}

// A lock on the line taken outside the port: by another descriptor here, or by a child process
// that stands for another program.
TEST(SerialLocks, LineLockedByAnotherOpenIsBusyUntilReleased) {
    constexpr int kPort = 3;
    PtyPeer peer(kPort);
    ASSERT_TRUE(peer.Ok());
    EXPECT_EQ(GetPortAvailability(kPort), PORT_FREE);

    UniqueFd holder(::open(peer.Name().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(holder);
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(GetPortAvailability(kPort), PORT_BUSY);
    EXPECT_EQ(Open(kPort), RS232_PORT_BUSY);
    holder.reset();
    EXPECT_EQ(GetPortAvailability(kPort), PORT_FREE);

    UniqueFd toChildRead, toChildWrite, fromChildRead, fromChildWrite;
    ASSERT_TRUE(testsupport::MakePipe(toChildRead, toChildWrite));
    ASSERT_TRUE(testsupport::MakePipe(fromChildRead, fromChildWrite));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        toChildWrite.reset();
        fromChildRead.reset();
        const int fd = ::open(peer.Name().c_str(), O_RDWR | O_NOCTTY);
        const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'L' : 'E';
        (void)!::write(fromChildWrite.get(), &locked, 1);
        char release = 0;
        (void)!::read(toChildRead.get(), &release, 1);  // returns when the parent closes its end
        ::_exit(0);
    }
    toChildRead.reset();
    fromChildWrite.reset();
    char state = 0;
    ASSERT_EQ(::read(fromChildRead.get(), &state, 1), 1);
    ASSERT_EQ(state, 'L');
    EXPECT_EQ(GetPortAvailability(kPort), PORT_BUSY);
    EXPECT_EQ(Open(kPort), RS232_PORT_BUSY);

    toChildWrite.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fromChildRead.reset();

    ASSERT_EQ(Open(kPort), RS232_OK);
    EXPECT_EQ(GetPortAvailability(kPort), PORT_BUSY);
    EXPECT_EQ(CloseCom(kPort), RS232_OK);
    EXPECT_EQ(GetPortAvailability(kPort), PORT_FREE);
}

// The device a port number names, as the program tells the user about a port word: the
// configured one, else the machine's line n-1; and whether it is there, without opening it.
TEST(SerialDevices, APortNamesItsConfiguredDeviceOrTheMachinesLine) {
    ::unsetenv("KVNET_COM1");
    ::unsetenv("KVNET_COM99");
    EXPECT_EQ(ComPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevice(99), "/dev/ttyS98");
    EXPECT_EQ(ComPortDevice(0), "");
    EXPECT_EQ(ComPortDevice(100), "");
    EXPECT_FALSE(ComPortDeviceExists(0));

    ::setenv("KVNET_COM7", "", 1);  // set but empty: as if not set
    EXPECT_EQ(ComPortDevice(7), "/dev/ttyS6");
    ::setenv("KVNET_COM7", "/dev/null", 1);
    EXPECT_EQ(ComPortDevice(7), "/dev/null");
    EXPECT_TRUE(ComPortDeviceExists(7));
    ::setenv("KVNET_COM7", "/work/no/such/device", 1);
    EXPECT_FALSE(ComPortDeviceExists(7));
    ::unsetenv("KVNET_COM7");
}

TEST(SerialLocks, PortWithoutADeviceIsUnavailable) {
    ::setenv("KVNET_COM4", "/work/no/such/device", 1);
    EXPECT_EQ(GetPortAvailability(4), PORT_UNAVAILABLE);
    ::setenv("KVNET_COM4", "/dev/null", 1);
    EXPECT_EQ(GetPortAvailability(4), PORT_UNAVAILABLE);
    ::unsetenv("KVNET_COM4");
}

}  // namespace
