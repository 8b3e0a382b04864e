// The raw line of the tools and the test peers: the coordinator simulator, the relay, the modem
// simulator and the test harness each set a serial device or a pseudo-terminal up the same way,
// so that the bytes of the protocol pass untouched whichever side opened the line first.
// Header-only, with nothing but POSIX behind it, like unique_fd.h beside it: the tools that do
// without the platform library use it too. (The program's own serial port takes the user's
// speed, parity and stop bits: platform/serial_device.cpp.)
#pragma once

#include <termios.h>

namespace platform::detail {

// What a read() on the line waits for.
enum class RawRead {
    kOneByte,  // one byte satisfies it: a read of 0 then only means a hang-up
    kNoWait,   // it returns at once with what there is (the waiting is done in poll())
};

// Raw bytes: no echo, no line editing, no translation of any byte, 8 data bits, no parity, one
// stop bit, no flow control, the modem lines ignored, the receiver on, 38400 baud (the
// coordinator's speed; a pseudo-terminal ignores it). The rest of `settings` is kept.
inline void MakeRaw(termios &settings, RawRead read = RawRead::kOneByte) {
    ::cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK);  // cfmakeraw leaves parity checks on
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | CS8;
    settings.c_cc[VMIN] = read == RawRead::kOneByte ? 1 : 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
}

// The raw settings alone, for a line made with them (openpty).
inline termios RawLineSettings(RawRead read = RawRead::kOneByte) {
    termios settings{};
    MakeRaw(settings, read);
    return settings;
}

// Sets the open line `fd` raw, at once; false (errno set) when it is no terminal or refuses.
inline bool MakeRawLine(int fd, RawRead read = RawRead::kOneByte) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    MakeRaw(settings, read);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace platform::detail
