// The relay client against a scripted relay server on the loopback interface: what goes out,
// how each kind of reply comes back, and what happens when replies are late, broken or absent.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "link_test_support.h"
#include "tests/support/loopback.h"
#include "tests/support/relay_peer.h"

namespace {

using testsupport::RelayPacket;
using testsupport::RelayPeer;
using testsupport::UnusedLoopbackPort;

using Pieces = std::vector<RelayPeer::Piece>;

// The worked example: the type-code request to 0x28 from 0x71 with tag 0x35, and its answer.
const std::string kRequest = "2871350309";
const std::string kReply = "71283500017905";

class RelayClient : public CleanLinkState {
protected:
    void SetUp() override {
        CleanLinkState::SetUp();
        ScriptPopups(true);
        ClearPopupLog();
    }
    void TearDown() override {
        KVNet20_ZamZlacze();
        ClearPopupLog();
        CleanLinkState::TearDown();
    }

    // A relay link to `stub`, opened by the link set-up.
    static void Connect(const RelayPeer &stub, double timeOutMs = 500.0) {
        KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        link.TypLacza = PolaczeniePrzezKVNetTCP;
        std::strcpy(link.NazwaServeraKVNetTCP, "127.0.0.1");
        link.NrPortuTCP = stub.Port();
        link.TCPIP_TimeOut = timeOutMs;
        ASSERT_EQ(KVNet20_IniZlacze(0), 0);
        ASSERT_EQ(link.TCP_Polaczony, 1);
    }

    // Writes a frame as the frame code does (flushes, preamble, start byte, content, end byte);
    // the end byte's result.
    static int SendFrame(const std::string &content) {
        KVNet20_FlushOutQ();
        KVNet20_FlushInQ();
        KVNet20_ComWrtByte(0xFF);
        KVNet20_ComWrtByte(0xFF);
        KVNet20_ComWrtByte(0x00);
        KVNet20_ComWrt(content.data(), static_cast<int>(content.size()));
        return KVNet20_ComWrtByte(0x01);
    }

    // The valid part of the reply buffer.
    static std::string Reply() {
        const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        return std::string(link.TCP_BuforOdb, static_cast<std::size_t>(link.TCP_IleOdb));
    }

    static std::string Rebuilt(const std::string &content) { return '\0' + content + '\x01'; }
};

TEST_F(RelayClient, WorkedExampleTravelsWithoutPreambleAndComesBackAsFromTheLine) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('b', kReply)));
    Connect(stub);

    EXPECT_EQ(SendFrame(kRequest), 16);  // the rebuilt reply's length
    EXPECT_EQ(stub.Messages(1), std::vector<std::string>{"b000A" + kRequest});
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(Reply(), Rebuilt(kReply));
    EXPECT_EQ(KVNet20_StanLacza.TCP_PozycjaOdb, 0);
    EXPECT_EQ(KVNet20_StanLacza.TCP_TypOdpowiedzi, 'b');

    // Read back as the frame reader reads the serial line.
    EXPECT_EQ(KVNet20_ComRdByte(), 0x00);
    char text[16] = {};
    EXPECT_EQ(KVNet20_ComRd(text, 14), 14);
    EXPECT_EQ(std::string(text), kReply);
    EXPECT_EQ(KVNet20_ComRdByte(), 0x01);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
}

// TCP may deliver a reply in any pieces: they are gathered into the one reply, also under a
// TCP time-out far beyond what an int of milliseconds holds.
TEST_F(RelayClient, ReplyInPiecesIsGathered) {
    const std::string packet = RelayPacket('b', kReply);
    for (double timeOutMs : {500.0, 1e300}) {
        RelayPeer stub([&](int, const std::string &) {
            return Pieces{{packet.substr(0, 2)},
                          {packet.substr(2, 5), 30},
                          {packet.substr(7, 1), 30},
                          {packet.substr(8), 30}};
        });
        Connect(stub, timeOutMs);
        EXPECT_EQ(SendFrame(kRequest), 16) << timeOutMs;
        EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0) << timeOutMs;
        EXPECT_EQ(Reply(), Rebuilt(kReply)) << timeOutMs;
        KVNet20_ZamZlacze();
    }
}

