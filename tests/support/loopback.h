// TCP on the loopback interface, as the relay's peers and clients in the tests use it.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"

namespace testsupport {

// A socket listening on 127.0.0.1 at a port the system chose, which goes to `port`; empty when
// there is none.
platform::detail::UniqueFd ListenOnLoopback(int &port);
// A connection to 127.0.0.1:`port` with small writes sent at once (no Nagle delay); empty when
// nobody listens there. `from` is the address it comes from: any of 127.0.0.0/8, so that a test
// can stand for clients on several hosts.
platform::detail::UniqueFd ConnectToLoopback(int port, const char *from = "127.0.0.1");
// A TCP port on the loopback interface that nobody listens on (it was free a moment ago).
int UnusedLoopbackPort();

// Sends all of `bytes`; false when the connection took less.
bool SendAll(int fd, std::string_view bytes);
// Reads exactly `count` bytes within `timeout` in all; false when they did not come whole.
bool ReceiveExactly(int fd, char *into, std::size_t count,
                    std::chrono::milliseconds timeout = kPatience);

}  // namespace testsupport
