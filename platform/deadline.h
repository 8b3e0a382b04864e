// The end of a wait, fixed when an operation starts: the serial reads and the TCP reads, writes
// and connects all measure their time-out from the start of the call, however often they wake.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

namespace platform::detail {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Waits longer than this are cut to it, so that the clock arithmetic cannot overflow; no
    // caller waits anywhere near a year.
    static constexpr double kLongestWaitSeconds = 3.0e7;

    static Deadline AfterSeconds(double seconds) {
        const double span = std::clamp(seconds, 0.0, kLongestWaitSeconds);
        return Deadline(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span)));
    }
    static Deadline AfterMilliseconds(int milliseconds) {
        return Deadline(std::chrono::milliseconds(std::max(milliseconds, 0)));
    }
    static Deadline At(Clock::time_point end) {
        Deadline deadline(Clock::duration::zero());
        deadline.end_ = end;
        return deadline;
    }

    bool Passed() const { return Clock::now() >= end_; }
    Clock::time_point End() const { return end_; }

    // Milliseconds to hand to poll(): rounded up, so that poll never wakes before the deadline
    // and a caller that finds the deadline not yet passed does not go round without sleeping.
    int PollMilliseconds() const {
        const auto left = end_ - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<long long>(ms, INT_MAX));
    }

private:
    explicit Deadline(Clock::duration span) : end_(Clock::now() + span) {}

    Clock::time_point end_;
};

}  // namespace platform::detail
