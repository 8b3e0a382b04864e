#include "test_names.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>

namespace {

std::atomic<int> slowLookups{0};

using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

// The addresses of `numeric`, in order, as the system's resolver gives each: its list's nodes
// are linked into one, which freeaddrinfo frees node by node as it does any of its own.
int Addresses(Lookup system, std::initializer_list<const char *> numeric, const char *service,
              const addrinfo *hints, addrinfo **found) {
    addrinfo numericHints = hints != nullptr ? *hints : addrinfo{};
    numericHints.ai_flags |= AI_NUMERICHOST;
    addrinfo *first = nullptr;
    addrinfo **tail = &first;
    for (const char *address : numeric) {
        addrinfo *list = nullptr;
        // An address of a family the caller did not ask for is left out, as the system does.
        if (system(address, service, &numericHints, &list) != 0) continue;
        *tail = list;
        while (*tail != nullptr)
            tail = &(*tail)->ai_next;
    }
    *found = first;
    return first != nullptr ? 0 : EAI_NONAME;
}

}  // namespace

namespace platformtest {

sockaddr_storage SocketAddress(const char *numeric, int port, socklen_t &length) {
    sockaddr_storage address{};
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (::inet_pton(AF_INET, numeric, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, numeric, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    }
    return address;
}

int SlowLookupsBegun() {
    return slowLookups.load();
}

UnansweringListener::UnansweringListener(const char *address, int port) {
    socklen_t length = 0;
    sockaddr_storage where = SocketAddress(address, port, length);
    if (length == 0) return;
    listener_.reset(::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(listener_.get(), reinterpret_cast<sockaddr *>(&where), length) != 0 ||
        ::listen(listener_.get(), 0) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&where), &length) != 0) {
        return;
    }
    for (int i = 0; i < 16; ++i) {
        platform::detail::UniqueFd filler(
            ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(filler.get(), reinterpret_cast<sockaddr *>(&where), length);
        pollfd watch{filler.get(), POLLOUT, 0};
        const bool unanswered = ::poll(&watch, 1, 200) == 0;
        fillers_.push_back(std::move(filler));
        if (unanswered) {
            port_ = ntohs(reinterpret_cast<sockaddr_in *>(&where)
                              ->sin_port);  // the same place in both families
            return;
        }
    }
}

}  // namespace platformtest

// Takes the place of the C library's getaddrinfo in this program, for every caller in it and in
// the libraries it loads; the system's own is the next one along.
extern "C" int getaddrinfo(const char *name, const char *service, const addrinfo *hints,
                           addrinfo **found) {
    static const auto system = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string_view asked = name != nullptr ? name : "";
    // A numeric address asked for never reaches a name server.
    const bool numeric = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
    if (numeric) {
        return system(name, service, hints, found);
    }
    if (asked.ends_with(".slow-lookup.test")) {
        ++slowLookups;
        std::this_thread::sleep_for(platformtest::kSlowLookup);
        return EAI_NONAME;
    }
    if (asked.ends_with(".unknown-name.test")) {
        return EAI_NONAME;
    }
    if (asked.ends_with(".v6-first.test")) {
        return Addresses(system, {"::1", "127.0.0.1"}, service, hints, found);
    }
    if (asked.ends_with(".v4-first.test")) {
        return Addresses(system, {"127.0.0.1", "::1"}, service, hints, found);
    }
    if (asked.ends_with(".silent-first.test")) {
        return Addresses(system, {platformtest::kSilentAddress, "127.0.0.1"}, service, hints,
                         found);
    }
    return system(name, service, hints, found);
}
