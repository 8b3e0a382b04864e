#include "platform/serial_device.h"

#include "platform/interrupt.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace platform::detail {
namespace {

struct BaudRate {
    long bitsPerSecond;
    speed_t code;
};

// The rates a Linux serial line can be set to by number.
constexpr std::array kBaudRates{
    BaudRate{50, B50},         BaudRate{75, B75},           BaudRate{110, B110},
    BaudRate{134, B134},       BaudRate{150, B150},         BaudRate{200, B200},
    BaudRate{300, B300},       BaudRate{600, B600},         BaudRate{1200, B1200},
    BaudRate{1800, B1800},     BaudRate{2400, B2400},       BaudRate{4800, B4800},
    BaudRate{9600, B9600},     BaudRate{19200, B19200},     BaudRate{38400, B38400},
    BaudRate{57600, B57600},   BaudRate{115200, B115200},   BaudRate{230400, B230400},
    BaudRate{460800, B460800}, BaudRate{500000, B500000},   BaudRate{576000, B576000},
    BaudRate{921600, B921600}, BaudRate{1000000, B1000000},
};

std::optional<speed_t> BaudCode(long bitsPerSecond) {
    const auto *found = std::find_if(kBaudRates.begin(), kBaudRates.end(), [&](const BaudRate &r) {
        return r.bitsPerSecond == bitsPerSecond;
    });
    if (found == kBaudRates.end()) {
        return std::nullopt;
    }
    return found->code;
}

constexpr tcflag_t CharacterSize(int dataBits) {
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// A serial driver that knows the port number but found no UART behind it (the legacy
// /dev/ttyS<n> nodes exist whether or not the machine has the port).
bool HasNoUart(int fd) {
    serial_struct info{};
    return ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

UniqueFd OpenLine(const std::string &path) {
    return UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

OpenFailure::Kind KindOfOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return OpenFailure::Kind::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return OpenFailure::Kind::NoPermission;
    case EBUSY: return OpenFailure::Kind::Busy;
    case EISDIR: return OpenFailure::Kind::NotSerial;
    default: return OpenFailure::Kind::Other;
    }
}

// Whether another open of the line holds its lock (another program, or another open here).
bool LockedElsewhere(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno == EWOULDBLOCK;
        }
    }
    return false;
}

bool ConfigureLine(int fd, const LineSettings &settings) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits);
    if (settings.parity != PARITY_NONE) {
        tio.c_cflag |= PARENB;
        if (settings.parity == PARITY_ODD) {
            tio.c_cflag |= PARODD;
        }
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    // One byte satisfies a read, so that read() giving 0 can only mean a hang-up; the waiting is
    // done in poll(), never in the driver.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = *BaudCode(settings.baudRate);
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The errors by which the kernel says that the device behind an open line is gone: an unplugged
// USB adapter, the other side of a pseudo-terminal closed.
bool LineGoneError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

}  // namespace

int SerialDevice::CheckSettings(const LineSettings &settings) {
    const bool valid = BaudCode(settings.baudRate).has_value() && settings.parity >= PARITY_NONE &&
                       settings.parity <= PARITY_EVEN && settings.dataBits >= 5 &&
                       settings.dataBits <= 8 && (settings.stopBits == 1 || settings.stopBits == 2);
    return valid ? RS232_OK : RS232_BAD_ARGUMENT;
}

int SerialDevice::Open(const std::string &path, const LineSettings &settings,
                       std::unique_ptr<SerialDevice> &device, OpenFailure &failure) {
    failure = {};
    if (const int check = CheckSettings(settings); check != RS232_OK) {
        return check;
    }
    UniqueFd fd = OpenLine(path);
    if (!fd) {
        failure = {KindOfOpenError(errno), errno};
        return failure.kind == OpenFailure::Kind::Busy ? RS232_PORT_BUSY : RS232_CANNOT_OPEN;
    }
    if (!::isatty(fd.get()) || HasNoUart(fd.get())) {
        failure.kind = OpenFailure::Kind::NotSerial;
        return RS232_CANNOT_OPEN;
    }
    // The lock keeps out every other program that locks serial lines; TIOCEXCL keeps out those
    // that do not (it refuses further opens of the line, root's aside).
    if (LockedElsewhere(fd.get())) {
        failure = {OpenFailure::Kind::Busy, EWOULDBLOCK};
        return RS232_PORT_BUSY;
    }
    ::ioctl(fd.get(), TIOCEXCL);
    if (!ConfigureLine(fd.get(), settings)) {
        failure = {OpenFailure::Kind::NotSerial, errno};
        ::ioctl(fd.get(), TIOCNXCL);
        return RS232_CANNOT_OPEN;
    }
    // Whatever waited on the line from before it was opened belongs to nobody.
    ::tcflush(fd.get(), TCIOFLUSH);
    device = std::make_unique<SerialDevice>(std::move(fd));
    return RS232_OK;
}

