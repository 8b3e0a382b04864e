#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/raw_line.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    int master = -1;
    int slave = -1;
    std::array<char, 256> name{};
    termios settings = platform::detail::RawLineSettings();
    if (::openpty(&master, &slave, name.data(), &settings, nullptr) != 0) return;
    master_.reset(master);
    slave_.reset(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    name_ = name.data();
}

void PseudoTerminal::Close() {
    master_.reset();
    slave_.reset();
}

bool PseudoTerminal::Send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t put = ::write(master_.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string PseudoTerminal::Receive(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    std::string got;
    std::array<char, 4096> chunk{};
    while (got.size() < count) {
        pollfd readable{master_.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (readable.revents & POLLIN) == 0) break;
        const ssize_t read = ::read(master_.get(), chunk.data(), chunk.size());
        if (read <= 0) break;
        got.append(chunk.data(), static_cast<std::size_t>(read));
    }
    return got;
}

std::string PseudoTerminal::ReceiveWaiting() const {
    std::string got;
    std::array<char, 4096> chunk{};
    for (;;) {
        pollfd readable{master_.get(), POLLIN, 0};
        if (::poll(&readable, 1, 0) != 1 || (readable.revents & POLLIN) == 0) break;
        const ssize_t read = ::read(master_.get(), chunk.data(), chunk.size());
        if (read <= 0) break;
        got.append(chunk.data(), static_cast<std::size_t>(read));
    }
    return got;
}

void MapSerialPort(int port, const std::string &device) {
    ::setenv(("KVNET_COM" + std::to_string(port)).c_str(), device.c_str(), 1);
}

void UnmapSerialPort(int port) {
    ::unsetenv(("KVNET_COM" + std::to_string(port)).c_str());
}

}  // namespace testsupport
