/*
 * Turns socket addresses into text for the logs and into sixteen bytes that can be compared.
 * AddressBytesOf puts IPv4 into the mapped form, HostText recognises that form and prints it as
 * plain IPv4, and IsLoopback compares the same bytes with the two loopback networks.
 */
#include "peer_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kvnetrelay {

std::string NumericAddress(const sockaddr *address, socklen_t length) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> port{};
    if (::getnameinfo(address, length, host.data(), host.size(), port.data(), port.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    const std::string hostText = host.data();
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    const std::string hostPart = address->sa_family == AF_INET6 ? "[" + hostText + "]" : hostText;
    return hostPart + ":" + port.data();
}

AddressBytes AddressBytesOf(const sockaddr_storage &address) {
    AddressBytes bytes{};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &v4.sin_addr, 4);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
    }
    return bytes;
}

std::string HostText(const AddressBytes &host) {
    constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                             0, 0, 0, 0, 0xFF, 0xFF};
    std::array<char, INET6_ADDRSTRLEN> text{};
    const bool v4 = std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), host.begin());
    if (::inet_ntop(v4 ? AF_INET : AF_INET6, host.data() + (v4 ? 12 : 0), text.data(),
                    text.size()) == nullptr) {
        return "?";
    }
    return text.data();
}

bool IsLoopback(const sockaddr_storage &address) {
    const AddressBytes bytes = AddressBytesOf(address);
    Network v4Loopback;
    Network v6Loopback;
    ParseNetwork("127.0.0.0/8", v4Loopback);
    ParseNetwork("::1/128", v6Loopback);
    return Contains(v4Loopback, bytes) || Contains(v6Loopback, bytes);
}

}  // namespace kvnetrelay
