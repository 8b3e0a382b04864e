// Line health on a direct link: a device that vanishes (the other side of a pseudo-terminal
// closed, as a USB adapter that is pulled) is told from a quiet one, the echo probe refuses it,
// and a reopen from the same path finds the device that came back there.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace {

using testsupport::PtyPeer;

class LinkRecovery : public CleanLinkState {
protected:
    void SetUp() override {
        CleanLinkState::SetUp();
        ScriptPopups(true);
        ClearPopupLog();
        ConfigureDirectLink(0.2);
    }
    void TearDown() override {
        testsupport::UnmapSerialPort(kPeerPort);
        CleanLinkState::TearDown();
    }

    // A line on the port reached through a link of its own, which the peer points at one device
    // after another, as /dev/serial/by-id/ does for an adapter that is pulled and plugged in
    // again; nobody answers on it until the test says who does.
    PtyPeer &Line() {
        if (!peer_) {
            peer_.emplace(PtyPeer::Silent, testsupport::PeerOptions{.linkPath = link_.string()});
            peer_->BecomePort(kPeerPort);
        }
        return *peer_;
    }

private:
    const std::filesystem::path link_ =
        std::filesystem::temp_directory_path() / ("kvnet-line-" + std::to_string(::getpid()));
    std::optional<PtyPeer> peer_;
};

TEST_F(LinkRecovery, VanishedDeviceIsLostAndReopensFromTheSamePathOnceItIsBack) {
    PtyPeer &line = Line();
    ASSERT_TRUE(line.Ok());
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_LinkLost(), 0);

    // A quiet line is not a lost one.
    char reply[8] = {};
    KVNet20_ComRd(reply, 4);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_LinkLost(), 0);

    line.HangUp();                     // the device and its link go
    EXPECT_EQ(KVNet20_LinkLost(), 1);  // seen without an exchange
    const double start = Timer();
    KVNet20_ComRd(reply, 4);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_LINE_GONE);
    EXPECT_LT(Timer() - start, 0.15);  // no time-out spent on a line that is gone

    EXPECT_EQ(KVNet20_ReopenLink(), -1);
    EXPECT_EQ(KVNet20_LinkLost(), 1);

    // Another device comes on the same path, one that echoes.
    line.Answer(PtyPeer::Echo);
    ASSERT_TRUE(line.ComeBack());
    ASSERT_EQ(KVNet20_ReopenLink(), 0);
    EXPECT_EQ(KVNet20_LinkLost(), 0);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);  // the set-up ran again, echo probe and all
    EXPECT_TRUE(PopupLog().empty());
}

// The frame's bytes are held until its end byte, so the probe's write would not reach the
// port; a line that is gone must still fail it where the set-up checks, and so fail the set-up.
TEST_F(LinkRecovery, EchoProbeOnALineThatIsGoneCannotBeSent) {
    ASSERT_TRUE(Line().Ok());
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    Line().HangUp();
    EXPECT_EQ(KVNet20_SprawCzyJestEcho(), KVNet20_CmdSendFailed);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_LINE_GONE);
    // A command on it fails at its first write, as a frame that could not be sent.
    int typeCode = 0;
    EXPECT_EQ(KVNet20_PrzedstawSie(0x28, &typeCode), KVNet20_CmdSendFailed);
}

// The fault found in review: the probe's write was held, so a port whose writes fail (here its
// output is stopped, as a line held by flow control) passed the set-up as a port with a silent
// peer. The set-up must refuse it with the write's error.
TEST_F(LinkRecovery, SetUpRefusesAPortWhoseWritesFail) {
    // The line's own slave side, opened before the library's open (which keeps every later open
    // out).
    const int control = Line().SlaveFd();
    ASSERT_GE(control, 0);
    ASSERT_EQ(::tcflow(control, TCOOFF), 0);
    EXPECT_EQ(KVNet20_IniZlacze(0), -1);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_WRITE_TIMEOUT);
    ::tcflow(control, TCOON);
}

}  // namespace
