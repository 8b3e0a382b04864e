// What the TCP client's TLS and the MQTT client's TLS both need of OpenSSL and of a host name,
// written once so that both tell a failure in the same words and check a name the same way.
#pragma once

#include <string>

namespace platform::detail {

// The last reason OpenSSL queued on this thread, the queue emptied; `fallback` when none was.
std::string QueuedTlsReason(const char *fallback);
// Whether `host` is an IPv4 or IPv6 address rather than a name: a certificate is then checked
// against the address, and no server name is sent.
bool IsIpAddress(const std::string &host);

}  // namespace platform::detail
