// The raw line of the tools and the test peers: a line left cooked, or with a bit of the old
// settings kept (parity, two stop bits, hardware flow control), would change or hold back bytes
// of a frame; a read of the wrong kind would block the relay's loop or read 0 for a live line.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/raw_line.h"
#include "platform/unique_fd.h"

namespace {

using platform::detail::RawRead;
using platform::detail::UniqueFd;

// A cooked terminal with every setting that would spoil a frame: echo, line editing, signals,
// CR/LF translation, software flow control, 7 bits with parity, two stop bits, RTS/CTS.
termios Cooked() {
    termios settings{};
    settings.c_iflag = ICRNL | IXON | ISTRIP | INPCK;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    settings.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    settings.c_cc[VMIN] = 5;
    settings.c_cc[VTIME] = 3;
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    return settings;
}

void ExpectRaw(const termios &s, cc_t vmin) {
    EXPECT_EQ(s.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(s.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK), 0u);
    EXPECT_EQ(s.c_oflag & OPOST, 0u);
    EXPECT_EQ(s.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(s.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(s.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(s.c_cc[VMIN], vmin);
    EXPECT_EQ(s.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetispeed(&s), static_cast<speed_t>(B38400));
    EXPECT_EQ(::cfgetospeed(&s), static_cast<speed_t>(B38400));
}

struct ReadCase {
    RawRead read;
    cc_t vmin;
};

const ReadCase kReadCases[] = {{RawRead::kOneByte, 1}, {RawRead::kNoWait, 0}};

TEST(RawLine, SettingsAreRawForEitherRead) {
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.vmin);
        ExpectRaw(platform::detail::RawLineSettings(c.read), c.vmin);
    }
}

TEST(RawLine, MakesACookedTerminalRaw) {
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.vmin);
        int master = -1;
        int slave = -1;
        termios cooked = Cooked();
        ASSERT_EQ(::openpty(&master, &slave, nullptr, &cooked, nullptr), 0);
        const UniqueFd masterFd(master);
        const UniqueFd slaveFd(slave);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ASSERT_NE(before.c_lflag & ICANON, 0u);  // the terminal really started cooked

        ASSERT_TRUE(platform::detail::MakeRawLine(slave, c.read));
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        ExpectRaw(after, c.vmin);
    }
}

TEST(RawLine, RefusesWhatIsNoTerminal) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    EXPECT_FALSE(platform::detail::MakeRawLine(reader.get()));
}

}  // namespace