// Reply cases, each after a good exchange whose reply is still in the buffer: nothing of that
// may pass as part of the new one.
struct ReplyCase {
    const char *name;
    std::string reply;  // what the relay sends
    int error;          // BladLacza after the exchange
    int length;         // TCP_IleOdb
    std::string start;  // the first bytes of the reply buffer; zeros follow
};

void PrintTo(const ReplyCase &c, std::ostream *out) {
    *out << c.name;
}

class RelayReplies : public RelayClient, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RelayReplies, LeaveTheirOwnOutcome) {
    const ReplyCase &c = GetParam();
    RelayPeer stub([&](int index, const std::string &) {
        return Pieces{{index == 0 ? RelayPacket('b', kReply) : c.reply}};
    });
    // A short time-out: the broken cases wait for it once.
    Connect(stub, 100.0);
    ASSERT_EQ(SendFrame(kRequest), 16);

    SendFrame(kRequest);
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    EXPECT_EQ(link.BladLacza, c.error);
    EXPECT_EQ(link.TCP_IleOdb, c.length);
    EXPECT_EQ(link.TCP_PozycjaOdb, 0);
    std::string expected = c.start;
    expected.resize(20, '\0');
    EXPECT_EQ(std::string(link.TCP_BuforOdb, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayReplies,
    ::testing::Values(
        ReplyCase{"relayError16", "c00040010", 16, 0, ""},
        ReplyCase{"relayErrorLowerCase", "c0004001a", 26, 0, ""},
        ReplyCase{"relayErrorWithMoreText", "c0008000Fline", 15, 0, ""},
        // Code 0 is no error: the command then finds no reply text.
        ReplyCase{"relayErrorZero", "c00040000", 0, 0, ""},
        // An error whose code cannot be read still means that no reply came.
        ReplyCase{"relayErrorUnreadable", "c0002AB", -99, 0, ""},
        ReplyCase{"emptyInstrumentReply", "b0000", 0, 2, std::string("\0\x01", 2)},
        // A letter the library does not know: left as it came, the error as the flush left it.
        ReplyCase{"otherLetter", "x0003abc", 0, 3, "xabc"},
        // Broken: the length is no number, or the announced bytes never all come.
        ReplyCase{"lengthNotHex", "b00G4712835", -99, 0, ""},
        ReplyCase{"cutShort", "b000E712835", -99, 0, ""},
        ReplyCase{"headerCutShort", "b00", -99, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// At most 1024 reply bytes are kept; the rest of the announced bytes is read and dropped, so
// the reply after it is read from its start.
TEST_F(RelayClient, OverlongReplyIsCutAt1024Bytes) {
    std::string longReply(1280, 'L');
    longReply[1023] = 'E';
    RelayPeer stub([&](int index, const std::string &) {
        return Pieces{{index == 0 ? RelayPacket('b', longReply) : RelayPacket('b', kReply)}};
    });
    Connect(stub);
    SendFrame(kRequest);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(Reply(), Rebuilt(longReply.substr(0, 1024)));

    EXPECT_EQ(SendFrame(kRequest), 16);
    EXPECT_EQ(Reply(), Rebuilt(kReply));
}

// The frame part stops at 1018 bytes; the message says so in its length digits.
TEST_F(RelayClient, OverlongFrameGoesOutCut) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('b', kReply)));
    Connect(stub);
    const std::string frame(1100, '7');
    SendFrame(frame);
    EXPECT_EQ(stub.Messages(1), std::vector<std::string>{"b03FA" + frame.substr(0, 1018)});
}

// No connection: nothing goes out, and there is no wait.
TEST_F(RelayClient, WithoutAConnectionNothingIsSent) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('b', kReply)));
    Connect(stub);
    KVNet20_StanLacza.TCP_Polaczony = 0;
    const double start = Timer();
    EXPECT_EQ(KVNet20_TCP_Client_WyslijDane(), -1);
    EXPECT_LT(Timer() - start, 1.5);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);

    KVNet20_StanLacza.TCP_Polaczony = 1;
    EXPECT_EQ(SendFrame("01"), 16);
    EXPECT_EQ(stub.Messages(1), std::vector<std::string>{"b000201"});
}

