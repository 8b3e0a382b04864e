// One fuzz target: a function that takes any bytes and must neither crash, nor hang, nor break
// a property it checks. Built two ways from the same source:
// - with clang's libFuzzer (GKM72_LIBFUZZER): the target is the LLVMFuzzerTestOneInput of its
//   own executable;
// - otherwise every target joins one executable, gkm72-fuzz, whose own driver replays the seed
//   corpus and then mutates it at random for a bounded time (see standalone_main.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gkm72fuzz {

using TargetFunction = int (*)(const std::uint8_t *data, std::size_t size);

// Standalone build only: the table the driver picks a target from by name.
struct TargetRegistration {
    TargetRegistration(std::string_view name, TargetFunction function);
};

// Stops the run with the input that broke a property, as a sanitizer report would.
[[noreturn]] void PropertyBroken(const char *file, int line, const char *condition);

}  // namespace gkm72fuzz

// A property of the code under test that must hold for every input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) ::gkm72fuzz::PropertyBroken(__FILE__, __LINE__, #condition);             \
    } while (false)

#if defined(GKM72_LIBFUZZER)
#define GKM72_FUZZ_ENTRY(name)                                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {            \
        return FuzzOne_##name(data, size);                                                         \
    }
#else
#define GKM72_FUZZ_ENTRY(name)                                                                     \
    static const ::gkm72fuzz::TargetRegistration registration_##name(#name, FuzzOne_##name);
#endif

// GKM72_FUZZ_TARGET(name) { ... body using data and size ... return 0; }
#define GKM72_FUZZ_TARGET(name)                                                                    \
    static int FuzzOne_##name(const std::uint8_t *data, std::size_t size);                         \
    GKM72_FUZZ_ENTRY(name)                                                                         \
    static int FuzzOne_##name(const std::uint8_t *data, std::size_t size)
