/*
 * Plays a relay server on the loopback interface, driven by a script. One thread accepts clients
 * one after another, cuts their byte stream into messages, logs each and sends the pieces the
 * script returns for it. The log and the count of departed clients are shared with the calling
 * thread under one mutex, and a condition variable announces changes. A byte in the stop pipe ends
 * whichever wait the thread is in.
 */
#include "relay_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port, or -1.
int ListenOnLoopback(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets the system choose a free one, which getsockname then reads back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Length of the relay message at the front of `bytes`, or 0 while it is not whole yet.
std::size_t WholeMessageLength(const std::string &bytes) {
    if (bytes.size() < 5) return 0;
    unsigned length = 0;
    // The header is a letter and four hex digits: "b000A" announces 10 bytes, so the message is
    // whole at 15. If no number can be read, all buffered bytes count as one message.
    if (std::sscanf(bytes.substr(1, 4).c_str(), "%4x", &length) != 1) return bytes.size();
    return bytes.size() >= 5 + length ? 5 + length : 0;
}

}  // namespace

RelayStub::RelayStub(Script script) : script_(std::move(script)) {
    listener_ = ListenOnLoopback(port_);
    if (listener_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("no loopback listener");
    thread_ = std::thread([this] { Serve(); });
}

RelayStub::~RelayStub() {
    const char stop = 's';
    (void)!::write(stopPipe_[1], &stop, 1);
    thread_.join();
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]})
        ::close(fd);
}

std::vector<std::string> RelayStub::Messages(std::size_t atLeast) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= atLeast; });
    return messages_;
}

bool RelayStub::ClientLeft() {
    std::unique_lock lock(mutex_);
    // The count never goes back down, so after one departure later calls return true at once.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return clientsLeft_ > 0; });
}

bool RelayStub::Pause(int milliseconds) {
    // Waiting on the stop pipe makes the pause interruptible. The stop byte is never read, so it
    // stays visible to every later poll.
    pollfd stop{stopPipe_[0], POLLIN, 0};
    return ::poll(&stop, 1, milliseconds) == 0;
}

void RelayStub::Serve() {
    for (;;) {
        std::array<pollfd, 2> watched = {{{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ServeClient(client);
        ::close(client);
        {
            // Counted only after the close, so a woken waiter knows the connection has ended on
            // this side.
            std::lock_guard lock(mutex_);
            ++clientsLeft_;
        }
        changed_.notify_all();
    }
}

void RelayStub::ServeClient(int client) {
    std::string pending;
    std::array<char, 4096> chunk{};
    for (;;) {
        std::array<pollfd, 2> watched = {{{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents != 0) return;
        const ssize_t got = ::recv(client, chunk.data(), chunk.size(), 0);
        if (got <= 0) return;
        pending.append(chunk.data(), static_cast<std::size_t>(got));
        // One read may bring several messages or part of one; an incomplete rest stays in
        // `pending` for the next read.
        for (std::size_t length; (length = WholeMessageLength(pending)) > 0;) {
            const std::string message = pending.substr(0, length);
            pending.erase(0, length);
            int index = 0;
            {
                std::lock_guard lock(mutex_);
                // The index counts over all connections: a client that reconnects after one
                // message continues at 1.
                index = static_cast<int>(messages_.size());
                messages_.push_back(message);
            }
            changed_.notify_all();
            for (const Piece &piece : script_(index, message)) {
                if (!Pause(piece.pauseMs)) return;
                if (!piece.bytes.empty()) {
                    (void)!::send(client, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
                }
                // Checked after sending, so a piece can deliver its bytes and then hang up;
                // Serve() closes the socket.
                if (piece.hangUp) return;
            }
        }
    }
}

int UnusedLoopbackPort() {
    int port = 0;
    const int fd = ListenOnLoopback(port);
    // Closing the listener frees the port again, so a connection to it finds nobody listening.
    if (fd >= 0) ::close(fd);
    return port;
}

std::string RelayPacket(char letter, const std::string &content) {
    char header[8];
    std::snprintf(header, sizeof header, "%c%04X", letter, static_cast<unsigned>(content.size()));
    return header + content;
}
