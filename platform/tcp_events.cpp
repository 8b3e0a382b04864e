// TCP events: which connections have data waiting or have been closed by the peer, and the
// calls of their callbacks, from ProcessTCPEvents or, one socket at a time, from the GUI loop.
//
// Events are level-triggered: data that a callback leaves unread is announced again at the next
// dispatch. One dispatch calls each connection's callback at most once, and never while that
// callback is already running further up the stack.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/event_hooks.h"
#include "platform/interrupt.h"
#include "platform/tcp.h"
#include "platform/tcp_connections.h"

namespace {

using platform::detail::FindTcpConnection;
using platform::detail::TcpConnection;

struct PendingEvent {
    int event = 0;  // 0: nothing to report
    int errorCode = TCP_OK;
};

int SocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    return error;
}

int ErrorCodeOf(int error) {
    if (error == 0) {
        return TCP_OK;
    }
    return error == ECONNRESET || error == EPIPE ? TCP_CONNECTION_CLOSED : TCP_SYSTEM_ERROR;
}

// What `revents` from poll() means for the connection. Data still waiting is reported before
// the close that follows it, so that a reply sent just before the peer hung up is not lost.
PendingEvent EventOf(int fd, short revents) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return {};
    }
    char first = 0;
    ssize_t peeked = 0;
    do {
        peeked = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    if (peeked > 0) {
        return {TCP_DATAREADY, TCP_OK};
    }
    if (peeked == 0) {
        return {TCP_DISCONNECT, TCP_OK};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if ((revents & (POLLHUP | POLLERR)) != 0) {
            return {TCP_DISCONNECT, ErrorCodeOf(SocketError(fd))};
        }
        return {};
    }
    return {TCP_DISCONNECT, ErrorCodeOf(errno)};
}

void Dispatch(unsigned handle, int fd, short revents) {
    TcpConnection *connection = FindTcpConnection(handle);
    // An earlier callback of this round may have closed it, or its socket number may have passed
    // to a connection made meanwhile.
    if (connection == nullptr || !connection->watched || connection->inCallback ||
        connection->socket.get() != fd) {
        return;
    }
    // Bytes TLS has already taken off the socket are data ready, whatever the socket says.
    const bool decrypted = connection->tls && platform::detail::TlsPending(*connection->tls);
    const PendingEvent pending =
        decrypted ? PendingEvent{TCP_DATAREADY, TCP_OK} : EventOf(fd, revents);
    if (pending.event == 0) {
        return;
    }
    if (pending.event == TCP_DISCONNECT) {
        // Reported once: from now on nobody watches the socket, though the handle stays usable
        // until the program disconnects it.
        platform::detail::UnwatchTcpConnection(*connection);
    }
    const TcpCallback callback = connection->callback;
    void *const callbackData = connection->callbackData;
    connection->inCallback = true;
    callback(handle, pending.event, pending.errorCode, callbackData);
    // The callback may have disconnected its own connection.
    if (TcpConnection *after = FindTcpConnection(handle); after != nullptr) {
        after->inCallback = false;
    }
}

}  // namespace

int ProcessTCPEvents(int waitMs) {
    const auto sockets = platform::detail::DispatchableTcpSockets();
    std::vector<pollfd> watches;
    watches.reserve(sockets.size());
    bool decrypted = false;
    for (const auto &[handle, fd] : sockets) {
        watches.push_back({fd, POLLIN, 0});
        const TcpConnection *connection = FindTcpConnection(handle);
        decrypted = decrypted || (connection != nullptr && connection->tls &&
                                  platform::detail::TlsPending(*connection->tls));
    }
    // With nothing to watch this still sleeps, so that a caller waiting for a reply in a loop
    // does not spin. The run's interrupt ends the sleep: a program asked to end waits no longer.
    if (platform::detail::InterruptRaised() || decrypted) {
        waitMs = 0;
    }
    watches.push_back({platform::detail::InterruptFd(), POLLIN, 0});
    const int ready = ::poll(watches.data(), watches.size(), waitMs > 0 ? waitMs : 0);
    if (ready > 0 || decrypted) {
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (watches[i].revents != 0 || decrypted) {
                Dispatch(sockets[i].first, sockets[i].second, watches[i].revents);
            }
        }
    }
    return platform::detail::InterruptRaised() ? -1 : 0;
}

namespace platform::detail {

void DispatchTcpSocket(int fd) {
    const TcpConnection *connection = FindWatchedTcpSocket(fd);
    if (connection == nullptr || connection->inCallback) {
        return;
    }
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 0) > 0) {
        Dispatch(connection->handle, fd, watch.revents);
    }
}

}  // namespace platform::detail
