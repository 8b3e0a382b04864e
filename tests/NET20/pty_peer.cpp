/*
 * Plays the far end of a serial line: one thread reads the pseudo-terminal's master side, logs
 * each chunk under the mutex, wakes waiters and writes back the responder's answer. The
 * constructor opens the pair before starting that thread, and the destructor stops it through a
 * pipe.
 */
#include "pty_peer.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

PtyPeer::PtyPeer(Responder responder) : responder_(std::move(responder)) {
    termios raw{};
    // Raw mode keeps the terminal layer from echoing, translating or line-buffering the binary
    // frames.
    cfmakeraw(&raw);
    std::array<char, 256> name{};
    if (openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 || pipe(stopPipe_) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    slaveName_ = name.data();
    thread_ = std::thread([this] { Serve(); });
}

PtyPeer::~PtyPeer() {
    const char stop = 's';
    (void)!write(stopPipe_[1], &stop, 1);
    // Joining comes before closing, so the thread never polls a closed descriptor.
    thread_.join();
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]})
        close(fd);
}

void PtyPeer::BecomePort(int port) const {
    setenv(("KVNET_COM" + std::to_string(port)).c_str(), slaveName_.c_str(), 1);
}

std::string PtyPeer::Received(std::size_t atLeast) {
    std::unique_lock lock(mutex_);
    // A time-out is not reported: the caller just gets fewer bytes than asked for.
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= atLeast; });
    return received_;
}

void PtyPeer::Serve() {
    std::array<pollfd, 2> watched = {{{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
    std::array<char, 2048> chunk{};
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & POLLIN) == 0) return;  // the pair broke: nothing more to serve
        const ssize_t got = read(master_, chunk.data(), chunk.size());
        if (got <= 0) return;
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        {
            std::lock_guard lock(mutex_);
            received_.append(bytes);
        }
        arrived_.notify_all();
        // Runs outside the lock, so a slow responder does not block Received().
        const std::string answer = responder_(bytes);
        if (!answer.empty()) (void)!write(master_, answer.data(), answer.size());
    }
}
