#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "NET20/wire.h"
#include "reply_collector.h"

using kvnetrelay::RelayError;

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | CS8;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

bool SerialLine::Open(std::string &error) {
    platform::detail::UniqueFd fd(
        ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // Nobody else may open the line behind the relay's back and take its replies.
    if (::ioctl(fd.get(), TIOCEXCL) != 0 || !MakeRaw(fd.get())) {
        error = path_ + " is not a serial line: " + std::strerror(errno);
        return false;
    }
    ::tcflush(fd.get(), TCIOFLUSH);
    fd_ = std::move(fd);
    return true;
}

LineOutcome SerialLine::Exchange(std::string_view content, int timeoutMs) {
    if (!fd_) {
        std::string ignored;
        if (!Open(ignored)) return {false, {}, RelayError::LineUnavailable};
    }
    // Whatever came in since the last exchange (a late reply, noise) is not this frame's reply.
    ::tcflush(fd_.get(), TCIFLUSH);
    std::string frame(2, static_cast<char>(kvnet20::wire::kPreambleByte));
    frame.push_back(static_cast<char>(kvnet20::wire::kStartByte));
    frame.append(content);
    frame.push_back(static_cast<char>(kvnet20::wire::kEndByte));
    if (!WriteAll(frame, timeoutMs)) return {false, {}, RelayError::WriteFailed};
    return Collect(content, timeoutMs);
}

bool SerialLine::WriteAll(std::string_view bytes, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            fd_.reset();  // the device is gone: open it again next time
            return false;
        }
        pollfd writable{fd_.get(), POLLOUT, 0};
        const int wait = MillisecondsUntil(deadline);
        if (wait == 0 || ::poll(&writable, 1, wait) == 0) return false;
    }
    return true;
}

LineOutcome SerialLine::Collect(std::string_view content, int timeoutMs) {
    using State = kvnetrelay::ReplyCollector::State;
    kvnetrelay::ReplyCollector collector(content);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::array<char, 512> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd_.get(), chunk.data(), chunk.size());
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                const State state = collector.Push(chunk[static_cast<std::size_t>(i)]);
                if (state == State::Complete) return {true, collector.Reply(), RelayError::NoReply};
                if (state == State::TooLong) return {false, {}, RelayError::ReplyTooLong};
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) {
            fd_.reset();  // the device is gone: open it again next time
            return {false, {}, RelayError::LineUnavailable};
        }
        // Nothing to read (or end of file, which poll reports as a hang-up).
        const int wait = MillisecondsUntil(deadline);
        pollfd readable{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, wait);
        if (ready > 0 && (readable.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            fd_.reset();
            return {false, {}, RelayError::LineUnavailable};
        }
        if (ready == 0 && wait == 0) {
            return {false,
                    {},
                    collector.GetState() == State::InFrame ? RelayError::IncompleteReply
                                                           : RelayError::NoReply};
        }
    }
}
