// Internal to the run-time layer: how the GUI event loop and the TCP client share the work of
// dispatching TCP events. The TCP client announces each socket it opens or closes; the GUI
// loop watches those sockets and, when one becomes readable or closes, asks the TCP client to
// dispatch that socket's events on the one thread, between panel events and timer ticks.
#pragma once

namespace platform::detail {

// Called by the TCP client with `open` true when a socket is to be watched (a connection with a
// callback was made) and false when it is no longer to be watched: once its disconnect event has
// been delivered, or before its socket is closed, whichever comes first. Each socket is announced
// open and closed once. Setting a hook announces the sockets already watched; null removes it.
using TcpSocketHook = void (*)(int fd, bool open);
void SetTcpSocketHook(TcpSocketHook hook);

// Dispatches the events pending now on the connection that owns `fd` (data ready, closed); does
// nothing for a socket that is not watched or whose callback is running further up the stack.
void DispatchTcpSocket(int fd);

}  // namespace platform::detail
