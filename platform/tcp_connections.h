// The open TCP connections of the TCP client, by handle, and the socket hook through which the
// GUI loop learns which sockets to watch. Shared by the connection calls (tcp_client.cpp) and the
// event dispatch (tcp_events.cpp).
#pragma once

#include <utility>
#include <vector>

#include "platform/tcp.h"
#include "platform/tcp_tls.h"
#include "platform/unique_fd.h"

namespace platform::detail {

struct TcpConnection {
    unsigned handle = 0;
    UniqueFd socket;
    // The TLS session on the socket, when the connection is secure; it goes before the socket.
    TlsSessionPtr tls;
    TcpCallback callback = nullptr;
    void *callbackData = nullptr;
    // Its events are looked for: from the connect (when it has a callback) until the disconnect
    // event has been delivered or the program disconnects it.
    bool watched = false;
    // Its callback is running: a nested dispatch must not call it again.
    bool inCallback = false;
};

// The connection of `handle`, or null. The pointer is good until the connection is removed,
// which a callback may do: code that runs a callback looks the handle up again afterwards.
TcpConnection *FindTcpConnection(unsigned handle);
// The watched connection whose socket is `fd`, or null.
TcpConnection *FindWatchedTcpSocket(int fd);
// Keeps a connected socket; its new handle. A connection with a callback is watched from now on
// and announced to the socket hook.
unsigned AddTcpConnection(UniqueFd socket, TcpCallback callback, void *callbackData,
                          TlsSessionPtr tls = nullptr);
// Stops watching the connection and tells the socket hook; the socket stays open.
void UnwatchTcpConnection(TcpConnection &connection);
// Unwatches, closes and forgets the connection.
void RemoveTcpConnection(unsigned handle);
// (handle, socket) of every watched connection whose callback is not running now.
std::vector<std::pair<unsigned, int>> DispatchableTcpSockets();

}  // namespace platform::detail
