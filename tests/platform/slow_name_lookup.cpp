#include "slow_name_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <string_view>
#include <thread>

namespace {

std::atomic<int> slowLookups{0};

}  // namespace

namespace platformtest {

int SlowLookupsBegun() {
    return slowLookups.load();
}

}  // namespace platformtest

// Takes the place of the C library's getaddrinfo in this program, for every caller in it and in
// the libraries it loads; the system's own is the next one along.
extern "C" int getaddrinfo(const char *name, const char *service, const addrinfo *hints,
                           addrinfo **found) {
    using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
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
    return system(name, service, hints, found);
}
