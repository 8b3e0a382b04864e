// The name resolver of this test program, for names of the reserved ".test" domain: one under
// "slow-lookup.test" is answered (unknown) only after kSlowLookup, as by a resolver whose DNS
// server went with the network; one under "unknown-name.test" is unknown at once. Both the
// run-time layer and libmosquitto look names up through it; every other name goes to the
// system's resolver.
#pragma once

#include <chrono>

namespace platformtest {

inline constexpr auto kSlowLookup = std::chrono::seconds(20);

// Slow lookups begun so far.
int SlowLookupsBegun();

}  // namespace platformtest
