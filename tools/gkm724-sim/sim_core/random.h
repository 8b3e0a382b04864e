#pragma once
// A small seeded generator (splitmix64). Its sequence is fixed by the seed on every platform,
// so a run with --seed N produces the same meters and the same records everywhere.
#include <cstdint>

namespace gkm724sim {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Uniform in [low, high).
    double Between(double low, double high) { return low + (high - low) * Unit(); }

    // Uniform integer in [0, bound), bound > 0.
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

    // True with the given probability (0..1).
    bool Chance(double probability) { return probability > 0.0 && Unit() < probability; }

private:
    std::uint64_t state_;
};

}  // namespace gkm724sim
