// The values of the last stretch of time, each with its time, for a meter's sparkline. A ring
// that drops what has grown older than its span as new values come: adding is O(1) (amortized:
// the ring doubles while everything it holds is still within the span), so the record path pays
// the same for the thousandth value as for the first. A meter reporting absurdly fast cannot
// make it grow past kMostValues; the oldest then go first.
#pragma once

#include <cstddef>
#include <vector>

class RecentValues {
public:
    static constexpr std::size_t kMostValues = 4096;

    explicit RecentValues(double span) : span_(span) {}

    // A value at `time` (seconds, never earlier than the last one added).
    void Add(double time, double value);
    // Forgets the values from before `time`.
    void DropBefore(double time);
    void Clear();
    std::size_t Size() const { return count_; }
    // The values held, oldest first, into `times` and `values` (resized to fit).
    void CopyTo(std::vector<double> *times, std::vector<double> *values) const;

private:
    void Grow();

    double span_;
    std::vector<double> times_;
    std::vector<double> values_;
    std::size_t head_ = 0;  // the oldest value
    std::size_t count_ = 0;
};
