#include "support/pty_coordinator.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace bench {

gkm724sim::ResponderConfig AlwaysFullCoordinator(int meters) {
    gkm724sim::ResponderConfig config;
    config.coordinator.meter_count = meters;
    config.coordinator.always_full = true;
    return config;
}

PtyCoordinator::PtyCoordinator(const gkm724sim::ResponderConfig &config) : responder_(config) {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    cfsetispeed(&raw, B38400);
    cfsetospeed(&raw, B38400);
    std::array<char, 256> name{};
    if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 || ::pipe(stopPipe_) != 0) {
        master_ = slave_ = -1;
        return;
    }
    slaveName_ = name.data();
    thread_ = std::thread([this] { Serve(); });
}

PtyCoordinator::~PtyCoordinator() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void PtyCoordinator::BecomePort(int port) const {
    ::setenv(("KVNET_COM" + std::to_string(port)).c_str(), slaveName_.c_str(), 1);
}

void PtyCoordinator::Serve() {
    const auto start = std::chrono::steady_clock::now();
    std::array<pollfd, 2> watched = {{{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
    std::array<char, 4096> chunk{};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & POLLIN) == 0) return;
        const ssize_t got = ::read(master_, chunk.data(), chunk.size());
        if (got <= 0) return;
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string reply =
            responder_.receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)), now);
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t written = ::write(master_, reply.data() + sent, reply.size() - sent);
            if (written <= 0) return;
            sent += static_cast<std::size_t>(written);
        }
        answered_.store(responder_.counters().answered);
    }
}

}  // namespace bench
