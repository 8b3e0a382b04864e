// What the libFuzzer build of a target adds to it: a broken property ends the run the way a
// sanitizer report does, and libFuzzer keeps the input (crash-<hash>).
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_target.h"

namespace gkm72fuzz {

TargetRegistration::TargetRegistration(std::string_view, TargetFunction) {}

void PropertyBroken(const char *file, int line, const char *condition) {
    std::fprintf(stderr, "fuzz target: property broken at %s:%d: %s\n", file, line, condition);
    std::abort();
}

}  // namespace gkm72fuzz
