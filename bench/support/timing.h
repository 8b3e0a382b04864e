// The monotonic clock as the process-level benchmarks read it, in seconds, and a sleep.
#pragma once

#include <chrono>
#include <thread>

namespace bench {

// Seconds on the monotonic clock.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace bench
