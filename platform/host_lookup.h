// Inside the run-time layer: a host name looked up on a thread of its own, so that a resolver
// that does not answer (a DNS server gone with the network) holds no caller longer than it
// chooses to wait. A lookup the caller stops waiting for finishes on its thread by itself and
// frees what it found; it touches nothing else, so it may even outlive the program's end.
// The TCP client and the MQTT client both connect through it, trying each address it found in
// turn.
#pragma once

#include <netdb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::detail {

struct AddressListDeleter {
    void operator()(addrinfo *list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The TCP addresses of `host` (a name, or a numeric address, which is taken at once) for `port`,
// in the resolver's order, into `addresses`: 0, or the resolver's EAI_ code with the reason in
// words in `why` ("the name cannot be resolved: Name or service not known"). EAI_AGAIN with
// "the name cannot be resolved: no answer in time" when `until` passes first, or when
// `stopWaiting`, asked at least every 100 ms, says so.
int LookUpHost(const std::string &host, int port, std::chrono::steady_clock::time_point until,
               const std::function<bool()> &stopWaiting, AddressList &addresses, std::string &why);

// How many addresses `list` holds.
int AddressCount(const addrinfo *list);
// When the first of `addressesLeft` addresses, tried one after another, stops being waited for
// if the last must be done by `end`: an even share of the time left, so that an address that
// never answers (its packets dropped on the way) leaves the ones after it their time.
std::chrono::steady_clock::time_point AddressDeadline(std::chrono::steady_clock::time_point end,
                                                      int addressesLeft);
// An address as numeric text: "127.0.0.1", "::1".
std::string NumericHost(const addrinfo &address);

}  // namespace platform::detail
