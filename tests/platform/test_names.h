// The name resolver of this test program, for names of the reserved ".test" domain; every other
// name goes to the system's resolver. Both the run-time layer and libmosquitto look names up
// through it.
//  - "<any>.slow-lookup.test" is answered (unknown) only after kSlowLookup, as by a resolver
//    whose DNS server went with the network; "<any>.unknown-name.test" is unknown at once.
//  - "<any>.v6-first.test" is ::1 then 127.0.0.1, as Debian's standard /etc/hosts makes
//    "localhost"; "<any>.v4-first.test" is 127.0.0.1 then ::1.
//  - "<any>.silent-first.test" is kSilentAddress then 127.0.0.1: a server that listens on
//    127.0.0.1 is reached only after an address that a test keeps from answering.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <vector>

#include "platform/unique_fd.h"

namespace platformtest {

inline constexpr auto kSlowLookup = std::chrono::seconds(20);
inline constexpr const char *kSilentAddress = "127.0.0.2";

// `numeric` ("127.0.0.1", "::1") and `port` as a socket address; `length` is left as it was when
// `numeric` is no address.
sockaddr_storage SocketAddress(const char *numeric, int port, socklen_t &length);

// Slow lookups begun so far.
int SlowLookupsBegun();

// A listener on `address` ("127.0.0.1", "::1", kSilentAddress) at `port` (0: one the system
// picks) that accepts nothing, its queue filled by connections of its own, so that further
// handshakes there go unanswered, as at an address whose packets are dropped on the way.
class UnansweringListener {
public:
    UnansweringListener(const char *address, int port);
    // Its port; 0 when it could not listen there, or this system answers every handshake.
    int Port() const { return port_; }

private:
    platform::detail::UniqueFd listener_;
    std::vector<platform::detail::UniqueFd> fillers_;
    int port_ = 0;
};

}  // namespace platformtest
