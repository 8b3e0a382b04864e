#pragma once
// The networks a relay client may connect from (--allow CIDR, repeatable). An IPv4 client that
// reaches an IPv6 socket shows as ::ffff:a.b.c.d; it is matched as the IPv4 address it is, so
// "192.168.1.0/24" lets it in whichever socket took it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvnetrelay {

// An address as 16 bytes: IPv4 addresses in the IPv4-mapped form.
using AddressBytes = std::array<std::uint8_t, 16>;

struct Network {
    AddressBytes base{};
    int prefixBits = 0;  // counted over the 16 bytes (an IPv4 /24 is 96 + 24)
};

// "a.b.c.d/n" (n 0..32), "x:y::z/n" (n 0..128), or an address alone (the one host).
bool ParseNetwork(std::string_view text, Network &network);

// The bytes of a numeric IPv4 or IPv6 address; false when `text` is not one.
bool ParseAddress(std::string_view text, AddressBytes &address);

bool Contains(const Network &network, const AddressBytes &address);

// No network listed lets everyone in.
bool Allowed(const std::vector<Network> &networks, const AddressBytes &address);

}  // namespace kvnetrelay