bool SerialDevice::Exists(const std::string &path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

PortAvailability SerialDevice::Probe(const std::string &path) {
    UniqueFd fd = OpenLine(path);
    if (!fd) {
        return errno == EBUSY ? PORT_BUSY : PORT_UNAVAILABLE;
    }
    if (!::isatty(fd.get()) || HasNoUart(fd.get())) {
        return PORT_UNAVAILABLE;
    }
    return LockedElsewhere(fd.get()) ? PORT_BUSY : PORT_FREE;
}

SerialDevice::~SerialDevice() {
    if (fd_) {
        ::ioctl(fd_.get(), TIOCNXCL);
    }
}

int SerialDevice::ErrorOf(Wait waited) {
    return waited == Wait::LineGone ? RS232_LINE_GONE : RS232_TIMEOUT;
}

SerialDevice::Wait SerialDevice::WaitFor(short events, const Deadline &deadline,
                                         bool &hangupSeen) const {
    for (;;) {
        // The second watch is the run's interrupt: a program asked to end waits no longer.
        pollfd watch[2] = {{fd_.get(), events, 0}, {InterruptFd(), POLLIN, 0}};
        const int ready = ::poll(watch, InterruptFd() >= 0 ? 2 : 1, deadline.PollMilliseconds());
        if (InterruptRaised()) {
            return Wait::TimedOut;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Wait::LineGone;
        }
        if (ready == 0) {
            if (deadline.Passed()) {
                return Wait::TimedOut;
            }
            continue;
        }
        if ((watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            hangupSeen = true;
        }
        return Wait::Ready;
    }
}

SerialDevice::Wait SerialDevice::FillReadAhead(const Deadline &deadline) {
    readAheadBegin_ = 0;
    readAheadEnd_ = 0;
    bool hangupSeen = false;
    // Everything that had come is taken, so the next bytes are usually still on their way: the
    // reply to a request just written, the rest of a reply on a slow line. A read now would
    // mostly find nothing and cost a system call for it, so a read that may wait sleeps first.
    if (timeoutSeconds_ > 0.0) {
        if (const Wait waited = WaitFor(POLLIN, deadline, hangupSeen); waited != Wait::Ready) {
            return waited;
        }
    }
    for (;;) {
        const ssize_t got = ::read(fd_.get(), readAhead_.data(), readAhead_.size());
        if (got > 0) {
            readAheadEnd_ = static_cast<std::size_t>(got);
            return Wait::Ready;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // With VMIN 1 a read gives 0 only on a hung-up line; EIO and the like mean the device
        // went away. A line that poll() reports hung up and that still has nothing to read is
        // gone too: waiting on it again would only wake at once, again and again.
        const bool nothingYet = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!nothingYet || hangupSeen) {
            return Wait::LineGone;
        }
        // poll() said readable yet nothing came: never go round past the deadline.
        if (deadline.Passed()) {
            return Wait::TimedOut;
        }
        if (const Wait waited = WaitFor(POLLIN, deadline, hangupSeen); waited != Wait::Ready) {
            return waited;
        }
    }
}

SerialTransfer SerialDevice::Read(std::span<std::byte> destination) {
    const Deadline deadline = Deadline::AfterSeconds(timeoutSeconds_);
    std::size_t stored = 0;
    for (;;) {
        const std::size_t take =
            std::min(destination.size() - stored, readAheadEnd_ - readAheadBegin_);
        std::copy_n(readAhead_.begin() + static_cast<std::ptrdiff_t>(readAheadBegin_), take,
                    destination.begin() + static_cast<std::ptrdiff_t>(stored));
        readAheadBegin_ += take;
        stored += take;
        if (stored == destination.size()) {
            return {static_cast<int>(stored), RS232_OK};
        }
        // A line that went away ends the read at once, with an error of its own: nothing more
        // will arrive, and the caller should not wait for it as for a quiet peer.
        if (const Wait waited = FillReadAhead(deadline); waited != Wait::Ready) {
            return {static_cast<int>(stored), ErrorOf(waited)};
        }
    }
}

SerialTransfer SerialDevice::ReadUntil(std::span<std::byte> destination, std::byte terminator) {
    const Deadline deadline = Deadline::AfterSeconds(timeoutSeconds_);
    std::size_t stored = 0;
    for (;;) {
        while (readAheadBegin_ < readAheadEnd_) {
            if (stored == destination.size()) {
                return {static_cast<int>(stored), RS232_OK};
            }
            const std::byte next = readAhead_[readAheadBegin_++];
            if (next == terminator) {
                return {static_cast<int>(stored), RS232_OK};
            }
            destination[stored++] = next;
        }
        if (stored == destination.size()) {
            return {static_cast<int>(stored), RS232_OK};
        }
        if (const Wait waited = FillReadAhead(deadline); waited != Wait::Ready) {
            return {static_cast<int>(stored), ErrorOf(waited)};
        }
    }
}

SerialTransfer SerialDevice::Write(std::span<const std::byte> source) {
    const Deadline deadline = Deadline::AfterSeconds(timeoutSeconds_);
    std::size_t sent = 0;
    bool hangupSeen = false;
    while (sent < source.size()) {
        const ssize_t written = ::write(fd_.get(), source.data() + sent, source.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        const bool queueFull = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (hangupSeen || (written < 0 && LineGoneError(errno))) {
            return {static_cast<int>(sent), RS232_LINE_GONE};
        }
        if (!queueFull) {
            return {static_cast<int>(sent), RS232_SYSTEM_ERROR};
        }
        if (deadline.Passed()) {
            return {static_cast<int>(sent), RS232_WRITE_TIMEOUT};
        }
        switch (WaitFor(POLLOUT, deadline, hangupSeen)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return {static_cast<int>(sent), RS232_WRITE_TIMEOUT};
        case Wait::LineGone: return {static_cast<int>(sent), RS232_LINE_GONE};
        }
    }
    return {static_cast<int>(sent), RS232_OK};
}

int SerialDevice::InputQueueLength() const {
    int waiting = 0;
    if (::ioctl(fd_.get(), FIONREAD, &waiting) != 0) {
        return RS232_SYSTEM_ERROR;
    }
    return waiting + static_cast<int>(readAheadEnd_ - readAheadBegin_);
}

int SerialDevice::OutputQueueLength() const {
    int waiting = 0;
    if (::ioctl(fd_.get(), TIOCOUTQ, &waiting) != 0) {
        return RS232_SYSTEM_ERROR;
    }
    return waiting;
}

int SerialDevice::FlushInput() {
    readAheadBegin_ = 0;
    readAheadEnd_ = 0;
    if (::tcflush(fd_.get(), TCIFLUSH) == 0) {
        return RS232_OK;
    }
    return LineGoneError(errno) ? RS232_LINE_GONE : RS232_SYSTEM_ERROR;
}

int SerialDevice::FlushOutput() {
    if (::tcflush(fd_.get(), TCOFLUSH) == 0) {
        return RS232_OK;
    }
    return LineGoneError(errno) ? RS232_LINE_GONE : RS232_SYSTEM_ERROR;
}

int SerialDevice::CheckLine() const {
    pollfd watch{fd_.get(), 0, 0};
    int ready = 0;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return RS232_SYSTEM_ERROR;
    }
    // POLLHUP and POLLERR are reported whatever was asked for.
    return (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? RS232_LINE_GONE : RS232_OK;
}

}  // namespace platform::detail