// The wait is 2 seconds whatever the TCP time-out says; then no reply is no reply. The wait
// sleeps: it takes next to no processor time.
TEST_F(RelayClient, SilentRelayEndsTheExchangeAfterTwoSeconds) {
    for (double timeOutMs : {500.0, 20000.0}) {
        RelayPeer stub(RelayPeer::Silent());
        Connect(stub, timeOutMs);
        const double start = Timer();
        const std::clock_t processorStart = std::clock();
        EXPECT_EQ(SendFrame(kRequest), 0);
        const double processorSeconds =
            static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
        const double waited = Timer() - start;
        EXPECT_GE(waited, 1.95) << timeOutMs;
        EXPECT_LT(waited, 10.0) << timeOutMs;  // bounds a hang; far below the 20 s time-out
        EXPECT_LT(processorSeconds, 0.5) << timeOutMs;
        EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
        EXPECT_EQ(KVNet20_StanLacza.TCP_IleOdb, 0);
        KVNet20_ZamZlacze();
    }
}

// A reply that comes after its exchange gave up is taken by the next exchange (whose tag check
// then refuses it); the next exchange's own reply, now behind, is dropped before the exchange
// after it, which gets its own reply again.
TEST_F(RelayClient, LateReplyDoesNotPushEveryLaterReplyOneBehind) {
    const auto answer = [](const std::string &message) {
        return RelayPacket('b', "R" + message.substr(5));
    };
    std::string firstMessage;
    RelayPeer stub([&](int index, const std::string &message) {
        if (index == 0) {
            firstMessage = message;
            return Pieces{};  // held back
        }
        if (index == 1) return Pieces{{answer(firstMessage) + answer(message)}};
        return Pieces{{answer(message)}};
    });
    Connect(stub);

    EXPECT_EQ(SendFrame("first"), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    SendFrame("second");
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(Reply(), Rebuilt("Rfirst"));
    SendFrame("third");
    EXPECT_EQ(Reply(), Rebuilt("Rthird"));
}

// A relay that goes away fails every exchange with -99, and once the loss is known without
// waiting for a reply that cannot come.
TEST_F(RelayClient, RelayThatHangsUpFailsTheExchanges) {
    RelayPeer stub([](int, const std::string &) { return Pieces{{"", 0, true}}; });
    Connect(stub);
    SendFrame(kRequest);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    ASSERT_TRUE(stub.ClientLeft());
    const double start = Timer();
    EXPECT_EQ(SendFrame(kRequest), 0);
    EXPECT_LT(Timer() - start, 1.9);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(stub.Messages().size(), 1u);
}

TEST_F(RelayClient, ClosingTheLinkHangsUp) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('b', kReply)));
    Connect(stub);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
    EXPECT_EQ(KVNet20_StanLacza.TCP_Polaczony, 0);
    EXPECT_TRUE(stub.ClientLeft());
    EXPECT_EQ(KVNet20_TCP_Client_WyslijDane(), -1);
    EXPECT_TRUE(PopupLog().empty());
}

