// Internal to the run-time layer: how the GUI event loop and the TCP client share the work of
// dispatching TCP events. The TCP client announces each socket it opens or closes; the GUI
// loop watches those sockets and, when one becomes readable or closes, asks the TCP client to
// dispatch that socket's events on the one thread, between panel events and timer ticks.
#pragma once

namespace platform::detail {

// Called by the TCP client with `open` true after a connection is made and false before its
// socket is closed. Null removes the hook.
using TcpSocketHook = void (*)(int fd, bool open);
void SetTcpSocketHook(TcpSocketHook hook);

// Dispatches the events pending now on the connection that owns `fd` (data ready, closed).
void DispatchTcpSocket(int fd);

}  // namespace platform::detail
