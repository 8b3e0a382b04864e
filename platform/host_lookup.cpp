#include "platform/host_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::detail {

namespace {

// What the lookup's thread and its caller share; the last of the two to let go frees it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int status = 0;
    addrinfo *found = nullptr;
    ~Lookup() {
        if (found != nullptr) {
            ::freeaddrinfo(found);
        }
    }
};

constexpr auto kStopAskedEvery = std::chrono::milliseconds(100);

}  // namespace

int LookUpHost(const std::string &host, int port, std::chrono::steady_clock::time_point until,
               const std::function<bool()> &stopWaiting, AddressList &addresses, std::string &why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(port);
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
        addresses.reset(found);
        return 0;
    }
    hints.ai_flags = AI_NUMERICSERV;
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, service, hints] {
        addrinfo *list = nullptr;
        const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->status = status;
        lookup->found = list;
        lookup->done = true;
        lookup->finished.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->done && std::chrono::steady_clock::now() < until && !stopWaiting()) {
        lookup->finished.wait_until(
            lock, std::min(until, std::chrono::steady_clock::now() + kStopAskedEvery),
            [&] { return lookup->done; });
    }
    if (!lookup->done) {
        why = "the name cannot be resolved: no answer in time";
        return EAI_AGAIN;
    }
    if (lookup->status != 0) {
        why = std::string("the name cannot be resolved: ") + ::gai_strerror(lookup->status);
        return lookup->status;
    }
    addresses.reset(std::exchange(lookup->found, nullptr));
    return 0;
}

int AddressCount(const addrinfo *list) {
    int count = 0;
    for (; list != nullptr; list = list->ai_next)
        ++count;
    return count;
}

std::chrono::steady_clock::time_point AddressDeadline(std::chrono::steady_clock::time_point end,
                                                      int addressesLeft) {
    const auto now = std::chrono::steady_clock::now();
    if (addressesLeft <= 1 || end <= now) return end;
    return now + (end - now) / addressesLeft;
}

std::string NumericHost(const addrinfo &address) {
    char text[NI_MAXHOST] = "";
    if (::getnameinfo(address.ai_addr, address.ai_addrlen, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0) {
        return {};
    }
    return text;
}

}  // namespace platform::detail
