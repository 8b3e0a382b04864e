#include "platform/tcp_connections.h"

#include <map>
#include <memory>

#include "platform/event_hooks.h"

namespace platform::detail {
namespace {

// Handles count up from 1 and are never given out twice, so a stale handle cannot reach a
// connection opened later.
unsigned nextHandle = 1;
// The connections own their objects: a callback may add or remove connections while another
// connection's object is in use, and map nodes with their objects stay where they are.
std::map<unsigned, std::unique_ptr<TcpConnection>> connections;
TcpSocketHook socketHook = nullptr;

void Announce(int fd, bool open) {
    if (socketHook != nullptr) {
        socketHook(fd, open);
    }
}

}  // namespace

TcpConnection *FindTcpConnection(unsigned handle) {
    const auto found = connections.find(handle);
    return found == connections.end() ? nullptr : found->second.get();
}

TcpConnection *FindWatchedTcpSocket(int fd) {
    for (auto &[handle, connection] : connections) {
        if (connection->watched && connection->socket.get() == fd) {
            return connection.get();
        }
    }
    return nullptr;
}

unsigned AddTcpConnection(UniqueFd socket, TcpCallback callback, void *callbackData,
                          TlsSessionPtr tls) {
    auto connection = std::make_unique<TcpConnection>();
    connection->handle = nextHandle++;
    connection->socket = std::move(socket);
    connection->tls = std::move(tls);
    connection->callback = callback;
    connection->callbackData = callbackData;
    // Without a callback there is nobody to tell about data or a disconnect, and a socket left
    // readable would only keep every wait for events from sleeping.
    connection->watched = callback != nullptr;
    const unsigned handle = connection->handle;
    const int fd = connection->socket.get();
    const bool watched = connection->watched;
    connections.emplace(handle, std::move(connection));
    if (watched) {
        Announce(fd, true);
    }
    return handle;
}

void UnwatchTcpConnection(TcpConnection &connection) {
    if (connection.watched) {
        connection.watched = false;
        Announce(connection.socket.get(), false);
    }
}

void RemoveTcpConnection(unsigned handle) {
    const auto found = connections.find(handle);
    if (found == connections.end()) {
        return;
    }
    // The hook hears of the socket before it is closed, while its number still names it.
    UnwatchTcpConnection(*found->second);
    connections.erase(found);
}

std::vector<std::pair<unsigned, int>> DispatchableTcpSockets() {
    std::vector<std::pair<unsigned, int>> sockets;
    for (const auto &[handle, connection] : connections) {
        if (connection->watched && !connection->inCallback) {
            sockets.emplace_back(handle, connection->socket.get());
        }
    }
    return sockets;
}

void SetTcpSocketHook(TcpSocketHook hook) {
    socketHook = hook;
    // A hook set while connections are open learns of the sockets it has to watch.
    for (const auto &[handle, connection] : connections) {
        if (connection->watched) {
            Announce(connection->socket.get(), true);
        }
    }
}

}  // namespace platform::detail
