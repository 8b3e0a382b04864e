/*
 * Makes TCP sockets on the loopback network and moves whole buffers over them. Each socket is
 * handed out as a UniqueFd, which is empty when any step of its setup failed. A listener gets its
 * port from the system, and that number is what a caller passes on to connect. The two transfer
 * functions loop because one send or recv may move only part of a buffer.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace testsupport {

namespace {

using platform::detail::UniqueFd;
using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

UniqueFd ListenOnLoopback(int &port) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets bind choose a free port; getsockname then writes the chosen one back into the
    // same `address`.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (!listener ||
        ::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 4) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return {};
    }
    port = ntohs(address.sin_port);
    return listener;
}

UniqueFd ConnectToLoopback(int port, const char *from) {
    UniqueFd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = LoopbackAddress(port);
    // Port 0 again leaves the source port to the system; inet_pton replaces only the address.
    sockaddr_in source = LoopbackAddress(0);
    if (!connection || ::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        ::bind(connection.get(), reinterpret_cast<const sockaddr *>(&source), sizeof source) != 0 ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
            0) {
        return {};
    }
    const int on = 1;
    ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection;
}

int UnusedLoopbackPort() {
    int port = 0;
    ListenOnLoopback(port);  // closed again at once
    return port;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the test.
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool ReceiveExactly(int fd, char *into, std::size_t count, std::chrono::milliseconds timeout) {
    // One deadline covers all the pieces, so a peer that trickles single bytes cannot stretch the
    // wait.
    const auto deadline = Clock::now() + timeout;
    std::size_t got = 0;
    while (got < count) {
        // Rounded up, so that 0.4 ms left polls for 1 ms rather than spinning with 0.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 ||
            ::poll(&readable, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) != 1) {
            return false;
        }
        const ssize_t read = ::recv(fd, into + got, count - got, 0);
        if (read < 0 && errno == EINTR) continue;
        // 0 means the peer closed early; what had arrived by then stays in `into`.
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

}  // namespace testsupport