TEST_F(RelayClient, UnreachableRelayIsReportedAndTheLinkStaysClosed) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    link.TypLacza = PolaczeniePrzezKVNetTCP;
    std::strcpy(link.NazwaServeraKVNetTCP, "127.0.0.1");
    link.NrPortuTCP = UnusedLoopbackPort();
    link.TCP_IleNad = 300;

    EXPECT_EQ(KVNet20_IniZlacze(0), -1);
    EXPECT_EQ(link.TCP_Polaczony, 0);
    EXPECT_EQ(link.TCP_IleNad, 5);
    ASSERT_EQ(PopupLog().size(), 1u);
    EXPECT_EQ(PopupLog()[0].title, "Wystapił błąd.");
    EXPECT_EQ(PopupLog()[0].text, "Brak połączenia ze serverem KVNet20.");
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
}

// Opening the link again replaces the connection instead of leaving the first one open.
TEST_F(RelayClient, ReopeningReplacesTheConnection) {
    RelayPeer stub(RelayPeer::Always(RelayPacket('b', kReply)));
    Connect(stub);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_TRUE(stub.ClientLeft());
    EXPECT_EQ(SendFrame(kRequest), 16);
}

// The relay hangs up (restarted, or the machine between went away): the loss is known once
// the connection's end is seen, a silent reopen reaches the same relay again, and exchanges
// work as before. A relay that is not there refuses the reopen without a message box.
TEST_F(RelayClient, LostRelayIsToldAndReopenedSilently) {
    RelayPeer stub([](int index, const std::string &) {
        return Pieces{{RelayPacket('b', kReply), 0, index == 0}};
    });
    Connect(stub);
    EXPECT_EQ(KVNet20_LinkLost(), 0);
    SendFrame(kRequest);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    ASSERT_TRUE(stub.ClientLeft());
    ProcessTCPEvents(200);  // the disconnection, as the event loop would deliver it
    EXPECT_EQ(KVNet20_LinkLost(), 1);
    EXPECT_EQ(KVNet20_StanLacza.TCP_Polaczony, 1);  // the set-up's flag stays as it was

    ASSERT_EQ(KVNet20_ReopenLink(), 0);
    EXPECT_EQ(KVNet20_LinkLost(), 0);
    SendFrame(kRequest);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(Reply(), Rebuilt(kReply));
    EXPECT_EQ(stub.Messages(2).size(), 2u);

    KVNet20_StanLacza.NrPortuTCP = UnusedLoopbackPort();
    const double start = Timer();
    EXPECT_EQ(KVNet20_ReopenLink(), -1);
    EXPECT_LT(Timer() - start, 3.5);
    EXPECT_EQ(KVNet20_LinkLost(), 1);
    EXPECT_TRUE(PopupLog().empty());
}

// The exchange finds the loss itself when nothing delivered the disconnection beforehand.
TEST_F(RelayClient, ExchangeOnAClosedConnectionMarksTheLinkLost) {
    RelayPeer stub([](int, const std::string &) { return Pieces{{"", 0, true}}; });
    Connect(stub);
    SendFrame(kRequest);
    ASSERT_TRUE(stub.ClientLeft());
    SendFrame(kRequest);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_LinkLost(), 1);
}

// A name that needs a lookup is resolved within the connection's bound; one that cannot be
// resolved fails it, with the reason.
TEST(RelayNameResolution, NameIsResolvedWithinTheBound) {
    unsigned handle = 0;
    const double start = Timer();
    EXPECT_EQ(
        ConnectToTCPServer(&handle, UnusedLoopbackPort(), "localhost", nullptr, nullptr, 1000),
        TCP_CONNECT_FAILED);
    EXPECT_LT(Timer() - start, 1.5);
    EXPECT_EQ(ConnectToTCPServer(&handle, 66, "no-such-host.invalid", nullptr, nullptr, 1000),
              TCP_CONNECT_FAILED);
    EXPECT_NE(std::string(GetTCPSystemErrorString()).find("resolved"), std::string::npos);
    EXPECT_LT(Timer() - start, 3.0);
}

}  // namespace
