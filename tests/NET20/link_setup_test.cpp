// Opening and closing the link, the echo probe and the temporary time-outs.
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace {

using testsupport::PtyPeer;

// Built from a plain C string, so the length runs to the first zero byte; none of the five bytes
// is zero, and size() is 5.
const std::string kProbe = "\xFF\x55\x33\x0F\xFF";

using LinkSetUp = CleanLinkState;

// One kind of line: echoBefore is put into CzyJestEcho before the link opens, echoAfter is what
// must be there afterwards.
struct EchoCase {
    const char *line;
    PtyPeer::Responder responder;
    unsigned char echoBefore;
    unsigned char echoAfter;
};

void PrintTo(const EchoCase &c, std::ostream *out) {
    *out << c.line;
}

class EchoProbe : public CleanLinkState, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoProbe, OpeningADirectLinkProbesForAnEcho) {
    PtyPeer peer(GetParam().responder);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.1);
    // Planted before the open, so that a change is the probe's doing: the echoing line must turn 0
    // into 1, the silent one 1 into 0.
    KVNet20_StanLacza.CzyJestEcho = GetParam().echoBefore;

    EXPECT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, GetParam().echoAfter);
    EXPECT_EQ(peer.Received(kProbe.size()), kProbe);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
}

// The text in line also becomes the test's name, and GoogleTest takes only letters, digits and
// underscores there, hence names such as otherBytesFlagSet.
INSTANTIATE_TEST_SUITE_P(
    Lines, EchoProbe,
    ::testing::Values(EchoCase{"echoing", PtyPeer::Echo, 0, 1},
                      EchoCase{"silent", PtyPeer::Silent, 1, 0},
                      // Another answer proves nothing: the flag keeps its value either way.
                      EchoCase{"otherBytesFlagSet", PtyPeer::OtherBytes, 1, 1},
                      EchoCase{"otherBytesFlagClear", PtyPeer::OtherBytes, 0, 0}),
    [](const auto &info) { return std::string(info.param.line); });

TEST_F(LinkSetUp, ReadConfigOtherThanZeroOrOneOpensNothing) {
    PtyPeer peer(PtyPeer::Echo);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.1);

    // A refused argument gives 1, while a port that cannot be opened gives -1, so a caller can
    // tell the two apart.
    EXPECT_EQ(KVNet20_IniZlacze(2), 1);
    EXPECT_EQ(KVNet20_IniZlacze(-1), 1);
    // The port was never opened: operations on it fail, and the peer heard nothing.
    KVNet20_FlushInQ();
    EXPECT_LT(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(KVNet20_ZamZlacze(), -1);
    EXPECT_EQ(peer.Received(), "");
}

TEST_F(LinkSetUp, PortThatDoesNotExistFailsToOpen) {
    // The last argument lets this path replace a value the variable already has in the
    // environment.
    setenv(("KVNET_COM" + std::to_string(kMissingPort)).c_str(), "/nonexistent/kvnet-tty", 1);
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kMissingPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.1;
    EXPECT_EQ(KVNet20_IniZlacze(0), -1);
}

TEST_F(LinkSetUp, ModemLinkOpensAndClosesNothing) {
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezModem;
    // A port number that leads nowhere: the zeros below show that the modem link does not depend
    // on it.
    KVNet20_StanLacza.NrZlaczaRS = kMissingPort;
    EXPECT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
}

TEST_F(LinkSetUp, TimeOutMustBeAboveZero) {
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kPeerPort;
    // NaN is in the list because each ordered comparison with it is false: a check for "zero or
    // less" would let it through, a check for "not above zero" refuses it. No port is open here,
    // yet the result is 1 and not -1, so the value is judged before the port is.
    for (double refused : {0.0, -0.5, std::nan("")}) {
        EXPECT_EQ(KVNet20_ZmienCzasOczekiwania(refused), 1) << refused;
    }
}

TEST_F(LinkSetUp, TimeOutChangesOnlyOnAnOpenDirectLink) {
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kPeerPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.5;
    EXPECT_EQ(KVNet20_ZmienCzasOczekiwania(1.0), -1);  // no port open to take it
    EXPECT_EQ(KVNet20_PrzywrocCzasOczekiwania(), -1);

    KVNet20_StanLacza.TypLacza = PolaczeniePrzezModem;
    EXPECT_EQ(KVNet20_ZmienCzasOczekiwania(1.0), 0);  // nothing to time on a modem link
    EXPECT_EQ(KVNet20_PrzywrocCzasOczekiwania(), 0);
}

TEST_F(LinkSetUp, LongerTimeOutTakesEffectWithoutChangingTheSetting) {
    PtyPeer peer(PtyPeer::Silent);
    peer.BecomePort(kPeerPort);
    ConfigureDirectLink(0.05);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);

    ASSERT_EQ(KVNet20_ZmienCzasOczekiwania(0.6), 0);
    EXPECT_DOUBLE_EQ(KVNet20_StanLacza.CzasOczekiwaniaRS, 0.05);
    const double start = Timer();
    EXPECT_EQ(KVNet20_ComRdByte(), -99);
    // The bound lies between the two time-outs: a read still using 0.05 s would end far too early,
    // and one using 0.6 s has 0.1 s to spare.
    EXPECT_GE(Timer() - start, 0.5);  // the read waited the longer time-out

    EXPECT_EQ(KVNet20_PrzywrocCzasOczekiwania(), 0);
    EXPECT_DOUBLE_EQ(KVNet20_StanLacza.CzasOczekiwaniaRS, 0.05);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
}

}  // namespace
