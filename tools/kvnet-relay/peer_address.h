#pragma once
// Socket addresses as the relay names and compares them.
#include <sys/socket.h>

#include <string>

#include "client_networks.h"

namespace kvnetrelay {

// "1.2.3.4:5678" or "[::1]:5678"; "?" when it cannot be said.
std::string NumericAddress(const sockaddr *address, socklen_t length);

// The host part as the allow-list and the limit per address compare it (IPv4 in the mapped
// form, so that a client is one host whichever socket took it).
AddressBytes AddressBytesOf(const sockaddr_storage &address);

// The host part alone, as NumericAddress writes it ("1.2.3.4", "::1").
std::string HostText(const AddressBytes &host);

bool IsLoopback(const sockaddr_storage &address);

}  // namespace kvnetrelay
