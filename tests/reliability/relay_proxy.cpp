/*
 * Sits between one client and a server on the loopback address, copying client bytes through as
 * they come but cutting the server's stream into whole replies by their five-character header. The
 * constructor opens a listening port and starts a single thread, which alone uses both connections
 * and the reply buffer, so these need no lock. The mutex is there for the oversize share, which a
 * test may change while traffic runs. A lost server connection is retried from the thread's loop
 * without touching the client's, and a byte in the stop pipe ends the loop before the destructor
 * closes the sockets.
 */
#include "relay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace reliability {
namespace {

// MSG_NOSIGNAL turns a send to a closed peer into an error; otherwise SIGPIPE would end the whole
// test process. The unsent rest is dropped.
void SendAll(int fd, const char *bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (put <= 0) return;
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Skips the first character and reads the next four as hexadecimal, so "x001A" gives 26. The
// result is -1 unless strtol uses up all four.
int HexLength(const std::string &header) {
    const std::string digits = header.substr(1, 4);
    char *end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 16);
    return end == digits.c_str() + digits.size() ? static_cast<int>(value) : -1;
}

}  // namespace

RelayProxy::RelayProxy(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On any failure port_ stays 0 and no thread starts, so a caller can tell from Port().
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        return;
    }
    // The address was bound with port 0, which lets the system choose a free port; getsockname
    // tells which one.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RelayProxy::~RelayProxy() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    // The thread has ended by now, so its descriptors can be read here without a lock.
    for (const int fd : {listener_, program_, server_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void RelayProxy::SetOversize(double share) {
    const std::lock_guard lock(mutex_);
    oversizeShare_ = share;
}

bool RelayProxy::ConnectServer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    server_ = fd;
    // A partial reply left from the old connection would stand before the first new one and shift
    // every later cut.
    fromServer_.clear();
    return true;
}

void RelayProxy::Serve() {
    std::array<char, 4096> chunk{};
    // Set one second back so that the first connection attempt is made at once instead of after
    // the 100 ms pause.
    auto lastAttempt = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (;;) {
        if (server_ < 0 &&
            std::chrono::steady_clock::now() - lastAttempt > std::chrono::milliseconds(100)) {
            lastAttempt = std::chrono::steady_clock::now();
            ConnectServer();
        }
        std::vector<pollfd> watched = {{stopPipe_[0], POLLIN, 0}};
        // One program is served at a time: while it is connected the listener is not watched, and
        // another connection waits until the first closes.
        watched.push_back({program_ >= 0 ? program_ : listener_, POLLIN, 0});
        if (server_ >= 0) watched.push_back({server_, POLLIN, 0});
        // The 50 ms limit brings the loop round to the next connection attempt even when no bytes
        // arrive.
        if (::poll(watched.data(), watched.size(), 50) < 0) continue;
        if (watched[0].revents != 0) return;
        if (watched[1].revents != 0) {
            if (program_ < 0) {
                program_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            } else {
                const ssize_t got = ::recv(program_, chunk.data(), chunk.size(), 0);
                if (got <= 0) {
                    ::close(program_);
                    program_ = -1;
                } else if (server_ >= 0) {
                    // A message while the server is away is lost, as on a dead connection.
                    SendAll(server_, chunk.data(), static_cast<std::size_t>(got));
                }
            }
        }
        if (watched.size() > 2 && watched[2].revents != 0) {
            const ssize_t got = ::recv(server_, chunk.data(), chunk.size(), 0);
            if (got <= 0) {
                ::close(server_);
                // Back to the top, where the reconnection is tried; the program's connection stays
                // as it is.
                server_ = -1;
                continue;
            }
            // TCP keeps no message borders, so one recv may bring half a reply or several. With an
            // announced length of 3 a reply takes 5 + 3 = 8 characters; with 7 in the buffer the
            // loop stops and waits for more.
            fromServer_.append(chunk.data(), static_cast<std::size_t>(got));
            // Whole replies only: the header, then the bytes it announces.
            while (fromServer_.size() >= 5) {
                const int length = HexLength(fromServer_.substr(0, 5));
                if (length < 0 || fromServer_.size() < 5 + static_cast<std::size_t>(length)) break;
                std::string reply = fromServer_.substr(0, 5 + static_cast<std::size_t>(length));
                // Must happen before extra bytes are added, while reply.size() is still the length
                // taken from the buffer.
                fromServer_.erase(0, reply.size());
                {
                    const std::lock_guard lock(mutex_);
                    if (std::uniform_real_distribution<double>(0, 1)(random_) < oversizeShare_) {
                        const int extra = std::uniform_int_distribution<int>(1, 64)(random_);
                        // The header keeps its old length, so the additions lie behind what the
                        // reply announces. They may hold any value, even one that looks like a
                        // header.
                        for (int i = 0; i < extra; ++i) {
                            reply.push_back(static_cast<char>(
                                std::uniform_int_distribution<int>(0, 255)(random_)));
                        }
                        ++oversized_;
                    }
                }
                // Counted even when no program is connected, in which case the reply is dropped.
                ++replies_;
                if (program_ >= 0) SendAll(program_, reply.data(), reply.size());
            }
        }
    }
}

}  // namespace reliability
