// Line health on a direct link: a device that vanishes (the other side of a pseudo-terminal
// closed, as a USB adapter that is pulled) is told from a quiet one, the echo probe refuses it,
// and a reopen from the same path finds the device that came back there.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "link_test_support.h"
#include "pty_peer.h"

namespace {

// A pseudo-terminal whose slave the library opens; the test closes the master side to make
// the device vanish.
class VanishingPty {
public:
    VanishingPty() {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            slaveName_ = name;
        }
    }
    ~VanishingPty() { Vanish(); }
    VanishingPty(const VanishingPty &) = delete;
    VanishingPty &operator=(const VanishingPty &) = delete;

    const std::string &SlaveName() const { return slaveName_; }
    void Vanish() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slaveName_;
};

class LinkRecovery : public CleanLinkState {
protected:
    void SetUp() override {
        CleanLinkState::SetUp();
        ScriptPopups(true);
        ClearPopupLog();
        ConfigureDirectLink(0.2);
    }
    void TearDown() override {
        SetComPortDevice(kPeerPort, nullptr);
        std::filesystem::remove(link_);
        CleanLinkState::TearDown();
    }

    // The configured path: a link that the test points at one device after another, as
    // /dev/serial/by-id/ does for an adapter that is pulled and plugged in again.
    void PointLinkAt(const std::string &device) {
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(device, link_);
        SetComPortDevice(kPeerPort, link_.c_str());
    }

    const std::filesystem::path link_ =
        std::filesystem::temp_directory_path() / ("kvnet-line-" + std::to_string(::getpid()));
};

TEST_F(LinkRecovery, VanishedDeviceIsLostAndReopensFromTheSamePathOnceItIsBack) {
    VanishingPty first;
    PointLinkAt(first.SlaveName());
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    EXPECT_EQ(KVNet20_LinkLost(), 0);

    // A quiet line is not a lost one.
    char reply[8] = {};
    KVNet20_ComRd(reply, 4);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_LinkLost(), 0);

    first.Vanish();
    EXPECT_EQ(KVNet20_LinkLost(), 1);  // seen without an exchange
    const double start = Timer();
    KVNet20_ComRd(reply, 4);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_LINE_GONE);
    EXPECT_LT(Timer() - start, 0.15);  // no time-out spent on a line that is gone

    std::filesystem::remove(link_);
    EXPECT_EQ(KVNet20_ReopenLink(), -1);
    EXPECT_EQ(KVNet20_LinkLost(), 1);

    PtyPeer second(PtyPeer::Echo);
    PointLinkAt(second.SlaveName());
    ASSERT_EQ(KVNet20_ReopenLink(), 0);
    EXPECT_EQ(KVNet20_LinkLost(), 0);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);  // the set-up ran again, echo probe and all
    EXPECT_TRUE(PopupLog().empty());
}

// The frame's bytes are held until its end byte, so the probe's write would not reach the
// port; a line that is gone must still fail it where the set-up checks, and so fail the set-up.
TEST_F(LinkRecovery, EchoProbeOnALineThatIsGoneCannotBeSent) {
    VanishingPty line;
    PointLinkAt(line.SlaveName());
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    line.Vanish();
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
    VanishingPty line;
    PointLinkAt(line.SlaveName());
    // Opened before the library's open, which keeps every later open out.
    const int control = ::open(line.SlaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(control, 0);
    ASSERT_EQ(::tcflow(control, TCOOFF), 0);
    EXPECT_EQ(KVNet20_IniZlacze(0), -1);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, RS232_WRITE_TIMEOUT);
    ::tcflow(control, TCOON);
    ::close(control);
}

}  // namespace
