// The nine link operations on each link type.
#include <array>
#include <cstring>
#include <string>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace {

using testsupport::PtyPeer;

constexpr int kStaleError = 1234;  // a value no operation ever produces

using LinkOperations = CleanLinkState;

TEST_F(LinkOperations, ModemLinkMovesNothingAndLeavesTheErrorAlone) {
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezModem;
    KVNet20_StanLacza.BladLacza = kStaleError;

    EXPECT_EQ(KVNet20_ComWrt("ATZ\r", 4), 4);  // the full count, as if sent
    std::array<char, 8> buffer;
    buffer.fill('x');
    EXPECT_EQ(KVNet20_ComRd(buffer.data(), 5), 0);
    EXPECT_EQ(std::string(buffer.data(), 7), std::string("\0\0\0\0\0\0x", 7));
    buffer.fill('x');
    EXPECT_EQ(KVNet20_ComRdTerm(buffer.data(), 5, '\r'), 0);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 0);
    EXPECT_EQ(KVNet20_ComRdByte(), 0);
    EXPECT_EQ(KVNet20_FlushInQ(), 0);
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_GetInQLen(), 0);
    EXPECT_EQ(KVNet20_GetOutQLen(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, kStaleError);
}

// A link type the library does not know reaches nobody: every operation reports "no
// connection" and nothing is delivered.
TEST_F(LinkOperations, UnknownLinkTypeReportsNoConnection) {
    KVNet20_StanLacza.TypLacza = 7;
    KVNet20_StanLacza.BladLacza = 0;
    EXPECT_EQ(KVNet20_ComWrt("28", 2), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    KVNet20_StanLacza.BladLacza = 0;
    EXPECT_EQ(KVNet20_ComRdByte(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
}

// What ComRd leaves is always text: count + 1 bytes zeroed, whatever the link and even when
// nothing is read (the direct link here has no open port).
class ComRdOnEveryLinkType : public CleanLinkState,
                             public ::testing::WithParamInterface<unsigned char> {};

TEST_P(ComRdOnEveryLinkType, ZeroesCountPlusOneBytes) {
    KVNet20_StanLacza.TypLacza = GetParam();
    KVNet20_StanLacza.NrZlaczaRS = kMissingPort;
    std::array<char, 12> buffer;
    buffer.fill('x');
    EXPECT_LE(KVNet20_ComRd(buffer.data(), 10), 0);
    EXPECT_EQ(std::string(buffer.data(), 12), std::string(11, '\0') + "x");
}

INSTANTIATE_TEST_SUITE_P(LinkTypes, ComRdOnEveryLinkType,
                         ::testing::Values(PolaczenieBezposrednieRS, PolaczeniePrzezModem,
                                           PolaczeniePrzezKVNetTCP));

// On the direct link every operation is the port's own, and every one of them records the
// port's outcome, a success as 0 over an older error.
TEST_F(LinkOperations, DirectLinkCarriesBytesAndRecordsEachOutcome) {
    PtyPeer peer(PtyPeer::Echo);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.2);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    ASSERT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);

    KVNet20_StanLacza.BladLacza = kStaleError;
    EXPECT_EQ(KVNet20_ComWrt("28713503", 8), 8);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    std::array<char, 9> text{};
    EXPECT_EQ(KVNet20_ComRd(text.data(), 8), 8);
    EXPECT_STREQ(text.data(), "28713503");
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);

    // Nothing more comes: a read times out with -99, the result and the error agree.
    EXPECT_EQ(KVNet20_ComRdByte(), -99);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_ComRd(text.data(), 4), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_FlushInQ(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);

    EXPECT_EQ(KVNet20_ComWrtByte(0x00), 1);
    EXPECT_EQ(KVNet20_ComRdByte(), 0x00);
    EXPECT_EQ(KVNet20_ComWrt("ab;cd", 5), 5);
    std::array<char, 8> upToTerminator{};
    EXPECT_EQ(KVNet20_ComRdTerm(upToTerminator.data(), 7, ';'), 2);
    EXPECT_STREQ(upToTerminator.data(), "ab");
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);

    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
    // The port is closed now: the next operation records the port's refusal.
    KVNet20_FlushOutQ();
    EXPECT_LT(KVNet20_StanLacza.BladLacza, 0);
}

// On the direct link a frame's writes, from the output flush that begins it to its end byte,
// reach the line together with the end byte; anything that reads or asks about the line sends
// what is held first, and an output flush throws it away as it does the port's queue. The peer
// sees the same bytes in the same order as if each write had gone out at once.
TEST_F(LinkOperations, DirectLinkSendsAFrameWholeWithItsEndByte) {
    PtyPeer peer(PtyPeer::Silent);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.05);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    const std::size_t probe = peer.Received(5).size();

    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_FlushInQ(), 0);
    EXPECT_EQ(KVNet20_ComWrt("\xFF\xFF", 2), 2);
    EXPECT_EQ(KVNet20_ComWrtByte(0x00), 1);
    EXPECT_EQ(KVNet20_ComWrt("28713503", 8), 8);
    EXPECT_EQ(KVNet20_ComWrt("09", 2), 2);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    Delay(0.05);
    EXPECT_EQ(peer.Received().size(), probe) << "nothing of the frame before its end byte";
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 1);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    const std::string frame("\xFF\xFF\x00"
                            "2871350309"
                            "\x01",
                            14);
    EXPECT_EQ(peer.Received(probe + frame.size()).substr(probe), frame);

    // A look at the line in the middle of a frame (an echoing line's reads do that) sends what
    // is held; the rest of the frame follows with the end byte.
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_ComWrt("AB", 2), 2);
    EXPECT_EQ(KVNet20_GetInQLen(), 0);
    EXPECT_EQ(peer.Received(probe + frame.size() + 2).substr(probe + frame.size()), "AB");
    EXPECT_EQ(KVNet20_ComWrt("CD", 2), 2);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 1);
    EXPECT_EQ(peer.Received(probe + frame.size() + 5).substr(probe + frame.size()), "ABCD\x01");

    // An output flush discards what it holds; the frame after it goes out as written.
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_ComWrt("lost", 4), 4);
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_ComWrt("kept", 4), 4);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 1);
    const std::size_t before = probe + frame.size() + 5;
    EXPECT_EQ(peer.Received(before + 5).substr(before), "kept\x01");
}

// A frame that cannot be sent is reported at its end byte, where the command pattern looks: the
// held bytes never reached the line.
TEST_F(LinkOperations, DirectLinkReportsAHeldFrameThatCannotBeSentAtItsEndByte) {
    PtyPeer peer(PtyPeer::Silent);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.05);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_ComWrt("28713503", 8), 8);
    ASSERT_EQ(CloseCom(kPeerPort), 0);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_PORT_NOT_OPEN);
}

}  // namespace
