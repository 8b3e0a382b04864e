#include "client_networks.h"

#include <arpa/inet.h>

#include <charconv>

namespace kvnetrelay {
namespace {

constexpr int kMappedPrefixBits = 96;  // ::ffff:0:0/96 holds the IPv4 addresses

AddressBytes MappedIpv4(const std::uint8_t (&ipv4)[4]) {
    AddressBytes bytes{};
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = ipv4[i];
    return bytes;
}

// Parses `text` as an address; `ipv4` says which family it was.
bool ParseAny(std::string_view text, AddressBytes &address, bool &ipv4) {
    const std::string copy(text);  // inet_pton needs the terminating NUL
    std::uint8_t four[4];
    if (::inet_pton(AF_INET, copy.c_str(), four) == 1) {
        address = MappedIpv4(four);
        ipv4 = true;
        return true;
    }
    ipv4 = false;
    return ::inet_pton(AF_INET6, copy.c_str(), address.data()) == 1;
}

}  // namespace

bool ParseAddress(std::string_view text, AddressBytes &address) {
    bool ipv4 = false;
    return ParseAny(text, address, ipv4);
}

bool ParseNetwork(std::string_view text, Network &network) {
    const auto slash = text.find('/');
    bool ipv4 = false;
    if (!ParseAny(text.substr(0, slash), network.base, ipv4)) return false;
    const int widest = ipv4 ? 32 : 128;
    int bits = widest;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const char *end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, bits);
        if (digits.empty() || error != std::errc() || stop != end || bits < 0 || bits > widest)
            return false;
    }
    network.prefixBits = ipv4 ? kMappedPrefixBits + bits : bits;
    return true;
}

bool Contains(const Network &network, const AddressBytes &address) {
    int bits = network.prefixBits;
    for (std::size_t i = 0; i < address.size() && bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bits));
        if ((address[i] & mask) != (network.base[i] & mask)) return false;
    }
    return true;
}

bool Allowed(const std::vector<Network> &networks, const AddressBytes &address) {
    if (networks.empty()) return true;
    for (const Network &network : networks) {
        if (Contains(network, address)) return true;
    }
    return false;
}

}  // namespace kvnetrelay
